#include "ui/RunConfigurationFromControls.h"

#include "model/FactoryMidi.h"
#include "model/Json.h"
#include "model/TempoText.h"
#include "ui/ControlCatalogue.h"

#include <stdexcept>

namespace lab::ui
{
namespace
{
juce::var makeObject()
{
    return juce::var (new juce::DynamicObject());
}

juce::var instanceSettings (const InstanceSlots& slots, const SlotSelection& selection, int index)
{
    const auto& slot = slots[(size_t) index];
    auto instance = makeObject();
    setJsonProperty (instance, "target", slotTarget (slots, selection, index));
    setJsonProperty (instance, "gain", clampSlotGain (slot.gain));
    setJsonProperty (instance, "midi_channel", juce::jlimit (0, 16, slot.midiChannel));
    if (isJsonObject (slot.savedParameters))
        setJsonProperty (instance, "parameters", slot.savedParameters.clone());
    if (slot.rawStateFile.existsAsFile())
        setJsonProperty (instance, "preset_path", slot.rawStateFile.getFullPathName());
    return instance;
}
} // namespace

juce::var tempoConfiguration (int tempoModeId, double bpm, const juce::String& tempoText)
{
    auto tempo = makeObject();
    if (tempoModeId != 2)
    {
        setJsonProperty (tempo, "mode", "steady");
        setJsonProperty (tempo, "bpm", bpm);
        return tempo;
    }

    const auto parsed = parseTempoText (tempoText);
    if (! parsed.ok)
        throw std::runtime_error (parsed.error.toStdString());

    juce::Array<juce::var> points;
    for (const auto& point : parsed.points)
    {
        auto entry = makeObject();
        setJsonProperty (entry, "beat", point.beat);
        setJsonProperty (entry, "bpm", point.bpm);
        setJsonProperty (entry, "curve", point.ramp ? "linear" : "step");
        points.add (entry);
    }
    const auto startsAtZero = ! parsed.points.empty() && parsed.points.front().beat == 0.0;
    setJsonProperty (tempo, "mode", "variable");
    setJsonProperty (tempo, "bpm", startsAtZero ? parsed.points.front().bpm : bpm);
    setJsonProperty (tempo, "points", points);
    return tempo;
}

juce::var sourceConfiguration (int sourceId, const juce::File& importedAudioFile, const juce::File& importedMidiFile,
                               const juce::var& preparedNotes)
{
    if (sourceId == savedNotesSourceId)
        return preparedNotes.clone();

    auto source = makeObject();
    const auto& catalogue = factoryMidiSequences();
    if (sourceId >= 1 && sourceId <= (int) catalogue.size())
    {
        setJsonProperty (source, "kind", "factory");
        setJsonProperty (source, "factory", catalogue[(size_t) sourceId - 1].id);
    }
    else if (sourceId == importedAudioSourceId)
    {
        setJsonProperty (source, "kind", "audio_file");
        setJsonProperty (source, "path", importedAudioFile.getFullPathName());
    }
    else if (sourceId == importedMidiSourceId)
    {
        setJsonProperty (source, "kind", "midi_file");
        setJsonProperty (source, "path", importedMidiFile.getFullPathName());
    }
    else if (sourceId == liveInputSourceId)
    {
        setJsonProperty (source, "kind", "live_audio");
    }
    else
    {
        setJsonProperty (source, "kind", "none");
    }
    return source;
}

juce::var runConfigurationFromControls (const SetupControlValues& controls, const InstanceSlots& slots)
{
    const auto count = instanceCountFromBoxId (controls.instanceCountId);
    auto selection = controls.selection;
    selection.instanceCount = count;

    auto config = makeObject();
    setJsonProperty (config, "schema_version", 1);
    setJsonProperty (config, "target", slotTarget (slots, selection, 0));
    setJsonProperty (config, "start_mode", controls.lifecycleId == 2 ? "warm" : "cold");
    setJsonProperty (config, "mode", controls.executionId == 3 ? "compare" : controls.executionId == 2 ? "live" : "offline");
    setJsonProperty (config, "instances", count);
    setJsonProperty (config, "topology", controls.routingId == 2 ? "serial" : "parallel");
    setJsonProperty (config, "duration", controls.duration);
    setJsonProperty (config, "tail", controls.tail);
    setJsonProperty (config, "sample_rate", controls.sampleRateId);
    setJsonProperty (config, "block_size", controls.bufferSizeId);
    setJsonProperty (config, "monitor", controls.monitor);
    setJsonProperty (config, "capture", "master");
    if (isJsonObject (controls.preparedRouting))
        setJsonProperty (config, "routing", controls.preparedRouting.clone());

    auto telemetry = makeObject();
    setJsonProperty (telemetry, "enabled", controls.telemetry);
    setJsonProperty (config, "telemetry", telemetry);
    setJsonProperty (config, "tempo", tempoConfiguration (controls.tempoModeId, controls.bpm, controls.tempoText));
    setJsonProperty (config, "source", sourceConfiguration (controls.sourceId, controls.importedAudioFile,
                                                            controls.importedMidiFile, controls.preparedNotes));

    juce::Array<juce::var> instances, automation;
    for (int i = 0; i < count; ++i)
    {
        instances.add (instanceSettings (slots, selection, i));
        for (const auto& entry : slots[(size_t) i].automation)
        {
            auto copy = entry.clone();
            setJsonProperty (copy, "instance", i);
            automation.add (copy);
        }
    }
    if (! automation.isEmpty())
        setJsonProperty (config, "parameters", automation);
    setJsonProperty (config, "instance_settings", instances);
    return config;
}
} // namespace lab::ui
