/*
 * Checks how a saved setup document becomes the values of the setup controls, with its input files
 * copied into a folder for the new run. The helpers start from a valid default configuration and
 * change single keys, so that a refusal can be traced to one value. The tests then pass the
 * document, the manifest of the report and a target folder to prepareSavedSetup and look at the
 * result or at the exception text. The last test feeds a prepared setup on to the list of
 * undiscovered plug-in files and the status line.
 */
#include "CompareTestSupport.h"

#include "model/FactoryMidi.h"
#include "model/RunConfiguration.h"
#include "model/RunFolderFiles.h"
#include "model/TempoText.h"
#include "runcontrol/PreparedSetup.h"
#include "runcontrol/SavedSetup.h"

using namespace lab::test;

namespace
{
// All fields but the instance count keep their defaults, which the preparation accepts; the cases
// below depend on that.
juce::var configuration (int instances = 1)
{
    lab::RunConfigurationFields fields;
    fields.instances = instances;
    return lab::makeRunConfiguration (fields);
}

juce::var with (juce::var document, const char* key, const juce::var& value)
{
    // Copying a juce::var that holds an object shares the object, so without the clone the change
    // would also reach the caller's document.
    document = document.clone();
    lab::setJsonProperty (document, key, value);
    return document;
}

// Builds one entry per instance and changes a single key in one of them. The slot counts from 0
// while the messages count from 1, so slot 1 of 2 is reported as saved slot 2.
juce::var settingsWith (const char* key, const juce::var& value, int slot, int instances)
{
    juce::Array<juce::var> settings;
    for (int i = 0; i < instances; ++i)
    {
        // A fresh entry in each round; one shared object would carry the changed key into all
        // slots.
        auto entry = lab::makeInstanceSettings ("builtin:synth", 1.0, 0);
        if (i == slot)
            lab::setJsonProperty (entry, key, value);
        settings.add (entry);
    }
    return with (configuration (instances), "instance_settings", juce::var (settings));
}

// Each tuple is beat, tempo and the linear flag. The points keep the given order and are not
// sorted, which the case with falling beats needs.
juce::var variableTempo (std::initializer_list<std::tuple<double, double, bool>> points)
{
    juce::Array<juce::var> list;
    for (const auto& [beat, bpm, linear] : points)
        list.add (lab::makeTempoPoint (beat, bpm, linear));
    return lab::makeVariableTempo (120.0, list);
}

// Runs the preparation for its exception text alone. Left out, the report manifest is void, and
// the saved setup's own rate and block size count.
std::string prepareMessage (const juce::var& setup, const juce::var& reportManifest = {})
{
    const auto folder = makeTempFolder ("prepared");
    return exceptionMessageOf ([&] { lab::prepareSavedSetup (setup, reportManifest, folder.getChildFile ("inputs")); });
}
} // namespace

TEST (PreparedSetup, faultsOfASavedSetupAreRefused)
{
    // The second point lies at beat 2, before the first at beat 4.
    const auto badTempo = variableTempo ({ { 4.0, 120.0, false }, { 2.0, 90.0, false } });
    // The expected message is taken from the parser itself, so the test follows its wording and
    // shows that the preparation passes the parser's error on unchanged.
    const auto parseError = lab::parseTempoText (lab::savedTempoText (badTempo)).error.toStdString();
    // An empty text here would mean that the parser took the falling beats, and the case below
    // would then prove nothing.
    ASSERT_FALSE (parseError.empty());

    struct Case
    {
        juce::var setup;
        std::string message;
    };
    // Many values lie just outside a limit: 17 instances for 16 slots, or MIDI channel 17 where 16
    // is accepted in the next test, as is gain 4 against the 4.5 here. Automation slots count from
    // 0, so with two instances slot 2 is already one too far. Messages about files name just the
    // last part of the path. Related values share one message, so it does not tell which of them
    // was wrong.
    const Case cases[] {
        { with (configuration(), "instances", 0), "Invalid saved instance count" },
        { with (configuration(), "instances", 17), "Invalid saved instance count" },
        { settingsWith ("gain", 4.5, 1, 2), "Invalid gain or MIDI channel in saved slot 2" },
        { settingsWith ("midi_channel", 17, 0, 2), "Invalid gain or MIDI channel in saved slot 1" },
        { settingsWith ("gain", -0.1, 2, 3), "Invalid gain or MIDI channel in saved slot 3" },
        { settingsWith ("preset_path", "/nowhere/state.bin", 0, 1), "Missing or oversized saved input: state.bin" },
        { with (configuration (2), "parameters", array ({ lab::makeAutomationEntry (2, "gain", 0.5, 1.0) })),
          "Invalid saved automation slot" },
        { with (configuration (2), "parameters", array ({ lab::makeAutomationEntry (-1, "gain", 0.5, 1.0) })),
          "Invalid saved automation slot" },
        { with (configuration(), "source", lab::makeFactorySource ("nope")), "Saved factory MIDI is unavailable: nope" },
        { with (configuration(), "source", lab::makeFileSource ("audio_file", "")), "Missing saved source file" },
        { with (configuration(), "source", lab::makeFileSource ("midi_file", "/nowhere/song.mid")),
          "Missing or oversized saved input: song.mid" },
        { with (configuration(), "source", lab::makeSource ("radio")), "Unsupported saved source: radio" },
        { with (configuration(), "duration", 0), "Invalid saved duration, release tail or tempo" },
        { with (configuration(), "tail", 30.5), "Invalid saved duration, release tail or tempo" },
        { with (configuration(), "tempo", lab::makeSteadyTempo (601.0)), "Invalid saved duration, release tail or tempo" },
        { with (configuration(), "tempo", badTempo), parseError },
        { with (configuration(), "sample_rate", 7999), "Invalid saved sample rate or buffer size" },
        { with (configuration(), "block_size", 8193), "Invalid saved sample rate or buffer size" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        EXPECT_EQ (prepareMessage (c.setup), c.message);
    }
    // The requested rate of the report wins, also when it is the faulty one.
    EXPECT_EQ (prepareMessage (configuration(), object ({ { "sample_rate", 1000000 } })),
               "Invalid saved sample rate or buffer size");
}

// One setup with three different instances covers most fields at once: the first has its own gain
// and channel, the second also parameters and a state file, and the third an empty entry.
TEST (PreparedSetup, slotsSourceAndControlsOfASavedSetup)
{
    const auto storage = makeTempFolder ("saved");
    const auto state = storage.getChildFile ("initial-state-1.bin");
    state.replaceWithText ("state");
    const auto audio = storage.getChildFile ("take.wav");
    audio.replaceWithText ("RIFF");

    auto setup = configuration (3);
    // This target belongs to the setup as a whole. It fills the empty third entry and the 13 slots
    // past the instance count.
    lab::setJsonProperty (setup, "target", "builtin:gain");
    lab::setJsonProperty (setup, "mode", "compare");
    lab::setJsonProperty (setup, "start_mode", "warm");
    lab::setJsonProperty (setup, "topology", "serial");
    lab::setJsonProperty (setup, "monitor", false);
    lab::setJsonProperty (setup, "routing", lab::makeRouting ({ 2, 3 }, { 0, 1 }));
    lab::setJsonProperty (setup, "source", lab::makeFileSource ("audio_file", audio.getFullPathName()));
    lab::setJsonProperty (setup, "instance_settings",
                          array ({ lab::makeInstanceSettings ("builtin:synth", 0.5, 3),
                                   lab::makeInstanceSettings ("builtin:click", 4.0, 16, object ({ { "p", 0.25 } }),
                                                              state.getFullPathName()),
                                   object ({}) }));
    // The entries for slot 2 are deliberately separated by one for slot 0, so the checks show that
    // they are sorted by slot and keep their saved order within it: x, then z.
    lab::setJsonProperty (setup, "parameters",
                          array ({ lab::makeAutomationEntry (2, "x", 0.1, 0.5), lab::makeAutomationEntry (0, "y", 0.2, 1.0),
                                   lab::makeAutomationEntry (2, "z", 0.3, 1.5) }));

    // The folder is only named here, not created; the preparation has to make it before it can
    // copy files into it.
    const auto folder = makeTempFolder ("prepare-run").getChildFile ("inputs");
    const auto prepared = lab::prepareSavedSetup (setup, juce::var(), folder);

    juce::StringArray slots;
    // Packs each slot into one text: target, a star if customised, gain, channel and number of
    // automation entries. One comparison then covers all 16 slots and shows the whole list when it
    // fails.
    for (const auto& slot : prepared.slots)
        slots.add (slot.target + (slot.customised ? "*" : "") + " " + juce::String (slot.gain) + " "
                   + juce::String (slot.midiChannel) + " " + juce::String (slot.automation.size()));
    // The star does not tell whether values differ from the defaults: slot 0 has its own gain,
    // channel and automation but no star, while slot 2 with its empty entry has one.
    EXPECT_EQ (slots.joinIntoString ("|"), "builtin:synth 0.5 3 1|builtin:click* 4 16 0|builtin:gain* 1 0 2"
                                               + juce::String::repeatedString ("|builtin:gain 1 0 0", 13));
    EXPECT_EQ (prepared.slots[2].automation[0]["id"].toString(), "x");
    EXPECT_EQ (prepared.slots[2].automation[1]["id"].toString(), "z");
    EXPECT_EQ ((double) prepared.slots[1].savedParameters["p"], 0.25);
    // The state is read from the copy in the inputs folder, not from its saved place. A slot
    // without a state file keeps an empty File.
    EXPECT_EQ (prepared.slots[1].rawStateFile, folder.getChildFile ("state-1.bin"));
    EXPECT_EQ (prepared.slots[1].rawStateFile.loadFileAsString(), "state");
    EXPECT_EQ (prepared.slots[0].rawStateFile, juce::File());

    EXPECT_EQ (prepared.sourceChoice, lab::sourceChoice::importedAudio);
    // The source keeps its file name but goes into a subfolder of its own.
    EXPECT_EQ (prepared.importedAudioFile, folder.getChildFile ("source").getChildFile ("take.wav"));
    EXPECT_TRUE (prepared.importedAudioFile.existsAsFile());
    EXPECT_EQ (prepared.importedMidiFile, juce::File());
    // Compares text, so the order of the two keys counts as well as the channels.
    EXPECT_EQ (juce::JSON::toString (prepared.routing, true), "{\"input_channels\": [2, 3], \"output_channels\": [0, 1]}");
    EXPECT_TRUE (prepared.notesSource.isVoid());
    EXPECT_EQ (prepared.modeChoice, 3);
    EXPECT_EQ (prepared.startModeChoice, 2);
    EXPECT_EQ (prepared.topologyChoice, 2);
    EXPECT_FALSE (prepared.monitor);
    // The setup does not set telemetry, so this is the default, unlike the monitor switch that was
    // turned off above.
    EXPECT_TRUE (prepared.telemetryEnabled);

    // The other source kinds.
    struct SourceCase
    {
        juce::var source;
        int choice;
    };
    // A factory sequence is chosen by its catalogue index plus one: envelope has index 0 and
    // choice 1, mpe_polyphony index 7 and choice 8.
    const SourceCase sources[] {
        { lab::makeFactorySource ("envelope"), 1 },
        { lab::makeFactorySource ("mpe_polyphony"), lab::factoryMidiSequenceIndex ("mpe_polyphony") + 1 },
        { lab::makeSource ("live_audio"), lab::sourceChoice::liveInput },
        { lab::makeSource ("notes"), lab::sourceChoice::savedNotes },
        { lab::makeSource ("none"), lab::sourceChoice::none },
    };
    for (const auto& c : sources)
    {
        // The same inputs folder is used again, so a preparation must also work where an earlier
        // one has left its files.
        const auto other = lab::prepareSavedSetup (with (configuration(), "source", c.source), {}, folder);
        EXPECT_EQ (other.sourceChoice, c.choice);
        // The notes are handed over for the saved-notes source alone and stay void for the other
        // kinds.
        EXPECT_EQ (other.notesSource.isVoid(), c.choice != lab::sourceChoice::savedNotes);
    }
}

TEST (PreparedSetup, aSourceNamedLikeAStateCopyKeepsTheStatesApart)
{
    // The state of slot 0 is copied to state-0.bin, and the source file here has that very name.
    // In one common folder the later copy would replace the earlier one. The two contents differ,
    // so a mix-up would show.
    const auto storage = makeTempFolder ("saved-collision");
    storage.getChildFile ("initial-state-0.bin").replaceWithText ("slot state");
    storage.getChildFile ("state-0.bin").replaceWithText ("source bytes");

    auto setup = configuration (1);
    lab::setJsonProperty (setup, "source",
                          lab::makeFileSource ("audio_file", storage.getChildFile ("state-0.bin").getFullPathName()));
    lab::setJsonProperty (setup, "instance_settings",
                          array ({ lab::makeInstanceSettings ("builtin:synth", 1.0, 0, {},
                                                              storage.getChildFile ("initial-state-0.bin").getFullPathName()) }));

    const auto prepared = lab::prepareSavedSetup (setup, juce::var(), makeTempFolder ("prepare-collision").getChildFile ("inputs"));
    EXPECT_EQ (prepared.slots[0].rawStateFile.loadFileAsString(), "slot state");
    EXPECT_EQ (prepared.importedAudioFile.loadFileAsString(), "source bytes");
    EXPECT_NE (prepared.importedAudioFile, prepared.slots[0].rawStateFile);
}

TEST (PreparedSetup, tempoTexts)
{
    struct Case
    {
        juce::var tempo;
        const char* text;
        bool variable;
    };
    // A point is written as beat:tempo, one per line, without needless decimals, and a > marks the
    // linear flag, even on a last point with no successor. A steady tempo becomes a single point
    // at beat 0, and an empty object falls back to 120.
    const Case cases[] {
        { variableTempo ({ { 0.0, 120.0, true }, { 4.0, 90.0, false }, { 8.0, 140.0, false } }), "0:120>\n4:90\n8:140", true },
        { lab::makeSteadyTempo (96.5), "0:96.5", false },
        { variableTempo ({ { 0.0, 92.5, false }, { 2.5, 100.0, true } }), "0:92.5\n2.5:100>", true },
        { object ({}), "0:120", false },
    };
    for (const auto& c : cases)
    {
        // The text is checked twice, straight from the converter and after the full preparation,
        // so both have to agree.
        EXPECT_EQ (lab::savedTempoText (c.tempo), c.text);
        const auto prepared = lab::prepareSavedSetup (with (configuration(), "tempo", c.tempo), {},
                                                      makeTempFolder ("tempo"));
        EXPECT_EQ (prepared.tempoText, c.text);
        EXPECT_EQ (prepared.variableTempo, c.variable);
    }
}

TEST (PreparedSetup, aLiveTestPreparesAtTheRequestedRate)
{
    // The live pass ran at 44100 Hz after 48000 Hz and 512 frames were requested.
    auto pass = configuration();
    lab::setJsonProperty (pass, "mode", "live");
    lab::setJsonProperty (pass, "sample_rate", 44100);
    lab::setJsonProperty (pass, "block_size", 256);
    // Cloned after the mode is set, so both documents are live setups and differ in rate and block
    // size alone.
    auto requested = pass.clone();
    lab::setJsonProperty (requested, "sample_rate", 48000);
    lab::setJsonProperty (requested, "block_size", 512);
    const auto report = object ({ { "mode", "live" }, { "manifest", requested } });
    const auto folder = makeSavedTest ("live-44100", report);
    // The report holds the requested values and the replay file those of the pass, so the result
    // reveals which of the two was used.
    lab::writeJsonFileAtomically (folder.getChildFile (lab::runFiles::replay), pass);

    const auto setup = lab::savedSetupConfig (report, folder, true, testStorageFolder());
    // The manifest takes precedence over the setup for both values, 48000 over 44100 and 512 over
    // 256.
    const auto prepared = lab::prepareSavedSetup (setup, report["manifest"], makeTempFolder ("inputs"));
    EXPECT_EQ (prepared.sampleRate, 48000);
    EXPECT_EQ (prepared.blockSize, 512);
    EXPECT_EQ (prepared.modeChoice, 2);

    // Without a report manifest the saved setup's own values are used.
    const auto own = lab::prepareSavedSetup (setup, juce::var(), makeTempFolder ("inputs"));
    EXPECT_EQ (own.sampleRate, 44100);
    EXPECT_EQ (own.blockSize, 256);
}

TEST (PreparedSetup, undiscoveredPluginFilesAreNamedInTheStatus)
{
    // Covers both forms on disk: the .vst3 plug-ins are folders and the .so is a plain file. They
    // are empty or hold dummy text, as nothing loads them here.
    const auto plugins = makeTempFolder ("plugins");
    const auto bundle = plugins.getChildFile ("Lost.vst3");
    bundle.createDirectory();
    const auto known = plugins.getChildFile ("Known.vst3");
    known.createDirectory();
    const auto added = plugins.getChildFile ("Added.so");
    added.replaceWithText ("elf");

    auto settings = juce::Array<juce::var>();
    // The six slots hold a file nobody knows, a discovered one, one from the second list, one that
    // is not on disk, a built-in target, and the first again. The built-in name is wrapped in a
    // String because the elements of such a list must share one type.
    for (const auto& target : { bundle.getFullPathName(), known.getFullPathName(), added.getFullPathName(),
                                plugins.getChildFile ("Gone.vst3").getFullPathName(), juce::String ("builtin:gain"),
                                bundle.getFullPathName() })
        settings.add (lab::makeInstanceSettings (target, 1.0, 0));
    auto setup = with (configuration (6), "instance_settings", juce::var (settings));
    // Slots past the instance count are never loaded.
    lab::setJsonProperty (setup, "target", plugins.getChildFile ("Unused.vst3").getFullPathName());
    // The file is created so that it would qualify if slots 6 to 15, which take this target, were
    // looked at.
    plugins.getChildFile ("Unused.vst3").createDirectory();

    const auto prepared = lab::prepareSavedSetup (setup, {}, makeTempFolder ("inputs"));
    const auto files = lab::undiscoveredPluginFiles (prepared, { "builtin:gain", known.getFullPathName() },
                                                     { added.getFullPathName() });
    // Lost.vst3 is used by slots 0 and 5 but is listed once, and the missing Gone.vst3 does not
    // appear.
    EXPECT_EQ (files, juce::StringArray { bundle.getFullPathName() });

    // With no files the text ends after the fixed part; one file is announced in the singular, and
    // several in the plural, joined with commas.
    EXPECT_EQ (lab::preparedStatusText ("Diagnostic Synth", {}), "Prepared / Diagnostic Synth / edit the setup, then run");
    EXPECT_EQ (lab::preparedStatusText ("Lost", files),
               "Prepared / Lost / edit the setup, then run / added plug-in file: " + bundle.getFullPathName());
    EXPECT_EQ (lab::preparedStatusText ("X", { "/a.so", "/b.so" }),
               "Prepared / X / edit the setup, then run / added plug-in files: /a.so, /b.so");
}
