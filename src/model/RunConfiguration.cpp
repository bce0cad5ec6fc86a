/*
 * Builds the JSON document of a test run, and its parts, as juce::var objects. Each document part
 * starts as a fresh object whose keys are set one after another. makeRunConfiguration joins the
 * parts: objects and arrays from the fields go in as deep copies, and absent ones are left out or
 * replaced by defaults from the small builders. Values are not range-checked here. The two
 * truncation helpers at the end stand apart and work on plain doubles.
 */
#include "model/RunConfiguration.h"

#include "model/Json.h"

#include <cmath>
#include <limits>

namespace lab
{
namespace
{
juce::var newObject() { return juce::var (new juce::DynamicObject()); }

juce::var intArray (const juce::Array<int>& values)
{
    juce::Array<juce::var> items;
    for (auto v : values)
        items.add (v);
    return juce::var (items);
}
} // namespace

juce::var makeSteadyTempo (double bpm)
{
    auto tempo = newObject();
    setJsonProperty (tempo, "mode", "steady");
    setJsonProperty (tempo, "bpm", bpm);
    return tempo;
}

juce::var makeTempoPoint (double beat, double bpm, bool linear)
{
    auto point = newObject();
    setJsonProperty (point, "beat", beat);
    setJsonProperty (point, "bpm", bpm);
    setJsonProperty (point, "curve", linear ? "linear" : "step");
    return point;
}

juce::var makeVariableTempo (double bpm, const juce::Array<juce::var>& points)
{
    auto tempo = newObject();
    setJsonProperty (tempo, "mode", "variable");
    setJsonProperty (tempo, "bpm", bpm);
    juce::Array<juce::var> copies;
    // Copying a var that holds an object shares that object, so each point is cloned; later edits
    // to the caller's points then leave this tempo unchanged.
    for (const auto& p : points)
        copies.add (p.clone());
    setJsonProperty (tempo, "points", juce::var (copies));
    return tempo;
}

juce::var makeSource (const juce::String& kind)
{
    auto source = newObject();
    setJsonProperty (source, "kind", kind);
    return source;
}

juce::var makeFactorySource (const juce::String& sequenceId)
{
    auto source = makeSource ("factory");
    setJsonProperty (source, "factory", sequenceId);
    return source;
}

juce::var makeFileSource (const juce::String& kind, const juce::String& path)
{
    auto source = makeSource (kind);
    setJsonProperty (source, "path", path);
    return source;
}

juce::var makeRouting (const juce::Array<int>& inputChannels, const juce::Array<int>& outputChannels)
{
    auto routing = newObject();
    setJsonProperty (routing, "input_channels", intArray (inputChannels));
    setJsonProperty (routing, "output_channels", intArray (outputChannels));
    return routing;
}

juce::var makeInstanceSettings (const juce::String& target, double gain, int midiChannel,
                                const juce::var& parameterValues, const juce::String& presetPath)
{
    auto settings = newObject();
    setJsonProperty (settings, "target", target);
    setJsonProperty (settings, "gain", gain);
    setJsonProperty (settings, "midi_channel", midiChannel);
    // Parameters that are not an object and an empty preset path leave no key at all, rather than
    // a null or an empty text.
    if (isJsonObject (parameterValues))
        setJsonProperty (settings, "parameters", parameterValues.clone());
    if (presetPath.isNotEmpty())
        setJsonProperty (settings, "preset_path", presetPath);
    return settings;
}

juce::var makeAutomationEntry (int instance, const juce::String& parameterId, double value, double seconds)
{
    auto entry = newObject();
    setJsonProperty (entry, "instance", instance);
    setJsonProperty (entry, "id", parameterId);
    setJsonProperty (entry, "value", value);
    setJsonProperty (entry, "time", seconds);
    return entry;
}

juce::var makeRunConfiguration (const RunConfigurationFields& f)
{
    auto doc = newObject();
    setJsonProperty (doc, "schema_version", 1);
    setJsonProperty (doc, "target", f.target);
    setJsonProperty (doc, "start_mode", f.startMode);
    setJsonProperty (doc, "mode", f.mode);
    setJsonProperty (doc, "instances", f.instances);
    setJsonProperty (doc, "topology", f.topology);
    setJsonProperty (doc, "duration", f.duration);
    setJsonProperty (doc, "tail", f.tail);
    setJsonProperty (doc, "sample_rate", f.sampleRate);
    setJsonProperty (doc, "block_size", f.blockSize);
    setJsonProperty (doc, "monitor", f.monitor);
    setJsonProperty (doc, "capture", f.capture);
    if (isJsonObject (f.routing))
        setJsonProperty (doc, "routing", f.routing.clone());

    auto telemetry = newObject();
    setJsonProperty (telemetry, "enabled", f.telemetryEnabled);
    setJsonProperty (doc, "telemetry", telemetry);

    // Tempo and source are in every document: a var without an object, such as the void one in
    // fresh RunConfigurationFields, gets the default.
    setJsonProperty (doc, "tempo", isJsonObject (f.tempo) ? f.tempo.clone() : makeSteadyTempo (runconfig::defaultBpm));
    setJsonProperty (doc, "source", isJsonObject (f.source) ? f.source.clone()
                                                        : makeFactorySource (runconfig::defaultFactorySequence));

    if (auto* automation = f.parameters.getArray(); automation != nullptr && ! automation->isEmpty())
        setJsonProperty (doc, "parameters", f.parameters.clone());

    // A given array is taken as it is, even when it is empty or its length differs from
    // f.instances.
    if (f.instanceSettings.isArray())
    {
        setJsonProperty (doc, "instance_settings", f.instanceSettings.clone());
    }
    else
    {
        juce::Array<juce::var> settings;
        // With 3 instances this makes three equal entries for f.target at gain 1.0 and MIDI
        // channel 0. At 0 or below the loop does not run and the list stays empty.
        for (int i = 0; i < f.instances; ++i)
            settings.add (makeInstanceSettings (f.target, runconfig::defaultInstanceGain,
                                                runconfig::defaultInstanceMidiChannel));
        setJsonProperty (doc, "instance_settings", juce::var (settings));
    }
    return doc;
}

namespace detail
{
int truncateToInt32 (double value) noexcept
{
    // Converting NaN or a double beyond the int range is undefined in C++, so these cases are
    // settled before the cast. 2.9 gives 2, -2.9 gives -2, and 3e9 gives 2147483647.
    if (! std::isfinite (value))
        return 0;
    const auto t = std::trunc (value);
    if (t <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (t >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return (int) t;
}

bool truncatesIntoRange (double value, double lo, double hi) noexcept
{
    if (! std::isfinite (value))
        return false;
    // Truncation comes before the comparison: with lo 16 and hi 8192, 8192.9 passes as 8192, while
    // 15.9 becomes 15 and fails.
    const auto t = std::trunc (value);
    return t >= lo && t <= hi;
}
} // namespace detail
} // namespace lab
