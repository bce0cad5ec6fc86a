/*
 * Turns a saved test configuration into a PreparedSetup value, throwing at the first value it
 * cannot accept. prepareSavedSetup checks the instance count first, because that count bounds the
 * slot indexing, then hands one setup through helpers for slots, source, tempo and audio settings,
 * which each fill their own fields. The slot and source helpers also copy files, and they run
 * before the duration, tempo and rate are checked. Absent numbers fall back to the runconfig
 * defaults instead of failing. The last two functions work on the outcome: one picks the plug-in
 * files still to be added, the other words the status line.
 */
#include "runcontrol/PreparedSetup.h"

#include "model/FactoryMidi.h"
#include "model/Json.h"
#include "model/RunConfiguration.h"
#include "model/TempoText.h"
#include "runcontrol/SavedInputs.h"

#include <stdexcept>

namespace lab
{
namespace
{
// Passes a void value as the fallback, so lookups can be chained: a missing "tempo" object makes
// the reads inside it take their own defaults.
juce::var property (const juce::var& object, const char* key)
{
    return jsonProperty (object, key, juce::var());
}

// The slots of the saved setup, with their states copied into the folder.
void prepareSlots (PreparedSetup& setup, const juce::var& configuration, const juce::File& folder)
{
    const auto baseTarget = jsonString (configuration, "target", runconfig::defaultTarget);
    // The loop further down overwrites just the first setup.instances slots, so this pass is what
    // gives the remaining slots a target.
    for (auto& slot : setup.slots)
        slot.target = baseTarget;

    const auto settings = jsonArray (property (configuration, "instance_settings"));
    for (int i = 0; i < setup.instances; ++i)
    {
        // The settings list may be shorter than the instance count. An instance past its end reads
        // from a void entry and so gets the base target, default gain and default MIDI channel.
        const auto entry = i < settings.size() ? settings[i] : juce::var();
        auto& slot = setup.slots[(size_t) i];
        slot.target = jsonString (entry, "target", baseTarget);
        // Depends on the position alone: slot 0 stays unmarked even with settings of its own, and
        // later slots are marked even when they match the base target.
        slot.customised = i != 0;

        slot.gain = jsonNumber (entry, "gain", runconfig::defaultInstanceGain);
        const auto channel = jsonNumber (entry, "midi_channel", runconfig::defaultInstanceMidiChannel);
        // The gain test is written as a negated range because a NaN fails both comparisons and is
        // then rejected too. The channel is checked while still a double, before it is narrowed to
        // int. Messages count slots from 1, while the state file names below count from 0.
        if (! (slot.gain >= 0.0 && slot.gain <= runconfig::maxInstanceGain)
            || ! detail::truncatesIntoRange (channel, 0, runconfig::maxInstanceMidiChannel))
            throw std::runtime_error ("Invalid gain or MIDI channel in saved slot " + std::to_string (i + 1));
        slot.midiChannel = detail::truncateToInt32 (channel);

        // A deep copy, so that later edits to the slot cannot reach into the saved configuration.
        slot.savedParameters = property (entry, "parameters").clone();

        const auto presetPath = jsonString (entry, "preset_path", {});
        if (presetPath.isNotEmpty())
            slot.rawStateFile = copySavedInput (folder, presetPath, "state-" + juce::String (i) + ".bin", maxRawStateBytes);
    }

    // Automation is one flat list for the whole setup; each entry is sorted into the slot it
    // names, in saved order. With 3 instances, indices 0 to 2 are accepted, and an entry without
    // "instance" goes to slot 0.
    for (const auto& automation : jsonArray (property (configuration, "parameters")))
    {
        const auto instance = jsonNumber (automation, "instance", 0);
        if (! detail::truncatesIntoRange (instance, 0, setup.instances - 1))
            throw std::runtime_error ("Invalid saved automation slot");
        setup.slots[(size_t) detail::truncateToInt32 (instance)].automation.add (automation.clone());
    }
}

// The source choice of the saved source, with a source file copied into the folder.
void prepareSource (PreparedSetup& setup, const juce::var& configuration, const juce::File& folder)
{
    const auto source = property (configuration, "source");
    const auto kind = jsonString (source, "kind", runconfig::defaultSourceKind);
    if (kind == "factory")
    {
        const auto id = jsonString (source, "factory", runconfig::defaultFactorySequence);
        const auto index = factoryMidiSequenceIndex (id);
        require (index >= 0, "Saved factory MIDI is unavailable: " + id);
        // Factory choices start at 1, so sequence index 0 becomes choice 1. The check above must
        // come first: an index of -1 would otherwise turn into choice 0.
        setup.sourceChoice = index + 1;
    }
    else if (kind == "audio_file" || kind == "midi_file")
    {
        const auto path = jsonString (source, "path", {});
        require (path.isNotEmpty(), "Missing saved source file");
        // Backslashes are turned into slashes so that a path saved on Windows also yields its last
        // part: "C:\Takes\loop.wav" gives "loop.wav". A path without separators is used whole. The
        // copy itself still reads from the unchanged path.
        const auto name = path.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
        // In a folder of its own: a source named like a state copy ("state-0.bin") must not
        // replace that slot's state.
        const auto copy = copySavedInput (folder.getChildFile ("source"), path, name, maxSourceFileBytes);
        if (kind == "midi_file")
        {
            setup.importedMidiFile = copy;
            setup.sourceChoice = sourceChoice::importedMidi;
        }
        else
        {
            setup.importedAudioFile = copy;
            setup.sourceChoice = sourceChoice::importedAudio;
        }
    }
    else if (kind == "live_audio")
        setup.sourceChoice = sourceChoice::liveInput;
    else if (kind == "notes")
        setup.sourceChoice = sourceChoice::savedNotes;
    else if (kind == "none")
        setup.sourceChoice = sourceChoice::none;
    else
        throw std::runtime_error (("Unsupported saved source: " + kind).toStdString());

    // Routing is kept for every source kind, whereas the source object itself is kept just for
    // "notes", whose content lives in the configuration and not in a file.
    setup.routing = property (configuration, "routing").clone();
    setup.notesSource = kind == "notes" ? source.clone() : juce::var();
}

// Reads the fixed tempo even in variable mode, so an out-of-range "bpm" is refused in both modes.
void prepareTempo (PreparedSetup& setup, const juce::var& configuration)
{
    const auto tempo = property (configuration, "tempo");
    setup.variableTempo = jsonString (tempo, "mode", runconfig::defaultTempoMode) == "variable";
    setup.bpm = jsonNumber (tempo, "bpm", runconfig::defaultBpm);
    setup.duration = jsonNumber (configuration, "duration", runconfig::defaultDuration);
    setup.tail = jsonNumber (configuration, "tail", runconfig::defaultTail);
    // Written as conditions that must hold, so a NaN fails as well. A duration of 0 is refused but
    // a tail of 0 is allowed, and the tempo limits 10 and 600 are themselves valid.
    require (setup.duration > 0.0 && setup.duration <= runconfig::maxDuration && setup.tail >= 0.0
                 && setup.tail <= runconfig::maxTail && setup.bpm >= 10.0 && setup.bpm <= 600.0,
             "Invalid saved duration, release tail or tempo");

    setup.tempoText = savedTempoText (tempo);
    // The text is built for both modes, but must parse just when the points drive the tempo.
    // Parsing the generated text puts saved points through the same parser that reads tempo text.
    if (setup.variableTempo)
    {
        const auto parsed = parseTempoText (setup.tempoText);
        require (parsed.ok, parsed.error);
    }
}

void prepareAudioSettings (PreparedSetup& setup, const juce::var& configuration, const juce::var& reportManifest)
{
    // Rate and block size fall back separately: a manifest that holds just "sample_rate" leaves
    // the block size to the configuration, and then to the default.
    const auto rate = jsonNumber (reportManifest, "sample_rate",
                                  jsonNumber (configuration, "sample_rate", runconfig::defaultSampleRate));
    const auto block = jsonNumber (reportManifest, "block_size",
                                   jsonNumber (configuration, "block_size", runconfig::defaultBlockSize));
    require (detail::truncatesIntoRange (rate, runconfig::minSampleRate, runconfig::maxSampleRate)
                 && detail::truncatesIntoRange (block, runconfig::minBlockSize, runconfig::maxBlockSize),
             "Invalid saved sample rate or buffer size");
    setup.sampleRate = detail::truncateToInt32 (rate);
    setup.blockSize = detail::truncateToInt32 (block);
}
} // namespace

juce::String savedTempoText (const juce::var& tempo)
{
    const auto points = jsonArray (property (tempo, "points"));
    if (points.isEmpty())
        return "0:" + compactNumberText (jsonProperty (tempo, "bpm", runconfig::defaultBpm));

    juce::StringArray lines;
    // A linear point at beat 4 with 90 bpm becomes "4:90>"; any other curve value, or none, leaves
    // out the ">".
    for (const auto& point : points)
        lines.add (compactNumberText (property (point, "beat")) + ":" + compactNumberText (property (point, "bpm"))
                   + (jsonString (point, "curve", {}) == "linear" ? ">" : ""));
    return lines.joinIntoString ("\n");
}

PreparedSetup prepareSavedSetup (const juce::var& configuration, const juce::var& reportManifest,
                                 const juce::File& preparedFolder)
{
    PreparedSetup setup;
    const auto instances = jsonNumber (configuration, "instances", runconfig::defaultInstances);
    // Must pass before any slot is touched, since the count is used to index the fixed array of 16
    // slots.
    require (detail::truncatesIntoRange (instances, runconfig::minInstances, runconfig::maxInstances),
             "Invalid saved instance count");
    setup.instances = detail::truncateToInt32 (instances);

    prepareSlots (setup, configuration, preparedFolder);
    prepareSource (setup, configuration, preparedFolder);
    prepareTempo (setup, configuration);
    prepareAudioSettings (setup, configuration, reportManifest);

    const auto mode = jsonString (configuration, "mode", {});
    // Unlike an unknown source kind, an unknown or missing mode does not throw: it becomes
    // offline. Start mode and topology likewise fall back to cold and parallel.
    setup.modeChoice = mode == "compare" ? modeChoice::compare : mode == "live" ? modeChoice::live : modeChoice::offline;
    setup.startModeChoice = jsonString (configuration, "start_mode", {}) == "warm" ? startModeChoice::warm : startModeChoice::cold;
    setup.topologyChoice = jsonString (configuration, "topology", {}) == "serial" ? topologyChoice::serial : topologyChoice::parallel;
    setup.monitor = jsonBool (configuration, "monitor", runconfig::defaultMonitor);
    setup.telemetryEnabled = jsonBool (property (configuration, "telemetry"), "enabled", runconfig::defaultTelemetryEnabled);
    return setup;
}

juce::StringArray undiscoveredPluginFiles (const PreparedSetup& setup, const juce::StringArray& targetRowIdentifiers,
                                           const juce::StringArray& addedPluginFiles)
{
    juce::StringArray files;
    for (int i = 0; i < setup.instances; ++i)
    {
        // Checking the result list as well keeps a plug-in shared by several slots from being
        // listed twice.
        const auto& target = setup.slots[(size_t) i].target;
        if (targetRowIdentifiers.contains (target) || addedPluginFiles.contains (target) || files.contains (target))
            continue;
        // The leading slash is tested first because juce::File expects an absolute path, and other
        // target identifiers are not paths. exists() also accepts directories, which matters for
        // plug-ins that are bundle folders.
        if (target.startsWithChar ('/') && juce::File (target).exists())
            files.add (target);
    }
    return files;
}

// Two added files give "files: a, b" after the fixed text; an empty list leaves the fixed text
// alone.
juce::String preparedStatusText (const juce::String& pluginName, const juce::StringArray& addedFiles)
{
    auto text = "Prepared / " + pluginName + " / edit the setup, then run";
    if (! addedFiles.isEmpty())
        text << (addedFiles.size() == 1 ? " / added plug-in file: " : " / added plug-in files: ")
             << addedFiles.joinIntoString (", ");
    return text;
}
} // namespace lab
