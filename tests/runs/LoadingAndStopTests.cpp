// Instance loading one at a time, stops and time-outs while it runs, a failed instantiation,
// warm starts reusing the retained instances, notifications while saving, and a real VST3
// plug-in run offline to a listed saved test.
#include "HeldPluginFormat.h"
#include "RunScreenSupport.h"
#include "model/RunFolderFiles.h"

using namespace lab::test;

namespace
{
// Three instances of a plug-in whose creation the test releases one by one.
juce::var threeHeldInstances()
{
    // runDocument supplies one instance_settings entry; raising "instances" to 3 afterwards makes
    // the screen load three instances from that single entry.
    auto document = runDocument (HeldPluginFormat::identifier, "offline", 0.25);
    lab::setJsonProperty (document, "instances", 3);
    return document;
}
} // namespace

// A stop between the first and second delivery must leave no instance behind, whether it arrived
// before the stop or after it.
TEST (InstanceLoading, stopWhileTheSecondOfThreeLoadsWritesTheStubAndDropsTheLateInstance)
{
    MobileLab screen;
    auto& held = addHeldFormat (screen.hosting.pluginFormatManager, screen.hosting.targetDescriptions);
    screen.startTest (threeHeldInstances(), false);
    // No messages have been pumped yet, so startTest itself must put up this text.
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Loading instance 1 / 3...");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return held.waitingCount() == 1; }, 5000));
    held.releaseOne();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.controls.statusLabel.getText() == "Loading instance 2 / 3..."; },
                                    5000));
    EXPECT_EQ (screen.run.passInstances.size(), 1u);
    // One waiting creation, not two: the third is requested after the second arrives, which keeps
    // loading strictly one at a time.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return held.waitingCount() == 1; }, 5000));
    // triggerClick posts the click to the message loop, so the stop takes effect while
    // waitUntilIdle pumps.
    screen.controls.stopButton.triggerClick();
    // The run turns idle while the second creation is still held, so a stop does not wait for the
    // plug-in.
    ASSERT_TRUE (waitUntilIdle (screen));
    held.releaseOne();   // the instance that was loading when the stop came is dropped
    // Without this pumping the late delivery might not have run yet, and the checks below would
    // pass without testing it.
    pumpMessages (100);
    EXPECT_TRUE (screen.run.passInstances.empty());
    // Zero also shows that the third instance was never requested.
    EXPECT_EQ (held.waitingCount(), 0u);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Stopped / evidence retained");

    // onlyRunFolder gives an empty juce::File unless exactly one run folder exists, so the checks
    // below also fail on a second folder.
    const auto run = onlyRunFolder();
    const auto result = lab::readJsonFile (run.getChildFile (lab::runFiles::result));
    // Key order is compared too, so a reordered or extended stub fails here.
    EXPECT_EQ (keysOf (result), juce::StringArray ({ "schema_version", "mode", "sample_rate", "block_size", "frames",
                                                     "stopped" }));
    EXPECT_EQ (result["frames"], juce::var (0));
    EXPECT_TRUE (run.getChildFile (lab::runFiles::replay).existsAsFile());
    EXPECT_EQ (lab::readJsonFile (run.getChildFile (lab::runFiles::analysis))["frames"], juce::var (0));
    EXPECT_EQ (lab::readJsonFile (run.getChildFile (lab::runFiles::mobileReport))["status"].toString(), "stopped");
}

// The clock is replaced, so the test crosses the 45 second limit without waiting for it in real
// time.
TEST (InstanceLoading, loadingLongerThanFortyFiveSecondsTimesOut)
{
    MobileLab screen;
    addHeldFormat (screen.hosting.pluginFormatManager, screen.hosting.targetDescriptions);
    std::atomic<double> now { 0.0 };
    screen.run.runClock = [&] { return now.load(); };
    screen.startTest (threeHeldInstances(), false);
    ASSERT_EQ (screen.run.runState, MobileLab::RunState::preparing);
    // The limit itself still counts as loading: at 45000.0 ms the run is preparing, and at 45001.0
    // it times out.
    now = 45000.0;
    // Gives the screen a chance to read the new time; an immediate check would prove nothing.
    pumpMessages (30);
    EXPECT_EQ (screen.run.runState, MobileLab::RunState::preparing);
    const auto generation = screen.run.runGeneration;
    now = 45001.0;
    ASSERT_TRUE (waitUntilIdle (screen));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Plug-in loading timed out.");
    // Exactly two steps are expected between the reading taken while loading and the idle state;
    // another increment on this path breaks the check.
    EXPECT_EQ (screen.run.runGeneration, generation + 2);
    EXPECT_TRUE (onlyRunFolder().getChildFile (lab::runFiles::failure).existsAsFile());
    pumpMessages (300);
    EXPECT_TRUE (screen.run.passInstances.empty());
}

TEST (InstanceLoading, aTargetThatCannotBeCreatedFailsTheRun)
{
    MobileLab screen;
    screen.startTest (runDocument ("/nowhere/Missing.vst3"), false);
    ASSERT_TRUE (waitUntilIdle (screen));
    EXPECT_EQ (screen.controls.statusLabel.getText(),
               "Cannot instantiate plug-in: This plug-in is not installed or unavailable. Refresh plug-ins and try again.");
    const auto failure = lab::readJsonFile (onlyRunFolder().getChildFile (lab::runFiles::failure));
    EXPECT_EQ (failure["status"].toString(), "harness_error");

    // Choosing a plug-in that exists replaces the failure of the one that did not.
    const auto gain = screen.hosting.targetBoxIds.indexOf ("builtin:gain") + 1;
    // indexOf gives -1 for a missing id, which becomes 0, the combo box's value for no selection;
    // a found entry at index 0 becomes id 1.
    ASSERT_GT (gain, 0);
    screen.controls.targetBox.setSelectedId (gain, juce::sendNotificationSync);
    EXPECT_EQ (screen.hosting.slots[0].target, "builtin:gain");
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Ready / Slot #1 target: Diagnostic Gain");
    // Choosing it again is no new choice: the line stays.
    screen.controls.statusLabel.setText ("Imported into device storage", juce::dontSendNotification);
    // A combo box does not notify when its id stays the same, so it is cleared silently first; the
    // next call then reaches the handler.
    screen.controls.targetBox.setSelectedId (0, juce::dontSendNotification);
    screen.controls.targetBox.setSelectedId (gain, juce::sendNotificationSync);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Imported into device storage");
}

TEST (InstanceLoading, aWarmRunWithTheSameTargetsReusesTheRetainedInstancesAndTheirIds)
{
    MobileLab screen;
    // Each call builds a new document, because copies of a juce::var share one underlying object.
    auto warm = [] { auto d = runDocument ("builtin:gain", "offline", 0.25); lab::setJsonProperty (d, "start_mode", "warm"); return d; };
    screen.startTest (warm(), false);
    ASSERT_TRUE (waitUntilIdle (screen));
    const auto first = screen.run.currentReport["result"]["instance_lifecycle"];
    // Asking for a warm start with nothing retained yet loads a new instance.
    EXPECT_EQ (first["reused"], juce::var (false));
    ASSERT_EQ (screen.run.retainedInstances.processors.size(), 1u);

    // The label is short-lived, so the flag is latched on each poll instead of being read at the
    // end.
    bool sawLoading = false;
    screen.startTest (warm(), false);
    pumpMessagesUntil ([&]
    {
        sawLoading = sawLoading || screen.controls.statusLabel.getText().startsWith ("Loading instance");
        return screen.run.runState == MobileLab::RunState::idle;
    }, 60000);
    EXPECT_FALSE (sawLoading);
    const auto second = screen.run.currentReport["result"]["instance_lifecycle"];
    EXPECT_EQ (second["reused"], juce::var (true));
    // A reused instance has no state restored into it, whereas a cold pass reports true here.
    EXPECT_EQ (second["state_restored"], juce::var (false));
    EXPECT_EQ (juce::JSON::toString (second["instance_ids"]), juce::JSON::toString (first["instance_ids"]));

    // A cold run releases the retained set and gets a fresh id.
    screen.startTest (runDocument ("builtin:gain", "offline", 0.25), false);
    ASSERT_TRUE (waitUntilIdle (screen));
    EXPECT_TRUE (screen.run.retainedInstances.processors.empty());
    EXPECT_NE (juce::JSON::toString (screen.run.currentReport["result"]["instance_lifecycle"]["instance_ids"]),
               juce::JSON::toString (first["instance_ids"]));
}

TEST (InstanceLoading, goingToTheBackgroundWhileSavingKeepsTheAudioButMakesTheReportInconclusive)
{
    MobileLab screen;
    screen.startTest (runDocument ("builtin:synth", "offline", 2.0), false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.run.runState == MobileLab::RunState::saving; }, 30000));
    screen.appMovedToBackground();
    screen.appReturnedToForeground();
    ASSERT_TRUE (waitUntilIdle (screen));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Inconclusive / partial evidence retained");
    const auto report = lab::readJsonFile (onlyRunFolder().getChildFile (lab::runFiles::mobileReport));
    EXPECT_EQ (report["status"].toString(), "inconclusive");
    EXPECT_EQ (report["stop_reason"].toString(), "App moved to the background");
    // The return to the foreground adds no event of its own.
    EXPECT_EQ (report["system_events"].size(), 1);
    // 2.0 s at 48000 Hz is 96000 frames, so the interruption cost no audio.
    EXPECT_EQ (report["result"]["frames"], juce::var (96000));
    EXPECT_TRUE (onlyRunFolder().getChildFile (lab::runFiles::output).existsAsFile());
}

TEST (InstanceLoading, theVst3TestGainRunsOfflineToAListedSavedTestWithEveryFile)
{
    MobileLab screen;
    screen.addPluginFile (juce::File (ZOLV_TEST_VST3_GAIN));
    screen.startTest (runDocument (ZOLV_TEST_VST3_GAIN, "offline", 0.5, 0.25, true), false);
    ASSERT_TRUE (waitUntilIdle (screen)) << screen.controls.statusLabel.getText();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Complete / evidence saved on this device");

    const auto run = onlyRunFolder();
    EXPECT_TRUE (run.getFileName().contains ("ZOLV-Test-Gain")) << run.getFileName();
    // Literal names pin the names on disk, so a changed runFiles constant fails here.
    for (const auto* name : { "manifest.json", "device.json", "output.wav", "dry.wav", "state-0.bin", "timing.json",
                              "events.json", "midi-timeline.json", "replay.json", "result.json", "analysis.json",
                              "analysis.svg", "analysis-frequencies.json", "test-trace.json", "performance.json",
                              "mobile-report.json" })
        EXPECT_TRUE (run.getChildFile (name).existsAsFile()) << name;
    const auto report = lab::readJsonFile (run.getChildFile (lab::runFiles::mobileReport));
    EXPECT_EQ (report["plugin_name"].toString(), "ZOLV Test Gain");
    ASSERT_EQ (screen.saved.savedTestFolders.size(), 1u);
    EXPECT_EQ (screen.saved.savedTestFolders[0], run);
    EXPECT_TRUE (screen.controls.savedTestsBox.getText().startsWith ("ZOLV Test Gain"))
        << screen.controls.savedTestsBox.getText();
}

TEST (InstanceLoading, aStopWhileASlotsControlsLoadWritesNothing)
{
    MobileLab screen;
    screen.openSlotControls (true);
    // The load must still be pending here, otherwise the stop would have nothing to cancel.
    ASSERT_TRUE (screen.run.loadingControls);
    // requestStop acts before it returns, unlike a button click, so the state is checked at once.
    screen.requestStop ("Stopped by the user", false);
    EXPECT_EQ (screen.run.runState, MobileLab::RunState::idle);
    EXPECT_FALSE (screen.run.loadingControls);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Stopped by the user");
    pumpMessages (300);   // the instance delivered afterwards is dropped
    EXPECT_EQ (screen.hosting.controlsInstance, nullptr);
    EXPECT_FALSE (screen.live.livePlayback.isActive());
    EXPECT_FALSE (testStorageFolder().getChildFile ("runs").exists());
}
