/*
 * Checks how the setup of a recorded test is read back from its folder, either to replay it or to
 * prepare a new run from it. The helpers write a report and chosen documents to disk as a saved
 * test, and the tests pass that report and folder to savedSetupConfig or replayConfiguration. One
 * test walks a table of setups that must be refused and compares the exception texts; the other
 * checks the configurations that come back. Replay needs replay.json, while prepare can fall back
 * to the manifest file and then to the manifest inside the report.
 */
#include "CompareTestSupport.h"

#include "model/RunConfiguration.h"
#include "model/RunFolderFiles.h"
#include "runcontrol/SavedSetup.h"

using namespace lab::test;

namespace
{
// The duration of 3.0 is a baseline for later checks: 5.0 read back shows that a different
// document was used, and 3.0 still in a report shows that a change to the returned setup did not
// reach it.
juce::var configuration (const juce::String& mode, int instances = 1)
{
    lab::RunConfigurationFields fields;
    fields.mode = mode;
    fields.instances = instances;
    fields.duration = 3.0;
    return lab::makeRunConfiguration (fields);
}

juce::var reportOf (const juce::String& mode, const juce::var& manifest = {})
{
    auto report = object ({ { "mode", mode }, { "plugin_name", "Diagnostic Synth" } });
    // A void manifest is left out, so the report lacks the property instead of holding an empty
    // one.
    if (! manifest.isVoid())
        lab::setJsonProperty (report, "manifest", manifest);
    return report;
}

// A saved test: the report, then the files of its folder (path -> JSON document, or text).
struct Fixture
{
    juce::var report;
    juce::File folder;
};

// Paths may name subfolders, such as online/replay.json, so the parent directory is created before
// the file is written.
Fixture savedTest (const juce::String& name, const juce::var& report,
                   std::initializer_list<std::pair<const char*, juce::var>> files)
{
    Fixture fixture { report, makeSavedTest (name, report) };
    for (const auto& [path, content] : files)
    {
        const auto file = fixture.folder.getChildFile (path);
        file.getParentDirectory().createDirectory();
        // JSON objects go through the JSON writer. Other values are written as their text, so
        // "RIFF" becomes a four-byte file.
        if (lab::isJsonObject (content))
            lab::writeJsonFileAtomically (file, content);
        else
            file.replaceWithText (content.toString());
    }
    return fixture;
}

// Gives the text of the refusal, or "(no exception)" when the setup is accepted, so one table
// column can hold both results. The configuration itself is dropped.
juce::String setupMessage (const Fixture& fixture, bool prepare)
{
    return exceptionMessageOf ([&]
                      {
                          lab::savedSetupConfig (fixture.report, fixture.folder, prepare, testStorageFolder());
                      });
}
} // namespace

TEST (SavedSetup, refusedSetupsNameTheirFault)
{
    const auto comparison = savedTest ("comparison", reportOf ("compare_runs"), {});
    const auto noReplay = savedTest ("no-replay", reportOf ("offline"), { { lab::runFiles::manifest, configuration ("offline") } });
    const auto noManifest = savedTest ("no-manifest", reportOf ("offline"), {});
    // The report does have a manifest here, but one with nothing except a mode. Prepare must treat
    // it like no setup at all.
    const auto targetless = savedTest ("targetless", reportOf ("offline", object ({ { "mode", "offline" } })), {});
    auto badCount = configuration ("offline");
    // The count is overwritten in the finished document, so the refusal comes from reading the
    // saved value, not from building it.
    lab::setJsonProperty (badCount, "instances", 17);
    const auto tooMany = savedTest ("too-many", reportOf ("offline"), { { lab::runFiles::manifest, badCount } });

    auto missingSource = configuration ("offline");
    lab::setJsonProperty (missingSource, "source", lab::makeFileSource ("audio_file", "/elsewhere/inputs/gone.wav"));
    // There is no manifest to fall back on, yet prepare reports the missing input too: it reads
    // replay.json when the file is there.
    const auto missing = savedTest ("missing", reportOf ("offline"), { { lab::runFiles::replay, missingSource } });

    // Documents linked to a good setup beside the storage root read as missing.
    const auto outside = juce::File::createTempFile ("outside");
    ASSERT_TRUE (outside.createDirectory());
    const auto outsideSetup = outside.getChildFile ("setup.json");
    lab::writeJsonFileAtomically (outsideSetup, configuration ("offline"));
    const auto linkedReplay = savedTest ("linked-replay", reportOf ("offline"), {});
    // createSymbolicLink is called on the target and takes the link's path as its argument. The
    // target holds a valid setup, so a refusal can come only from where it lies.
    ASSERT_TRUE (outsideSetup.createSymbolicLink (linkedReplay.folder.getChildFile (lab::runFiles::replay), true));
    const auto linkedManifest = savedTest ("linked-manifest", reportOf ("offline"), {});
    ASSERT_TRUE (outsideSetup.createSymbolicLink (linkedManifest.folder.getChildFile (lab::runFiles::manifest), true));

    struct Case
    {
        // Held by reference, so the fixtures above must outlive the table.
        const Fixture& fixture;
        juce::String replay, prepare;
    };
    // A linked document is not the same as an absent one. With no replay.json and no manifest,
    // prepare says that no setup is available; with a link in either place it names that path as
    // not found and does not go on to the next source.
    const Case cases[] {
        { comparison, "Select a recorded test with a plug-in setup", "Select a recorded test with a plug-in setup" },
        { noReplay, "File not found: " + noReplay.folder.getChildFile (lab::runFiles::replay).getFullPathName(), "(no exception)" },
        { noManifest, "File not found: " + noManifest.folder.getChildFile (lab::runFiles::replay).getFullPathName(),
          "No saved plug-in setup is available" },
        { targetless, "File not found: " + targetless.folder.getChildFile (lab::runFiles::replay).getFullPathName(),
          "No saved plug-in setup is available" },
        { tooMany, "File not found: " + tooMany.folder.getChildFile (lab::runFiles::replay).getFullPathName(),
          "Invalid saved instance count" },
        { missing, "Missing saved input: gone.wav", "Missing saved input: gone.wav" },
        { linkedReplay, "File not found: " + linkedReplay.folder.getChildFile (lab::runFiles::replay).getFullPathName(),
          "File not found: " + linkedReplay.folder.getChildFile (lab::runFiles::replay).getFullPathName() },
        { linkedManifest, "File not found: " + linkedManifest.folder.getChildFile (lab::runFiles::replay).getFullPathName(),
          "File not found: " + linkedManifest.folder.getChildFile (lab::runFiles::manifest).getFullPathName() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fixture.folder.getFileName());
        EXPECT_EQ (setupMessage (c.fixture, false), c.replay);
        EXPECT_EQ (setupMessage (c.fixture, true), c.prepare);
    }    outside.deleteRecursively();
}

TEST (SavedSetup, setupsReadBackFromTheirSavedTests)
{
    // A compare test replays its online pass's replay.json as a compare test.
    auto onlinePass = configuration ("live");
    // The root replay.json keeps 3.0 and the offline mode, so reading 5.0 below proves that the
    // online pass was the source.
    lab::setJsonProperty (onlinePass, "duration", 5.0);
    const auto compare = savedTest ("compare", reportOf ("compare"), { { "online/replay.json", onlinePass },
                                                                       { lab::runFiles::replay, configuration ("offline") } });
    // The mode comes back as compare although the pass itself was saved as live. The third
    // argument chooses the start mode: true gives warm, false gives cold.
    const auto replayed = lab::replayConfiguration (compare.report, compare.folder, true, testStorageFolder());
    EXPECT_EQ (replayed["mode"].toString(), "compare");
    EXPECT_EQ ((double) replayed["duration"], 5.0);
    EXPECT_EQ (replayed["start_mode"].toString(), "warm");
    EXPECT_EQ (lab::replayConfiguration (compare.report, compare.folder, false, testStorageFolder())["start_mode"].toString(),
               "cold");

    // Prepare without replay.json: the live input becomes the recorded dry.wav, the instance
    // settings are padded to the count and pointed at the retained initial states.
    auto liveManifest = configuration ("live", 3);
    lab::setJsonProperty (liveManifest, "source", lab::makeSource ("live_audio"));
    // Inputs 4 and 5 belong to the live device. Once dry.wav replaces it, the two channels are
    // numbered from the start of the file, so [4, 5] must become [0, 1].
    lab::setJsonProperty (liveManifest, "routing", lab::makeRouting ({ 4, 5 }, { 0, 1 }));
    // One entry for three instances: the two that are missing have to be filled in.
    lab::setJsonProperty (liveManifest, "instance_settings",
                          array ({ lab::makeInstanceSettings ("builtin:gain", 0.5, 2) }));
    // State files are numbered from zero, so this one belongs to settings[2]. Instance 1 has no
    // state file and must end up without a preset_path.
    const auto live = savedTest ("live", reportOf ("live"), { { lab::runFiles::manifest, liveManifest },
                                                              { lab::runFiles::dry, "RIFF" },
                                                              { "initial-state-2.bin", "state" } });
    const auto prepared = lab::savedSetupConfig (live.report, live.folder, true, testStorageFolder());
    // juce::var compares objects by identity, so separately built ones are compared as JSON text.
    EXPECT_EQ (juce::JSON::toString (prepared["source"], true),
               juce::JSON::toString (lab::makeFileSource ("audio_file", live.folder.getChildFile (lab::runFiles::dry).getFullPathName()), true));
    EXPECT_EQ (juce::JSON::toString (prepared["routing"]["input_channels"], true), "[0, 1]");
    EXPECT_EQ (juce::JSON::toString (prepared["routing"]["output_channels"], true), "[0, 1]");
    const auto settings = prepared["instance_settings"];
    ASSERT_EQ (settings.size(), 3);
    EXPECT_EQ (settings[0]["target"].toString(), "builtin:gain");
    EXPECT_FALSE (settings[1].hasProperty ("preset_path"));
    EXPECT_EQ (settings[2]["preset_path"].toString(), live.folder.getChildFile ("initial-state-2.bin").getFullPathName());

    // A replay.json of a live-input pass already names its dry.wav; a run folder brought from
    // elsewhere finds its inputs in its own folders.
    auto livePass = configuration ("live");
    // Windows paths that do not exist here: the file has to be found by its last name, dry.wav in
    // the run folder and state-0.bin in its inputs folder.
    lab::setJsonProperty (livePass, "source", lab::makeFileSource ("audio_file", "C:\\old\\runs\\T1\\dry.wav"));
    lab::setJsonProperty (livePass, "instance_settings",
                          array ({ lab::makeInstanceSettings ("builtin:synth", 1.0, 0, {}, "D:\\old\\inputs\\state-0.bin") }));
    const auto moved = savedTest ("moved", reportOf ("live"), { { lab::runFiles::replay, livePass },
                                                                { lab::runFiles::dry, "RIFF" },
                                                                { "inputs/state-0.bin", "state" } });
    const auto relocated = lab::replayConfiguration (moved.report, moved.folder, false, testStorageFolder());
    EXPECT_EQ (relocated["source"]["path"].toString(), moved.folder.getChildFile (lab::runFiles::dry).getFullPathName());
    EXPECT_EQ (relocated["instance_settings"][0]["preset_path"].toString(),
               moved.folder.getChildFile ("inputs/state-0.bin").getFullPathName());

    // Without any manifest file the report's own manifest is used, as a copy.
    const auto reportManifest = configuration ("offline");
    const auto fromReport = savedTest ("from-report", reportOf ("offline", reportManifest), {});
    auto copy = lab::savedSetupConfig (fromReport.report, fromReport.folder, true, testStorageFolder());
    // juce::var shares objects by reference count, so if the setup were not a copy, this write
    // would also change the duration in the report.
    lab::setJsonProperty (copy, "duration", 99.0);
    EXPECT_EQ ((double) fromReport.report["manifest"]["duration"], 3.0);
}
