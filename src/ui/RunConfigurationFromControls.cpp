/*
 * Turns the state of the setup controls and the instance slots into one run configuration as a
 * JSON value. runConfigurationFromControls() fills a set of fields, calling the tempo and source
 * helpers for the parts that depend on a choice, then collects settings and automation slot by
 * slot. Controls and slots are read and not modified. A tempo text that cannot be parsed ends the
 * whole conversion with an exception, so a caller gets a complete configuration or none.
 */
#include "ui/RunConfigurationFromControls.h"

#include "model/ControlBoxIds.h"
#include "model/FactoryMidi.h"
#include "model/Json.h"
#include "model/RunConfiguration.h"
#include "model/TempoText.h"
#include "ui/ControlCatalogue.h"
#include "ui/TempoEditorRules.h"

#include <stdexcept>

namespace lab::ui
{
namespace
{
juce::var instanceSettings (const InstanceSlots& slots, const SlotSelection& selection, int index)
{
    const auto& slot = slots[(size_t) index];
    // Gain and MIDI channel are limited here, so out-of-range slot values do not reach the
    // configuration. A raw state file that no longer exists becomes an empty path, not an error.
    return makeInstanceSettings (slotTarget (slots, selection, index), clampSlotGain (slot.gain),
                                 juce::jlimit (0, runconfig::maxInstanceMidiChannel, slot.midiChannel),
                                 slot.savedParameters,
                                 slot.rawStateFile.existsAsFile() ? slot.rawStateFile.getFullPathName() : juce::String());
}
} // namespace

juce::var tempoConfiguration (int tempoModeId, double bpm, const juce::String& tempoText)
{
    // With a steady tempo the text is not parsed, so an invalid text left in the editor does no
    // harm.
    if (tempoModeId != lab::tempoModeChoice::variable)
        return makeSteadyTempo (bpm);

    const auto parsed = parseTempoText (tempoText);
    if (! parsed.ok)
        throw std::runtime_error (parsed.error.toStdString());

    juce::Array<juce::var> points;
    for (const auto& point : parsed.points)
        points.add (makeTempoPoint (point.beat, point.bpm, point.ramp));
    // The base tempo comes from the first point when the points start at beat zero, otherwise from
    // the bpm control. With bpm at 100, a first point of 120 at beat 0 gives 120, while the same
    // point at beat 4 gives 100.
    return makeVariableTempo (startsAtBeatZero (parsed.points) ? parsed.points.front().bpm : bpm, points);
}

juce::var sourceConfiguration (int sourceId, const juce::File& importedAudioFile, const juce::File& importedMidiFile,
                               const juce::var& preparedNotes)
{
    const auto& catalogue = factoryMidiSequences();
    // Factory sequences use ids from 1, so id 1 is catalogue entry 0. They are tested before the
    // fixed choices, whose ids must therefore lie above the catalogue's size to be reached.
    if (sourceId >= 1 && sourceId <= (int) catalogue.size())
        return makeFactorySource (catalogue[(size_t) sourceId - 1].id);
    switch (sourceId)
    {
        case sourceChoice::importedAudio: return makeFileSource ("audio_file", importedAudioFile.getFullPathName());
        case sourceChoice::importedMidi: return makeFileSource ("midi_file", importedMidiFile.getFullPathName());
        case sourceChoice::liveInput: return makeSource ("live_audio");
        case sourceChoice::savedNotes: return preparedNotes.clone();
        default: return makeSource ("none");
    }
}

juce::var runConfigurationFromControls (const SetupControlValues& controls, const InstanceSlots& slots)
{
    RunConfigurationFields fields;
    fields.instances = instanceCountFromBoxId (controls.instanceCountId);
    auto selection = controls.selection;
    // The selection is copied so that its count can be replaced by the one from the box;
    // slotTarget() then sees the same count as the loop below.
    selection.instanceCount = fields.instances;

    fields.target = slotTarget (slots, selection, 0);
    // Each of these choices has a fallback: an id that matches none of the tested values gives a
    // cold, offline or parallel run.
    fields.startMode = controls.lifecycleId == startModeChoice::warm ? "warm" : "cold";
    fields.mode = controls.executionId == modeChoice::compare ? "compare" : controls.executionId == modeChoice::live ? "live" : "offline";
    fields.topology = controls.routingId == topologyChoice::serial ? "serial" : "parallel";
    fields.duration = controls.duration;
    fields.tail = controls.tail;
    // These two ids are used as the values themselves, with no lookup in between.
    fields.sampleRate = controls.sampleRateId;
    fields.blockSize = controls.bufferSizeId;
    fields.monitor = controls.monitor;
    fields.routing = controls.preparedRouting;
    fields.telemetryEnabled = controls.telemetry;
    fields.tempo = tempoConfiguration (controls.tempoModeId, controls.bpm, controls.tempoText);
    fields.source = sourceConfiguration (controls.sourceId, controls.importedAudioFile, controls.importedMidiFile,
                                         controls.preparedNotes);

    juce::Array<juce::var> instances, automation;
    for (int i = 0; i < fields.instances; ++i)
    {
        instances.add (instanceSettings (slots, selection, i));
        for (const auto& entry : slots[(size_t) i].automation)
        {
            // Automation from all used slots goes into one flat list, so each entry is marked with
            // its slot's index. Two entries in slot 0 and one in slot 1 give three entries marked
            // 0, 0 and 1. The mark is set on a clone because a juce::var object is shared by
            // reference, and writing to the entry would change the slot.
            auto copy = entry.clone();
            setJsonProperty (copy, "instance", i);
            automation.add (copy);
        }
    }
    fields.parameters = automation;
    fields.instanceSettings = instances;
    return makeRunConfiguration (fields);
}
} // namespace lab::ui
