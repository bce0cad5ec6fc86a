#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <vector>

namespace lab
{
// One voice event written by a built-in fixture while it renders. The engine keeps these in a
// vector reserved up front (the engine's own name for this record, lab::Engine::FixtureEvent, is an
// alias of this type); a fixture appends only while the vector has spare capacity.
struct FixtureEvent
{
    const char* kind = "";   // "voice_allocated", "voice_stolen", "envelope_decay",
                             // "envelope_sustain", "envelope_release" or "voice_released"
    std::int64_t sample = 0; // the fixture's sample counter at the event
    int instance = 0;
    int voice = 0;           // voice slot 0-31
    int note = 0;
    int channel = 1;         // 1-16
    float value = 0.0f;      // envelope level at the event
};

// The built-in diagnostic processor behind the "builtin:" targets: "builtin:synth" (Diagnostic Synth,
// a 32-voice MPE-aware sine synthesiser), "builtin:gain" (Diagnostic Gain, a stereo gain),
// "builtin:click" (the synthesiser plus one injected click 1.25 s after prepareToPlay) and
// "builtin:dropout" (the synthesiser silenced from 1.25 s to 1.27 s after prepareToPlay).
// Its output depends only on the MIDI it receives, its parameters and the sample rate.
class Fixture : public juce::AudioProcessor
{
public:
    static constexpr int numVoices = 32;

    enum class Stage
    {
        attack = 0,
        decay = 1,
        sustain = 2,
        release = 3
    };

    struct Voice
    {
        bool active = false;
        bool keyDown = false;
        int note = 0;
        int channel = 1;
        Stage stage = Stage::attack;
        std::uint64_t age = 0;    // allocation order
        double phase = 0.0;       // radians, kept in [0, 2 pi)
        float level = 0.0f;       // envelope level
        float velocity = 0.0f;    // 0 to 1
        float releaseStep = 0.0f; // level decrement per sample while releasing
        float pressure = 0.0f;    // polyphonic aftertouch 0 to 1
    };

    explicit Fixture (const juce::String& targetIdentifier);
    ~Fixture() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool supportsMPE() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Engine link: voice events go into the engine's pre-reserved vector with this instance index.
    // Set after the engine prepared the fixture, cleared when it releases or hands it out. Not to be
    // changed while the fixture renders.
    void linkEngine (std::vector<FixtureEvent>* events, int instanceIndex) noexcept;
    void unlinkEngine() noexcept;
    bool isLinkedToEngine() const noexcept { return engineEvents != nullptr; }

    // MIDI handling of one message (as processBlock does for every message shorter than 4 bytes).
    void handleMidiMessage (const juce::MidiMessage& message) noexcept;

    // True when the sustain pedal that governs channel (1-16) is down (its own, or its MPE zone's
    // master channel pedal).
    bool sustainHeld (int channel) const noexcept;

    // Read access for hosts and diagnostics.
    const Voice& getVoice (int index) const noexcept { return voices[(size_t) index]; }
    const juce::MPEZoneLayout& getZoneLayout() const noexcept { return zoneLayout; }
    int getPitchBendRange (int channel) const noexcept { return pitchBendRange[(size_t) channel]; }
    double getPitchBend (int channel) const noexcept { return pitchBend[(size_t) channel]; }
    std::int64_t getSampleCounter() const noexcept { return sampleCounter; }
    bool isGainFixture() const noexcept { return isGain; }

    // The first sample (counted from prepareToPlay) of the injected click / dropout at a rate, and
    // the first sample after the dropout.
    static std::int64_t injectionStartSample (double sampleRate) noexcept;
    static std::int64_t dropoutEndSample (double sampleRate) noexcept;

private:
    struct Expression
    {
        double bendSemitones = 0.0;
        float pressure = 0.0f;
        float brightness = 0.0f;
    };

    static BusesProperties busesFor (const juce::String& target);
    void releaseVoices (int channel) noexcept;
    void startRelease (int voiceIndex) noexcept;
    void recordVoiceEvent (const char* kind, int voiceIndex) noexcept;
    void handleController (int channel, int controller, int value) noexcept;
    void applyRpn (const juce::MidiRPNMessage& rpn) noexcept;
    bool isLowerMember (int channel) const noexcept;
    bool isUpperMember (int channel) const noexcept;
    Expression expressionFor (const Voice& voice) const noexcept;

    std::array<Voice, numVoices> voices {};

    // Per MIDI channel, indexed 1-16 (index 0 unused).
    std::array<bool, 17> sustainDown {};
    std::array<double, 17> pitchBend {};
    std::array<float, 17> channelPressure {};
    std::array<float, 17> timbre {};
    std::array<bool, 17> timbreSet {};
    std::array<int, 17> pitchBendRange {};

    juce::MPEZoneLayout zoneLayout;
    juce::MidiRPNDetector rpnDetector;

    double sampleRate = 48000.0;
    std::uint64_t allocationCounter = 0;
    std::int64_t sampleCounter = 0;
    float smoothedGain = 0.25f;

    bool isGain = false;
    bool isClick = false;
    bool isDropout = false;
    juce::String name;

    juce::AudioParameterFloat* gainParameter = nullptr;
    juce::AudioParameterFloat* attackParameter = nullptr;
    juce::AudioParameterFloat* decayParameter = nullptr;
    juce::AudioParameterFloat* sustainParameter = nullptr;
    juce::AudioParameterFloat* releaseParameter = nullptr;

    std::vector<FixtureEvent>* engineEvents = nullptr;
    int instanceIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fixture)
};
} // namespace lab
