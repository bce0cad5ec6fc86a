#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace lab::detail
{
//==============================================================================
// The audio and MIDI-input callback behind live playing: it feeds the collected keyboard and
// MIDI-input notes into one processor (not owned) and copies its output to the device.
//
// Threading: setProcessor, prepareProcessor, silenceProcessor and the device start and stop
// notifications run on the message thread (the processor is prepared and released only there; a
// device that stops from another thread leaves the release to the next message-thread call). The
// I/O callback runs on the audio thread and never waits: it takes the player lock and the
// processor's callback lock only when they are free and plays silence otherwise, so a processor is
// never swapped, prepared or released while it processes. MIDI input arrives on the MIDI thread
// and goes into the collector, which is thread-safe by itself. Once a processor is prepared the
// I/O callback allocates nothing: its buffers are sized for the prepared block and channels, and
// larger device blocks are processed in chunks.
class LivePlayer : public juce::AudioIODeviceCallback, public juce::MidiInputCallback
{
public:
    // Reads the player's play-head data: time in samples and seconds since preparation, and the
    // device's host time when it gave one; no tempo and no musical position, never playing.
    class LivePlayHead : public juce::AudioPlayHead
    {
    public:
        explicit LivePlayHead (const LivePlayer& player) : owner (player) {}

        // Any thread, no lock: no position when no consistent one is read in 16 attempts.
        juce::Optional<PositionInfo> getPosition() const override;

    private:
        const LivePlayer& owner;
    };

    LivePlayer();
    ~LivePlayer() override; // detaches its processor

    // Hands the processor to the player (nullptr detaches the current one, releasing it when the
    // player prepared it). A running device prepares it at once; otherwise it waits as pending for
    // the device to start. Returns the preparation's error text, empty on success; an exception of
    // the processor's prepareToPlay is passed on.
    juce::String setProcessor (juce::AudioProcessor* processor);

    // Negotiates the bus layout, sizes the buffers and prepares the processor for the device
    // configuration; installs it as the active processor when the device still runs with it.
    juce::String prepareProcessor (juce::AudioProcessor& processor, double rate, int block, int inputs, int outputs);

    // Processes one block of the given messages (note-offs, controller resets) on the calling
    // thread while no I/O callback runs, discarding the audio: the active processor then holds no
    // voice when it stops. Does nothing without a prepared active processor.
    void silenceProcessor (const juce::MidiBuffer& messages);

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceStopped() override;
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    // The collector that keyboard and MIDI-input messages go into.
    juce::MidiMessageCollector& getCollector() noexcept { return collector; }
    LivePlayHead& getPlayHead() noexcept { return playHead; }

    void setDeviceManager (juce::AudioDeviceManager* manager) noexcept { deviceManager = manager; }
    juce::AudioDeviceManager* getDeviceManager() const noexcept { return deviceManager; }

    // The prepared processor being played, and one waiting for the device (message thread).
    juce::AudioProcessor* getActiveProcessor() const;
    juce::AudioProcessor* getPendingProcessor() const;

    // True while a prepared processor is installed for the running device. Any thread, no lock, so
    // a watchdog can ask without ever holding up the I/O callback.
    bool isPlayingPrepared() const noexcept { return playingPrepared.load(); }

private:
    struct Configuration
    {
        double rate = 0.0;
        int block = 0, channels = 0, mainInputs = 0, mainOutputs = 0;
    };

    // Play-head data written under the sequence counter (odd while being written). Only code that
    // holds the player lock writes it.
    void publishPosition (juce::int64 samples, double seconds, const std::uint64_t* hostTime) noexcept;
    void resetPosition() noexcept;

    // Clears the active, pending and prepared state under the lock; returns the processor that was
    // there (active, else pending) and whether the player had prepared it.
    std::pair<juce::AudioProcessor*, bool> takeProcessorLocked() noexcept;

    // Releases a processor the player prepared (message thread); one released by a device that
    // stopped on another thread is released here too.
    void releasePrepared (juce::AudioProcessor* processor, bool prepared);
    void releaseOwed();

    void renderChunk (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                      int offset, int length, const juce::MidiBuffer& midi);

    juce::CriticalSection lock;
    juce::MidiMessageCollector collector;
    LivePlayHead playHead { *this };

    std::atomic<std::uint32_t> sequence { 0 };
    std::atomic<juce::int64> timeInSamples { 0 };
    std::atomic<double> timeInSeconds { 0.0 };
    std::atomic<juce::int64> hostTimeNs { 0 };
    std::atomic<bool> hasHostTime { false };

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer collected, chunk;

    juce::AudioProcessor* activeProcessor = nullptr;
    juce::AudioProcessor* pendingProcessor = nullptr;
    juce::AudioProcessor* playHeadOwner = nullptr;
    juce::AudioProcessor* owedRelease = nullptr;
    bool prepared = false;
    std::atomic<bool> playingPrepared { false };  // activeProcessor and prepared, written under the lock
    Configuration configuration;
    juce::int64 samplePosition = 0;

    bool deviceRunning = false;
    double deviceRate = 0.0;
    int deviceBlock = 0, deviceInputs = 0, deviceOutputs = 0;

    juce::AudioDeviceManager* deviceManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LivePlayer)
};
} // namespace lab::detail
