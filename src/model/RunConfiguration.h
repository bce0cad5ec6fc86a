#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace lab
{
// The run configuration: the one JSON document that describes a test (manifest.json, replay.json
// and every pass copy). Readers require no key: a missing key, or a value that is not an object
// where an object is expected, takes the default below.

namespace runconfig
{
// Keys of the document in the order they are written.
inline constexpr std::array<const char*, 18> keyOrder {
    "schema_version", "target",  "start_mode", "mode",    "instances", "topology",
    "duration",       "tail",    "sample_rate", "block_size", "monitor", "capture",
    "routing",        "telemetry", "tempo",    "source",  "parameters", "instance_settings"
};

// Defaults taken when a key is absent.
inline constexpr const char* defaultTarget = "builtin:synth";
inline constexpr const char* defaultStartMode = "cold";
inline constexpr const char* defaultMode = "offline";
inline constexpr int defaultInstances = 1;
inline constexpr const char* defaultTopology = "parallel";
inline constexpr double defaultDuration = 8.0;
inline constexpr double defaultTail = 1.0;
inline constexpr double defaultSampleRate = 48000.0;
inline constexpr int defaultBlockSize = 256;
inline constexpr bool defaultMonitor = true;
inline constexpr const char* defaultCapture = "master";
inline constexpr bool defaultTelemetryEnabled = true;
inline constexpr const char* defaultTempoMode = "steady";
inline constexpr double defaultBpm = 120.0;
inline constexpr const char* defaultSourceKind = "factory";
inline constexpr const char* defaultFactorySequence = "envelope";
inline constexpr double defaultInstanceGain = 1.0;
inline constexpr int defaultInstanceMidiChannel = 0;

// Ranges (inclusive unless said otherwise).
inline constexpr double minSampleRate = 8000.0, maxSampleRate = 768000.0;
inline constexpr int minBlockSize = 16, maxBlockSize = 8192;           // after truncation
inline constexpr double maxDuration = 300.0;                           // duration > 0
inline constexpr double maxTail = 30.0;                                // tail >= 0
inline constexpr int minInstances = 1, maxInstances = 16;
inline constexpr int maxRoutingChannel = 63;                           // channels 0-63
inline constexpr double maxInstanceGain = 4.0;                         // gain 0-4
inline constexpr int maxInstanceMidiChannel = 16;                      // 0 = any, 1-16

// Source kinds a pass can run.
inline constexpr std::array<const char*, 6> sourceKinds { "factory", "notes", "midi_file",
                                                          "audio_file", "live_audio", "none" };
} // namespace runconfig

// What a test is made of, as the setup holds it. Object and array members that hold no value
// are written with their defaults (or left out where the document leaves them out).
struct RunConfigurationFields
{
    juce::String target { runconfig::defaultTarget };
    juce::String startMode { runconfig::defaultStartMode };
    juce::String mode { runconfig::defaultMode };
    int instances = runconfig::defaultInstances;
    juce::String topology { runconfig::defaultTopology };
    double duration = runconfig::defaultDuration;
    double tail = runconfig::defaultTail;
    int sampleRate = (int) runconfig::defaultSampleRate;
    int blockSize = runconfig::defaultBlockSize;
    bool monitor = runconfig::defaultMonitor;
    juce::String capture { runconfig::defaultCapture };
    juce::var routing;            // written only when it holds an object
    bool telemetryEnabled = runconfig::defaultTelemetryEnabled;
    juce::var tempo;              // no object: steady 120 BPM
    juce::var source;             // no object: factory "envelope"
    juce::var parameters;         // written only when it is an array with at least one entry
    juce::var instanceSettings;   // no array: one default entry per instance
};

// Builds the document with its keys in the written order.
juce::var makeRunConfiguration (const RunConfigurationFields& fields);

// Parts of the document.
juce::var makeSteadyTempo (double bpm);
juce::var makeTempoPoint (double beat, double bpm, bool linear);
juce::var makeVariableTempo (double bpm, const juce::Array<juce::var>& points);
juce::var makeFactorySource (const juce::String& sequenceId);
juce::var makeFileSource (const juce::String& kind, const juce::String& path); // "midi_file", "audio_file"
juce::var makeSource (const juce::String& kind);                              // "live_audio", "none", ...
juce::var makeRouting (const juce::Array<int>& inputChannels, const juce::Array<int>& outputChannels);
juce::var makeInstanceSettings (const juce::String& target, double gain, int midiChannel,
                                const juce::var& parameterValues = {}, const juce::String& presetPath = {});
juce::var makeAutomationEntry (int instance, const juce::String& parameterId, double value, double seconds);

namespace detail
{
// Truncates toward zero into a 32-bit integer; values that are not finite give 0 and values
// beyond the integer range give the nearest end of it (never undefined behaviour).
int truncateToInt32 (double value) noexcept;

// True when the value is finite and, truncated toward zero, lies within lo..hi.
bool truncatesIntoRange (double value, double lo, double hi) noexcept;
} // namespace detail
} // namespace lab
