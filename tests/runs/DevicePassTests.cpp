// Device passes: a fake device whose rate, inputs and xruns differ from the request, the stall
// watchdog on an injected clock, a device closing while instances load, and passes through the
// JACK dummy server (a live test and an online-against-offline comparison).
#include "FakeAudioDevice.h"
#include "RunScreenSupport.h"
#include "model/RunFolderFiles.h"

#include <algorithm>
#include <cstdlib>

using namespace lab::test;

// Runs whole passes through a MobileLab screen: each test chooses a device, starts a run document,
// pumps the message loop until the screen reaches the awaited state, and then reads the status
// line and the files of the run folder. The first four tests install the fake device, whose
// settings decide what the pass meets. The last two need a JACK server and are skipped unless
// ZOLV_TEST_JACK is set. The device must be chosen before startTest, because that call begins
// opening and loading.
TEST (DevicePass, theDeviceRateInputsAndXrunsGoIntoThePassDocuments)
{
    // Declared before the screen because the fake device keeps a reference to it. Locals are
    // destroyed in reverse order, so the screen and its device go first.
    FakeDeviceSettings settings;   // 44100 Hz, one input, negative xrun count
    MobileLab screen;
    useFakeDevice (screen.audioDevice.deviceManager, screen.audioDevice.savedDeviceState, settings);

    auto document = runDocument ("builtin:gain", "live", 0.25, 0.0, false);
    // A live source makes the pass depend on the device's inputs, which the routing and replay
    // checks below rely on.
    lab::setJsonProperty (document, "source", lab::makeSource ("live_audio"));
    screen.startTest (document, false);
    ASSERT_TRUE (waitUntilIdle (screen)) << screen.controls.statusLabel.getText();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Complete at 44100 Hz (requested 48000 Hz unavailable)");

    const auto run = onlyRunFolder();
    const auto manifest = lab::readJsonFile (run.getChildFile (lab::runFiles::manifest));
    // The manifest of the run carries the rate the device really ran at, while the manifest inside
    // the report further down keeps the requested 48000. The difference between the two is what
    // the status line tells.
    EXPECT_EQ (manifest["sample_rate"], juce::var (44100.0));
    // The device has one input, so both routed channels read channel 0.
    EXPECT_EQ (juce::JSON::toString (manifest["routing"]["input_channels"], true), "[0, 0]");
    // Joins the keys and keeps the text after the last comma, which is the last key; routing has
    // to stay at the end of the manifest.
    EXPECT_EQ (keysOf (manifest).joinIntoString (",").fromLastOccurrenceOf (",", false, false), "routing");

    const auto device = lab::readJsonFile (run.getChildFile (lab::runFiles::device));
    EXPECT_EQ (device["requested_sample_rate"], juce::var (48000));
    EXPECT_EQ (device["actual_sample_rate"], juce::var (44100.0));
    EXPECT_EQ (device["device_name"].toString(), "Fake Device");
    // Pins the number of fields, so a field added to or dropped from the device document must be
    // reflected here.
    EXPECT_EQ (keysOf (device).size(), 11);

    const auto report = lab::readJsonFile (run.getChildFile (lab::runFiles::mobileReport));
    EXPECT_EQ (report["status"].toString(), "measured");
    EXPECT_EQ (report["manifest"]["sample_rate"], juce::var (48000));
    const auto result = report["result"];
    EXPECT_EQ (result["mode"].toString(), "live");
    // The fake device reports -1 xruns, which stands for an unknown count. The key must be present
    // with a null value; checking the value alone would not do, since an absent key also reads as
    // void.
    EXPECT_TRUE (lab::hasJsonKey (result["device_context"], "device_xruns"));
    EXPECT_TRUE (result["device_context"]["device_xruns"].isVoid());
    EXPECT_TRUE (result["timing"]["device_xruns"].isVoid());
    EXPECT_EQ (result["timing_reference"]["device_latency_status"].toString(), "backend_reported");
    // Warnings are looked up by position, so one inserted earlier in the list breaks this check.
    EXPECT_TRUE (result["warnings"][3].toString().endsWith ("Hz audio interface)."));

    // A live input cannot be played again, so the replay reads the recorded dry file by its full
    // path. Its routing is [0, 1] and not the [0, 0] that the single device input forced on the
    // pass.
    const auto replay = lab::readJsonFile (run.getChildFile (lab::runFiles::replay));
    EXPECT_EQ (replay["source"]["kind"].toString(), "audio_file");
    EXPECT_EQ (replay["source"]["path"].toString(), run.getChildFile (lab::runFiles::dry).getFullPathName());
    EXPECT_EQ (juce::JSON::toString (replay["routing"]["input_channels"], true), "[0, 1]");
    EXPECT_EQ (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);
}

TEST (DevicePass, callbacksStoppingForMoreThanEightSecondsEndThePassInconclusive)
{
    FakeDeviceSettings settings;
    settings.rate = 48000.0;
    // The device starts and its thread runs, but it delivers no blocks, so the pass reaches
    // capturing and receives no frames.
    settings.deliver = false;
    MobileLab screen;
    useFakeDevice (screen.audioDevice.deviceManager, screen.audioDevice.savedDeviceState, settings);
    std::atomic<double> now { 1000.0 };
    // The run reads its time in milliseconds from this value, so the test can let eight seconds go
    // by without waiting for them.
    screen.run.runClock = [&] { return now.load(); };

    screen.startTest (runDocument ("builtin:synth", "live", 1.0), false);
    // The clock is moved only once capturing has begun, so the jump counts as time without
    // callbacks and not as loading time.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.run.runState == MobileLab::RunState::capturing; }, 10000));
    EXPECT_EQ (screen.evidence.evidenceText.getText(), "Recording a new test...");
    pumpMessages (50);
    now = 1000.0 + 8000.0;   // exactly 8 s: no stall yet
    // Gives the watchdog a chance to act at the limit itself. The run must still be capturing,
    // because only more than 8000 ms counts as a stall; the 8001 ms set below ends it.
    pumpMessages (50);
    EXPECT_EQ (screen.run.runState, MobileLab::RunState::capturing);
    now = 1000.0 + 8001.0;
    ASSERT_TRUE (waitUntilIdle (screen));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Inconclusive / partial evidence retained");

    const auto report = lab::readJsonFile (onlyRunFolder().getChildFile (lab::runFiles::mobileReport));
    EXPECT_EQ (report["status"].toString(), "inconclusive");
    EXPECT_EQ (report["stop_reason"].toString(), "Audio callbacks stopped arriving");
    // The report is still written for a pass that received nothing, with zero frames and the
    // reason for its end.
    EXPECT_EQ (report["result"]["frames"], juce::var (0));
    // A stalled pass leaves no instances behind for a later run to reuse.
    EXPECT_TRUE (screen.run.retainedInstances.processors.empty());
}

TEST (DevicePass, aDeviceThatClosesWhileInstancesLoadFailsTheRun)
{
    FakeDeviceSettings settings;
    MobileLab screen;
    useFakeDevice (screen.audioDevice.deviceManager, screen.audioDevice.savedDeviceState, settings);
    screen.startTest (runDocument ("builtin:synth", "live"), false);
    // startTest returns while the instance is still loading. No messages are pumped before the
    // device is closed, so the closing falls between the opening of the device and the end of
    // loading.
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Loading instance 1 / 1...");
    screen.audioDevice.deviceManager.closeAudioDevice();
    ASSERT_TRUE (waitUntilIdle (screen));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "The audio device closed while loading. Run the test again.");
    // The device document is kept beside the failure document, so the folder still tells which
    // device was in use.
    const auto run = onlyRunFolder();
    EXPECT_TRUE (run.getChildFile (lab::runFiles::failure).existsAsFile());
    EXPECT_TRUE (run.getChildFile (lab::runFiles::device).existsAsFile());
    EXPECT_TRUE (screen.run.passInstances.empty());
}

TEST (DevicePass, aFailedCompareRunExportsItsTraceIntoThePassFolderWhileSaving)
{
    FakeDeviceSettings settings;
    MobileLab screen;
    useFakeDevice (screen.audioDevice.deviceManager, screen.audioDevice.savedDeviceState, settings);
    // The export's saving state can begin and end within one turn of the message loop, so it is
    // seen where it shows: the Run button is disabled whenever the screen is not idle.
    struct RunStatesSeen : juce::ComponentListener
    {
        // The button holds a plain pointer to the listener, so the destructor has to remove it.
        // The object is declared after the screen and therefore goes first, while the button still
        // exists.
        explicit RunStatesSeen (MobileLab& s) : screen (s) { screen.controls.runButton.addComponentListener (this); }
        ~RunStatesSeen() override { screen.controls.runButton.removeComponentListener (this); }
        // Called when the enablement flips, not at each change of state. A recorded saving state
        // therefore means the button had been enabled, and the screen idle, just before.
        void componentEnablementChanged (juce::Component&) override { states.push_back (screen.run.runState); }
        MobileLab& screen;
        std::vector<MobileLab::RunState> states;
    } seen (screen);
    // The target does not exist, so the run fails while loading its online pass.
    screen.startTest (runDocument ("/nowhere/Missing.vst3", "compare", 0.5, 0.0, true), false);
    // Waiting for idle alone could return between the failure and the export, since the screen is
    // idle there too. The condition asks for one saving state followed by idle.
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        return ! seen.states.empty() && seen.states.back() == MobileLab::RunState::idle
            && std::count (seen.states.begin(), seen.states.end(), MobileLab::RunState::saving) == 1;
    }, 20000));
    const auto run = onlyRunFolder();
    EXPECT_TRUE (run.getChildFile (lab::runFiles::failure).existsAsFile());
    EXPECT_TRUE (run.getChildFile (lab::runFiles::manifest).existsAsFile());
    // The pass folder holds its documents and the trace but no audio, because the pass failed
    // before anything was captured.
    EXPECT_EQ (fileNamesIn (run.getChildFile ("online")),
               juce::StringArray ({ "device.json", "manifest.json", "performance.json", "test-trace.json" }));
    EXPECT_EQ (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);
}

TEST (DevicePass, aSavedDeviceThatIsGoneIsNamedInTheReportsDeviceLines)
{
    if (std::getenv ("ZOLV_TEST_JACK") == nullptr)
        GTEST_SKIP() << "no JACK test server";
    MobileLab screen;
    // The saved setup names a device that the JACK type does not have, so the opening falls back
    // to the device called system.
    screen.audioDevice.savedDeviceState =
        juce::parseXML (R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="gone-device"/>)");
    const juce::String note ("Saved audio device unavailable / opened JACK: system");

    // The loading lines that follow the opening leave the note to the report.
    screen.startTest (runDocument ("builtin:synth", "live", 0.25), false);
    ASSERT_TRUE (waitUntilIdle (screen)) << screen.controls.statusLabel.getText();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Complete / evidence saved on this device");
    EXPECT_EQ (screen.run.currentReport["result"]["device_context"]["saved_device_status"].toString(), note);
    // The line breaks on both sides make sure the note stands on a line of its own.
    EXPECT_TRUE (screen.evidence.evidenceText.getText().contains ("\n" + note + "\n"))
        << screen.evidence.evidenceText.getText();
    EXPECT_EQ (lab::readJsonFile (onlyRunFolder().getChildFile (lab::runFiles::device))["saved_device_status"].toString(), note);

    // The saved device itself: no note.
    screen.audioDevice.savedDeviceState =
        juce::parseXML (R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>)");
    // The same screen runs again, so this also shows that the note of the first run does not carry
    // over. The key is then absent, not empty.
    screen.startTest (runDocument ("builtin:synth", "live", 0.25), false);
    ASSERT_TRUE (waitUntilIdle (screen)) << screen.controls.statusLabel.getText();
    EXPECT_FALSE (lab::hasJsonKey (screen.run.currentReport["result"]["device_context"], "saved_device_status"));
    EXPECT_FALSE (screen.evidence.evidenceText.getText().contains ("Saved audio device"))
        << screen.evidence.evidenceText.getText();
}

TEST (DevicePass, onTheJackServerALiveTestAndAComparisonReachTheirReports)
{
    if (std::getenv ("ZOLV_TEST_JACK") == nullptr)
        GTEST_SKIP() << "no JACK test server";
    MobileLab screen;

    screen.startTest (runDocument ("builtin:synth", "live", 0.5), false);
    ASSERT_TRUE (waitUntilIdle (screen)) << screen.controls.statusLabel.getText();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Complete / evidence saved on this device");
    EXPECT_EQ (screen.run.currentReport["result"]["mode"].toString(), "live");
    // The device is closed after the live test, so the comparison has to open it afresh.
    EXPECT_EQ (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);

    screen.startTest (runDocument ("builtin:synth", "compare", 0.5, 0.0, true), false);
    ASSERT_TRUE (waitUntilIdle (screen)) << screen.controls.statusLabel.getText();
    // Two runs have left folders by now, so the folder comes from the screen and not from
    // onlyRunFolder.
    const auto run = screen.run.currentRunFolder;
    const auto report = lab::readJsonFile (run.getChildFile (lab::runFiles::mobileReport));
    EXPECT_EQ (report["mode"].toString(), "compare");
    EXPECT_EQ (keysOf (report), juce::StringArray ({ "schema_version", "platform", "created_at", "mode", "status",
                                                     "stop_reason", "system_events", "manifest", "result", "analysis",
                                                     "online", "online_analysis", "comparison", "plugin_name",
                                                     "test_name", "interpretation" }));
    // In a comparison the main result is the offline pass, and the live pass sits under online.
    EXPECT_EQ (report["online"]["mode"].toString(), "live");
    EXPECT_EQ (report["result"]["mode"].toString(), "offline");
    EXPECT_TRUE (report["comparison"].isObject());
    // Three manifests exist side by side: the run's own says compare, and each pass folder names
    // the mode of its pass.
    EXPECT_EQ (lab::readJsonFile (run.getChildFile (lab::runFiles::manifest))["mode"].toString(), "compare");
    EXPECT_EQ (lab::readJsonFile (run.getChildFile ("online").getChildFile (lab::runFiles::manifest))["mode"].toString(), "live");
    const auto offlineManifest = lab::readJsonFile (run.getChildFile ("offline").getChildFile (lab::runFiles::manifest));
    EXPECT_EQ (offlineManifest["mode"].toString(), "offline");
    // The lifecycle belongs to what happened in the pass, so it is found in the result and not in
    // the manifest. For the offline pass it says that state was restored.
    EXPECT_FALSE (lab::hasJsonKey (offlineManifest, "instance_lifecycle"));
    EXPECT_EQ (lab::readJsonFile (run.getChildFile ("offline").getChildFile (lab::runFiles::result))["instance_lifecycle"]
                   ["state_restored"], juce::var (true));
    for (const auto* name : { "comparison.json", "null.wav", "null-analysis.svg" })
        EXPECT_TRUE (run.getChildFile (name).existsAsFile()) << name;
    // Each pass folder is complete in itself, with its own audio, result, replay and trace.
    for (const auto* pass : { "online", "offline" })
        for (const auto* name : { "output.wav", "result.json", "replay.json", "test-trace.json" })
            EXPECT_TRUE (run.getChildFile (pass).getChildFile (name).existsAsFile()) << pass << "/" << name;
}
