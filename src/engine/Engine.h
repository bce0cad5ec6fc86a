#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Fixture.h"

#include <atomic>
#include <memory>
#include <vector>

namespace lab
{
class Timeline;
class ParameterGestureAudit;

namespace telemetry
{
class TestTrace;
}

// Owned processors handed between engines, warm starts and run control.
using ProcessorList = std::vector<std::unique_ptr<juce::AudioProcessor>>;

//==============================================================================
// Renders one capture pass through 1-16 hosted instances, in parallel (summed at per-instance
// gains) or in series, offline block by block or as the audio device's callback, and captures the
// stereo master bus and the two-channel dry source.
//
// One engine per pass: construct it, checkConfiguration(), configure() once on the message
// thread, then exactly one thread calls process() (the device thread through the callback, or an
// offline render thread). Other threads touch only finished, stopRequested, status and
// publishedFrames. Everything the take needs is reserved in configure(): process() allocates
// nothing, takes no lock and never lets an exception past the device callback.
//
// Hosted plug-ins must be prepared, queried for state and destroyed on the message thread:
// configure(), captureInstanceResults(), retainProcessors() and releaseInstances() belong there
// for hosted instances. When the last reference to an engine that still holds instances is
// dropped on another thread, the instances are handed to the message thread for destruction.
class Engine : public juce::AudioIODeviceCallback
{
public:
    enum Status : int
    {
        ok = 0,
        renderFailed = 1,     // a processing call threw
        timingStoreFull = 2,  // the reserved timing records ran out; the take goes on
        deviceFailed = 3      // device rate off by more than 0.1 Hz, device error or stop mid-take
    };

    // Fixed limits of a pass.
    static constexpr int maxInstances = 16;
    static constexpr juce::int64 maxCaptureFrames = 32000000;
    static constexpr juce::int64 maxTimingRecords = 500000;
    static constexpr int spareTimingRecords = 4096;
    static constexpr size_t fixtureEventCapacity = 100000;
    static constexpr int maxProcessorChannels = 32;
    static constexpr juce::int64 maxStateBytes = 16 * 1024 * 1024;
    static constexpr double maxSourceSeconds = 600.0;
    static constexpr int maxSourceChannels = 32;
    static constexpr juce::int64 maxSourceSamples = 64000000;
    static constexpr juce::int64 maxMidiStorageBytes = 32 * 1024 * 1024;
    static constexpr int instanceMidiReserveBytes = 131072;
    static constexpr double deviceRateTolerance = 0.1;

    struct ScheduledMidi
    {
        juce::int64 sample = 0;
        juce::MidiMessage message;
        juce::int64 sequence = 0;  // number of events scheduled before this one
    };

    struct AutomationEvent
    {
        juce::int64 sample = 0;
        int instance = 0;
        juce::AudioProcessorParameter* parameter = nullptr;  // of that instance's processor
        float value = 0.0f;                                   // normalised 0-1
        juce::String parameterId;                             // as given in the configuration
    };

    // Voice events of the built-in fixtures (the fixtures' own record).
    using FixtureEvent = lab::FixtureEvent;

    struct CallbackTiming
    {
        juce::int64 startSample = 0;
        int frames = 0;              // frames asked of the call
        double callbackMs = 0.0;     // the whole call
        double arrivalGapMs = 0.0;   // since the previous call started; 0 for the first
        double instanceMs[maxInstances] {};  // time inside each instance's processBlock
    };

    struct InstanceResult
    {
        juce::var description;  // describeInstance + "midi_channel", "mix_gain", "parameter_gestures"
        juce::MemoryBlock state;
    };

    // One hosted instance. Destroying it detaches and deletes the audit, then the processor.
    struct Instance
    {
        Instance();
        Instance (Instance&&) noexcept;
        Instance& operator= (Instance&&) noexcept;
        ~Instance();

        std::unique_ptr<juce::AudioProcessor> processor;
        std::unique_ptr<ParameterGestureAudit> audit;
        juce::AudioBuffer<float> buffer;  // max (2, inputs, outputs) x blockSize
        juce::AudioBuffer<float> view;    // buffer's channels, current sub-block length
        juce::MidiBuffer midi;            // the current sub-block's MIDI
        int midiChannel = 0;              // 0 = any, 1-16
        float gain = 1.0f;                // 0-4
        int mainInputs = 0;               // main input bus channels: the only ones fed the source
        juce::String target;
    };

    Engine (const juce::var& configuration, const juce::File& passFolder,
            std::shared_ptr<telemetry::TestTrace> trace);
    ~Engine() override;

    // Checks the configuration before any audio runs and stores the checked request (sample rate,
    // block size, live, live input, source kind, routing, monitor, serial). Throws
    // std::runtime_error with the first rule that fails.
    void checkConfiguration();

    // Once per engine, on the message thread, after the instances were instantiated. Takes the
    // prepared processors (one per instance, or none to create them here). Throws
    // std::runtime_error with the first limit that fails.
    void configure (double actualSampleRate, int actualBlockSize, ProcessorList preparedProcessors,
                    bool warmReuse, bool restoreStates);

    // Renders the next n frames of the take. Output and input pointers may be null.
    void process (float* const* outputs, int numOutputs, const float* const* inputs, int numInputs, int n);

    // juce::AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& errorMessage) override;

    // Captures each instance's description and state once; unless kept for reuse, then releases
    // the instances.
    void captureInstanceResults (bool keepForReuse);

    // Releases the processors' resources (once).
    void releaseInstances();

    // Hands the processors out in instance order, still prepared, for a warm start or a rebuilt
    // engine. Throws when the instances were released.
    ProcessorList retainProcessors();

    // Instance count of the configuration ("instances", fallback 1).
    int configuredInstanceCount() const;

    //==========================================================================
    // Source MIDI, note and automation scheduling (called by configure on the message thread;
    // each throws std::runtime_error with the first limit that fails).

    // Appends the message at the sample when 0 <= sample <= sourceFrames; drops it otherwise.
    void scheduleMidiAtSample (juce::int64 sample, const juce::MidiMessage& message);
    // Schedules at the beat's sample on the tempo map; "Invalid MIDI beat" for a bad beat.
    void scheduleMidiAtBeat (double beat, const juce::MidiMessage& message);
    // Every message of the buffer, in buffer order, at the one sample of the beat.
    void scheduleMidiBufferAtBeat (double beat, const juce::MidiBuffer& buffer);
    // A note on at the start beat and a note off at its end; "Invalid MIDI note" for bad values.
    void scheduleNote (double startBeat, double lengthBeats, int note, float velocity, int channel);
    // A pitch-wheel message for a value from -1 to 1.
    void schedulePitchBend (double beat, int channel, double value);
    // Builds scheduledMidi from the configuration's "source".
    void scheduleSourceMidi();
    // Schedules the events of a standard MIDI file by beat on the test's tempo map.
    void scheduleMidiFile (juce::InputStream& stream);
    // Builds automation from the configuration's "parameters".
    void scheduleAutomation();
    // Writes midi-timeline.json into passFolder: the delivered MIDI of the first frames frames.
    void writeMidiTimeline (int frames);
    // One of the generated factory sequences, by id; "Unknown factory MIDI sequence: " otherwise.
    void scheduleGeneratedSequence (const juce::String& id);
    // End of source MIDI, note and automation scheduling.
    //==========================================================================

    //==========================================================================
    // Data (read by run control, the pass writer and the MIDI timeline writer).
    juce::var config;
    juce::var requestedBlockSize;
    double requestedSampleRate = 48000.0;
    juce::File passFolder;
    juce::AudioPluginFormatManager pluginFormats;
    juce::AudioFormatManager audioFormats;
    std::unique_ptr<Timeline> timeline;
    std::vector<Instance> instances;
    std::vector<ScheduledMidi> scheduledMidi;
    std::vector<AutomationEvent> automation;
    std::vector<FixtureEvent> fixtureEvents;
    std::vector<CallbackTiming> timings;
    juce::AudioBuffer<float> sourceAudio;
    juce::AudioBuffer<float> masterCapture;
    juce::AudioBuffer<float> dryCapture;
    juce::AudioBuffer<float> sourceBlock;
    juce::AudioBuffer<float> mixBus;
    double sourceSampleRate = 0.0;
    double sampleRate = 48000.0;
    int blockSize = 256;
    juce::int64 totalFrames = 0;
    juce::int64 sourceFrames = 0;
    juce::int64 position = 0;
    std::atomic<juce::int64> publishedFrames { 0 };
    std::atomic<bool> finished { false };
    std::atomic<bool> stopRequested { false };
    juce::int64 nextMidi = 0;
    juce::int64 nextAutomation = 0;
    juce::int64 nextTempoPoint = 1;
    bool live = false;
    bool liveInput = false;
    bool monitor = true;
    bool serial = false;
    juce::String sourceKind;
    int routing[4] { 0, 1, 0, 1 };  // input left, input right, output left, output right
    double lastCallbackMs = 0.0;
    std::atomic<int> status { ok };
    std::shared_ptr<telemetry::TestTrace> trace;
    std::vector<InstanceResult> results;
    bool resultsCaptured = false;
    bool instancesReleased = false;

private:
    void fillSourceBlock (const float* const* inputs, int numInputs, int offset, int length) noexcept;
    // One sub-block of instance i: its input channels and MIDI events [midiBegin, midiEnd), then its
    // output into the bus at its gain; and the record of its processing call.
    void feedInstance (size_t i, int length, juce::int64 midiBegin, juce::int64 midiEnd) noexcept;
    void mixInstance (size_t i, int length) noexcept;
    static void noteProcessTime (size_t i, std::int64_t startNanos, std::int64_t endNanos, double* instanceMs,
                                 std::int64_t* startMicros, std::int64_t* durationMicros) noexcept;
    void setUpInstance (int index, const juce::var& settings, std::unique_ptr<juce::AudioProcessor> processor,
                        bool handedOver, bool warmReuse, bool restoreStates);
    void loadSourceAudio();
    void failDevice() noexcept;

    JUCE_DECLARE_NON_COPYABLE (Engine)
};

// Releases and deletes processors that no engine owns (the list is emptied). Every processor is
// deleted even when a release throws; the first exception is rethrown afterwards.
void releaseAndDeleteProcessors (ProcessorList& processors);

// The description of a hosted instance: name, identifier, format, channel counts, latency and the
// parameters with their current values.
juce::var describeInstance (juce::AudioProcessor& processor, const juce::String& target);

// Applies saved normalised parameter values (an object keyed by parameter id or index text).
// Throws "Parameter values must be normalized 0-1" at the first value outside 0-1.
void applyParameterValues (juce::AudioProcessor& processor, const juce::var& values);

// The key of a parameter in configurations: the hosted parameter id, else its index as text.
juce::String parameterKey (juce::AudioProcessorParameter& parameter, int index);
} // namespace lab
