// Offline test runs on a real main screen, from a configuration document to a saved run folder.
#include "RunScreenSupport.h"

#include "analysis/FloatWav.h"
#include "model/RunFolderFiles.h"
#include "runcontrol/RunInputs.h"

#include <cmath>

using namespace lab::test;

namespace
{
juce::var readDocument (const juce::File& file)
{
    return lab::readJsonFile (file);
}

// A configuration whose source is a short imported audio file (a 0.1 s tone).
juce::var documentWithAudioSource (const juce::String& target, double duration)
{
    const auto wav = makeTempFolder ("imports").getChildFile ("tone.wav");
    juce::AudioBuffer<float> tone (2, 4800);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (c, i, 0.5f * (float) std::sin (0.05 * i));
    lab::writeFloatWav (wav, tone, tone.getNumSamples(), 48000.0);
    auto document = runDocument (target, "offline", duration);
    lab::setJsonProperty (document, "source", lab::makeFileSource ("audio_file", wav.getFullPathName()));
    return document;
}
} // namespace

TEST (OfflineRun, builtInSynthReachesAListedSavedTestWithEveryEvidenceFile)
{
    MobileLab screen;
    screen.startTest (runDocument ("builtin:synth", "offline", 0.5, 0.25, true), false);
    ASSERT_TRUE (waitUntilIdle (screen));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Complete / evidence saved on this device");

    const auto run = onlyRunFolder();
    ASSERT_TRUE (run.isDirectory());
    EXPECT_TRUE (run.getFileName().matchesWildcard ("????????-??????-Diagnostic-Synth-????????", false))
        << run.getFileName();
    EXPECT_EQ (screen.run.currentRunFolder, run);
    for (const auto* name : { "manifest.json", "device.json", "output.wav", "dry.wav", "timing.json", "events.json",
                              "midi-timeline.json", "replay.json", "result.json", "analysis.json", "analysis.svg",
                              "test-trace.json", "performance.json", "mobile-report.json" })
        EXPECT_TRUE (run.getChildFile (name).existsAsFile()) << name;
    EXPECT_TRUE (run.getChildFile ("inputs").isDirectory());
    EXPECT_FALSE (run.getChildFile (lab::runFiles::failure).exists());

    // The report: its keys in order, the frozen run manifest and the last pass's result.
    const auto report = readDocument (run.getChildFile (lab::runFiles::mobileReport));
    EXPECT_EQ (keysOf (report), juce::StringArray ({ "schema_version", "platform", "created_at", "mode", "status",
                                                     "stop_reason", "system_events", "manifest", "result", "analysis",
                                                     "plugin_name", "test_name", "interpretation" }));
    EXPECT_EQ (report["platform"].toString(), "Linux desktop");
    EXPECT_EQ (report["status"].toString(), "measured");
    EXPECT_EQ (report["plugin_name"].toString(), "Diagnostic Synth");
    EXPECT_FALSE (lab::hasJsonKey (report["manifest"], "instance_lifecycle"));
    EXPECT_EQ (report["result"]["frames"], juce::var (36000));
    EXPECT_TRUE (report["result"]["performance"].isObject());

    // The pass manifest replaced the run manifest; device.json of an offline pass has six keys.
    const auto manifest = readDocument (run.getChildFile (lab::runFiles::manifest));
    EXPECT_FALSE (lab::hasJsonKey (manifest, "instance_lifecycle"));
    EXPECT_EQ (keysOf (readDocument (run.getChildFile (lab::runFiles::device))),
               juce::StringArray ({ "platform", "on_device", "os_version", "device_model", "requested_sample_rate",
                                    "requested_block_size" }));

    // result.json: the worker's and the telemetry's keys at the end, the lifecycle of a cold pass.
    const auto result = readDocument (run.getChildFile (lab::runFiles::result));
    const auto resultKeys = keysOf (result);
    EXPECT_EQ (resultKeys[resultKeys.size() - 1], "artifacts");
    EXPECT_EQ (resultKeys[resultKeys.size() - 2], "performance");
    EXPECT_EQ (result["instance_lifecycle"]["reused"], juce::var (false));
    EXPECT_EQ (result["instance_lifecycle"]["state_restored"], juce::var (true));
    EXPECT_TRUE (result["timing"]["device_xruns"].isVoid());
    EXPECT_EQ (result["timing_reference"]["device_latency_status"].toString(), "not_applicable_offline");

    // The test is listed and shown.
    ASSERT_EQ (screen.saved.savedTestFolders.size(), 1u);
    EXPECT_EQ (screen.saved.savedTestFolders[0], run);
    EXPECT_EQ (screen.run.currentReport["status"].toString(), "measured");
    EXPECT_EQ (screen.evidence.auditionFiles[0], run.getChildFile (lab::runFiles::output).getFullPathName());
}

TEST (OfflineRun, refusalsCreateNoFolder)
{
    MobileLab screen;
    screen.appMovedToBackground();
    screen.startTest (runDocument ("builtin:synth"), false);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Return to the app before starting a test");
    screen.appReturnedToForeground();

    auto live = runDocument ("builtin:gain");
    lab::setJsonProperty (live, "source", lab::makeSource ("live_audio"));
    screen.startTest (live, false);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Choose live recording or comparison for microphone input");
    EXPECT_EQ (screen.run.runState, MobileLab::RunState::idle);
    EXPECT_FALSE (testStorageFolder().getChildFile ("runs").exists());
}

TEST (OfflineRun, aRunFailingBeforeItsFolderExistsNeverWritesIntoTheShownTest)
{
    MobileLab screen;
    const auto shown = makeTempFolder ("runs/20260101-100000-Shown-00000001");
    screen.run.currentRunFolder = shown;

    // A file where the runs folder should be: the run folder cannot be created.
    testStorageFolder().getChildFile ("runs").deleteRecursively();
    testStorageFolder().getChildFile ("runs").replaceWithText ("not a folder");
    screen.startTest (runDocument ("builtin:synth", "offline", 0.5, 0.0, true), false);
    ASSERT_TRUE (waitUntilIdle (screen, 5000));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Cannot create run folder");
    EXPECT_EQ (screen.evidence.evidenceText.getText(),
               "Cannot create run folder\n\nAny completed audio and state files remain in device storage.");
    EXPECT_FALSE (shown.getChildFile (lab::runFiles::failure).exists());
    EXPECT_EQ (screen.run.trace, nullptr);
}

TEST (OfflineRun, anUnretainableSourceFailsTheRunWithFailureJsonAndTheTraceFiles)
{
    MobileLab screen;
    auto document = runDocument ("builtin:gain", "offline", 0.5, 0.0, true);
    lab::setJsonProperty (document, "source", lab::makeFileSource ("audio_file", "/nonexistent/source.wav"));
    screen.startTest (document, false);
    ASSERT_TRUE (waitUntilIdle (screen, 10000));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Import a source file under 64 MiB first");

    const auto run = onlyRunFolder();
    ASSERT_TRUE (run.isDirectory());
    EXPECT_EQ (fileNamesIn (run), juce::StringArray ({ "failure.json", "inputs", "performance.json", "test-trace.json" }));
    const auto failure = lab::readJsonFile (run.getChildFile (lab::runFiles::failure));
    EXPECT_EQ (keysOf (failure), juce::StringArray ({ "error", "status", "system_events" }));
    EXPECT_EQ (failure["error"].toString(), "Import a source file under 64 MiB first");
    EXPECT_EQ (failure["status"].toString(), "harness_error");
}

TEST (OfflineRun, aTestThatFailsBeforeItsCaptureKeepsNoCopyOfItsSource)
{
    // The plug-in cannot be created: the run folder keeps failure.json and the states, not the
    // source, which is still where it was imported.
    MobileLab screen;
    const auto failing = documentWithAudioSource ("/nowhere/Missing.vst3", 0.5);
    const juce::File imported (failing["source"]["path"].toString());
    screen.startTest (failing, false);
    ASSERT_TRUE (waitUntilIdle (screen));
    ASSERT_TRUE (screen.controls.statusLabel.getText().startsWith ("Cannot instantiate plug-in: "))
        << screen.controls.statusLabel.getText();
    const auto failed = onlyRunFolder();
    EXPECT_TRUE (failed.getChildFile (lab::runFiles::failure).existsAsFile());
    EXPECT_EQ (fileNamesIn (failed.getChildFile ("inputs")), juce::StringArray());
    EXPECT_TRUE (imported.existsAsFile());

    // A run that fails once its capture began keeps its copy with the rest of its evidence: the
    // report cannot be written where a folder took its name.
    failed.deleteRecursively();
    screen.startTest (documentWithAudioSource ("builtin:gain", 300.0), false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.run.runState == MobileLab::RunState::capturing
                                                 && screen.run.engine->publishedFrames.load() > 0; }, 10000));
    ASSERT_TRUE (screen.run.currentRunFolder.getChildFile (lab::runFiles::mobileReport).createDirectory());
    screen.controls.stopButton.triggerClick();
    ASSERT_TRUE (waitUntilIdle (screen));
    EXPECT_TRUE (screen.controls.statusLabel.getText().startsWith ("Cannot ")) << screen.controls.statusLabel.getText();
    const auto run = onlyRunFolder();
    EXPECT_TRUE (run.getChildFile (lab::runFiles::failure).existsAsFile());
    EXPECT_TRUE (run.getChildFile (lab::runFiles::output).existsAsFile());
    EXPECT_EQ (fileNamesIn (run.getChildFile ("inputs")), juce::StringArray ("source.wav"));
}

TEST (OfflineRun, closingTheProgramEndsARunningTestAsStopDoesBeforeItQuits)
{
    MobileLab screen;
    int quits = 0;
    const auto quit = [&] { ++quits; };
    const auto reportOfShownTest =
        [&] { return readDocument (screen.run.currentRunFolder.getChildFile (lab::runFiles::mobileReport)); };

    // Nothing runs: the program quits at once.
    screen.quitWhenTestEnded (quit);
    EXPECT_EQ (quits, 1);

    // During capture: the frames so far are saved with the report of a stopped test, then it quits.
    screen.startTest (runDocument ("builtin:synth", "offline", 300.0), false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.run.runState == MobileLab::RunState::capturing
                                                 && screen.run.engine->publishedFrames.load() > 0; }, 10000));
    screen.quitWhenTestEnded (quit);
    EXPECT_EQ (quits, 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return quits == 2; }, 60000)) << screen.controls.statusLabel.getText();
    EXPECT_EQ (screen.run.runState, MobileLab::RunState::idle);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Stopped / evidence retained");
    auto report = reportOfShownTest();
    EXPECT_EQ (report["status"].toString(), "stopped");
    EXPECT_EQ (report["stop_reason"].toString(), "Stopped by the user");
    EXPECT_GT ((int) report["result"]["frames"], 0);
    EXPECT_TRUE (screen.run.currentRunFolder.getChildFile (lab::runFiles::output).existsAsFile());

    // While its instances load: the stopped test's report, then quit.
    screen.startTest (runDocument ("builtin:synth", "offline", 300.0), false);
    ASSERT_EQ (screen.run.runState, MobileLab::RunState::preparing);
    screen.quitWhenTestEnded (quit);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return quits == 3; }, 60000)) << screen.controls.statusLabel.getText();
    report = reportOfShownTest();
    EXPECT_EQ (report["status"].toString(), "stopped");
    EXPECT_EQ (report["result"]["frames"], juce::var (0));

    // While saving: the test is not stopped, it ends as measured and then the program quits.
    screen.startTest (runDocument ("builtin:synth", "offline", 2.0), false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.run.runState == MobileLab::RunState::saving; }, 30000));
    screen.quitWhenTestEnded (quit);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return quits == 4; }, 60000)) << screen.controls.statusLabel.getText();
    report = reportOfShownTest();
    EXPECT_EQ (report["status"].toString(), "measured");
    EXPECT_EQ (report["stop_reason"].toString(), "");

    // A second request while the test ends quits at once, and nothing quits again later.
    screen.startTest (runDocument ("builtin:synth", "offline", 300.0), false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.run.runState == MobileLab::RunState::capturing; }, 10000));
    screen.quitWhenTestEnded (quit);
    screen.quitWhenTestEnded (quit);
    EXPECT_EQ (quits, 5);
    ASSERT_TRUE (waitUntilIdle (screen));
    pumpMessages (50);
    EXPECT_EQ (quits, 5);
}

TEST (OfflineRun, stopDuringCaptureSavesTheFramesSoFar)
{
    MobileLab screen;
    screen.startTest (runDocument ("builtin:synth", "offline", 300.0, 0.0, false), false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.run.runState == MobileLab::RunState::capturing
                                                 && screen.run.engine->publishedFrames.load() > 0; }, 10000));
    EXPECT_EQ (screen.evidence.evidenceText.getText(), "Rendering a new test...");
    screen.controls.stopButton.triggerClick();
    pumpMessagesUntil ([&] { return screen.controls.statusLabel.getText().startsWith ("Stopped by the user"); }, 2000);
    ASSERT_TRUE (waitUntilIdle (screen));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Stopped / evidence retained");

    const auto report = lab::readJsonFile (onlyRunFolder().getChildFile (lab::runFiles::mobileReport));
    EXPECT_EQ (report["status"].toString(), "stopped");
    EXPECT_EQ (report["stop_reason"].toString(), "Stopped by the user");
    EXPECT_EQ (report["result"]["stopped"], juce::var (true));
    const int frames = report["result"]["frames"];
    EXPECT_GT (frames, 0);
    EXPECT_LT (frames, 300 * 48000);
}

TEST (OfflineRun, theRunAndStopButtonsStartAndStopATest)
{
    MobileLab screen;
    screen.controls.runButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.run.runState != MobileLab::RunState::idle; }, 5000));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.run.runState == MobileLab::RunState::capturing; }, 20000))
        << screen.controls.statusLabel.getText();
    screen.controls.stopButton.triggerClick();
    ASSERT_TRUE (waitUntilIdle (screen));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Stopped / evidence retained");
    EXPECT_EQ (screen.run.currentReport["stop_reason"].toString(), "Stopped by the user");

    // Stop while idle does nothing.
    screen.controls.stopButton.triggerClick();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Stopped / evidence retained");
}

TEST (OfflineRun, aSavedTestReplaysFromItsReplayJsonAsANewRun)
{
    MobileLab screen;
    screen.startTest (runDocument ("builtin:gain", "offline", 0.5), false);
    ASSERT_TRUE (waitUntilIdle (screen));
    const auto first = screen.run.currentRunFolder;

    screen.replaySavedTest();
    ASSERT_TRUE (waitUntilIdle (screen));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Complete / evidence saved on this device");
    EXPECT_NE (screen.run.currentRunFolder, first);
    EXPECT_EQ (screen.saved.savedTestFolders.size(), 2u);
    const auto manifest =
        lab::readJsonFile (screen.run.currentRunFolder.getChildFile (lab::runFiles::mobileReport))["manifest"];
    EXPECT_FALSE (lab::hasJsonKey (manifest, "instance_lifecycle"));
    EXPECT_EQ (manifest["instance_settings"][0]["target"].toString(), "builtin:gain");
}

TEST (OfflineRun, aPreparedSavedTestRunsAgainWithItsSetup)
{
    MobileLab screen;
    auto document = runDocument ("builtin:gain", "offline", 0.5);
    document["tempo"].getDynamicObject()->setProperty ("bpm", 96.0);
    document["instance_settings"][0].getDynamicObject()->setProperty ("gain", 0.5);
    screen.startTest (document, false);
    ASSERT_TRUE (waitUntilIdle (screen));
    const auto first =
        lab::readJsonFile (screen.run.currentRunFolder.getChildFile (lab::runFiles::mobileReport))["manifest"];
    ASSERT_TRUE (first.isObject());

    // The controls are moved away from the saved setup, then Prepare brings it back.
    screen.controls.bpmSlider.setValue (150.0, juce::sendNotificationSync);
    screen.prepareSavedTest();
    ASSERT_EQ (screen.run.runState, MobileLab::RunState::idle) << screen.controls.statusLabel.getText();
    const auto preparedFolder = screen.run.currentRunFolder;

    screen.controls.runButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.run.runState != MobileLab::RunState::idle; }, 5000))
        << screen.controls.statusLabel.getText();
    ASSERT_TRUE (waitUntilIdle (screen));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Complete / evidence saved on this device");
    ASSERT_NE (screen.run.currentRunFolder, preparedFolder);
    const auto second =
        lab::readJsonFile (screen.run.currentRunFolder.getChildFile (lab::runFiles::mobileReport))["manifest"];
    for (const auto* key : { "mode", "target", "duration", "tail", "instances", "sample_rate", "block_size" })
        EXPECT_EQ (juce::JSON::toString (second[key]), juce::JSON::toString (first[key])) << key;
    EXPECT_EQ (juce::JSON::toString (second["tempo"]), juce::JSON::toString (first["tempo"]));
    EXPECT_EQ (second["instance_settings"][0]["target"].toString(), "builtin:gain");
    EXPECT_DOUBLE_EQ ((double) second["instance_settings"][0]["gain"], 0.5);
}
