// The self-check hooks on a real main screen, without run control: in normal use they print and
// do nothing; set up as a running check they print the report or the failure, and the lifecycle
// and restart sequences write and print what they add. Also the preview images of the checks.
#include "engine/ProcessorFactory.h"
#include "model/ControlBoxIds.h"
#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "smoke/MobileLabSelfChecks.h"
#include "smoke/SelfCheckDeadline.h"
#include "smoke/SelfCheckSession.h"
#include "smoke/SmokeReporting.h"
#include "smoke/SmokeRunControl.h"
#include "smoke/SmokeRunSetup.h"
#include "smoke/SmokeSequences.h"
#include "support/StubProcessor.h"
#include "support/TestSupport.h"
#include "ui/MobileLab.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace
{
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// The var takes shared ownership of the object, so nothing here deletes it. Properties keep the
// order of the list, and that matters: the lifecycle and pre-capture tests read names back by
// position.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty (key, value);
    return juce::var (o);
}

// The three properties and their order are a fixed starting point. A check text added by a hook
// becomes the fourth property, at index 3, right after "interpretation" at index 2.
juce::var measuredReport()
{
    return object ({ { "mode", "offline" }, { "status", "measured" }, { "interpretation", "Measured evidence" } });
}

// The self-check session of a "lifecycle" run at a step, with the instance ids of its first run,
// and a measured report shown.
MobileLab::SelfCheckSession& lifecycleAt (MobileLab& screen, int step, int firstInstanceId)
{
    // sessionOf creates the session when the screen has none, and the screen owns it. The returned
    // reference is therefore good only as long as the screen lives.
    auto& session = lab::smoke::sessionOf (screen);
    session.smokeQuitAfterRun = true;
    session.smokeLifecycleStep = step;
    // The id of the first run is the baseline that a later run's "instance_ids" are held against.
    // A run that passes at step 9 here reports the same id, 5; the one that fails at step 3
    // reports 4 where 3 was kept.
    session.smokeLifecycleInstanceIds = { firstInstanceId };
    screen.run.currentReport = measuredReport();
    return session;
}

// Builds the part of a run's result that the completion hook is tested with: the captured frames,
// whether the instances were reused, and a list with one instance id. Pass 0 frames for a run in
// which nothing was captured.
juce::var resultWith (double frames, bool reused, int instanceId)
{
    return object ({ { "frames", frames },
                     { "instance_lifecycle",
                       object ({ { "reused", reused }, { "instance_ids", juce::Array<juce::var> { instanceId } } }) } });
}

// Runs a hook and returns what it wrote to standard output and standard error.
template <typename Hook>
std::pair<std::string, std::string> printedBy (Hook&& hook)
{
    // Both captures have to be open before the hook runs and are closed only after it, so the hook
    // must return normally. Googletest allows one capture per stream at a time; a hook that is
    // expected to throw is called without this helper.
    CaptureStdout();
    CaptureStderr();
    hook();
    auto out = GetCapturedStdout();
    return { out, GetCapturedStderr() };
}

// Calls each hook that the screen uses during a run and requires no output, no change to the audio
// snapshot and no session made as a side effect. The screen is idle here, which makes
// smokeBeforeCapture throw in a lifecycle run but must not matter in normal use.
TEST (SmokeHooks, normalUseNeitherPrintsNorStops)
{
    // No self-check session, and a session that has kept its initial values.
    for (const bool withSession : { false, true })
    {
        SCOPED_TRACE (withSession ? "initial session" : "no session");
        MobileLab screen;
        // Called only for its side effect: it attaches a session whose flags are untouched.
        if (withSession)
            lab::smoke::sessionOf (screen);
        screen.run.currentReport = measuredReport();
        screen.run.captureAudioSnapshot = object ({ { "platform", "jack" } });
        const auto printed = printedBy ([&]
        {
            lab::smoke::smokeRunCompleted (screen, "measured", resultWith (48000, false, 1));
            lab::smoke::smokeRunCompleted (screen, "stopped", resultWith (0, false, 1));
            lab::smoke::smokeRunFailed (screen, "Import a source file under 64 MiB first");
            lab::smoke::smokeBeforeCapture (screen);
            lab::smoke::smokeLivePlayingStarted (screen);
        });
        EXPECT_EQ (printed.first, "");
        EXPECT_EQ (printed.second, "");
        EXPECT_EQ (lab::jsonString (screen.run.captureAudioSnapshot, "platform", {}), "jack");
        // Hooks may look for a session but must not create one, so the pointer is still null in
        // the first round and set in the second.
        EXPECT_EQ (screen.selfCheck != nullptr, withSession);
    }
}

// smokeQuitAfterRun alone turns the silent hooks into reporting ones. The report goes to standard
// output and the failure to standard error, each as one line, and neither stream gets anything
// meant for the other.
TEST (SmokeHooks, aRunningCheckPrintsTheReportOrTheFailure)
{
    MobileLab screen;
    lab::smoke::sessionOf (screen).smokeQuitAfterRun = true;
    screen.run.currentReport = measuredReport();
    auto printed = printedBy ([&]
    {
        lab::smoke::smokeRunCompleted (screen, "measured", resultWith (48000, false, 1));
    });
    EXPECT_EQ (printed.first, lab::smoke::reportLine (screen.run.currentReport) + "\n");
    EXPECT_EQ (printed.second, "");

    printed = printedBy ([&] { lab::smoke::smokeRunFailed (screen, "Import a source file under 64 MiB first"); });
    EXPECT_EQ (printed.first, "");
    EXPECT_EQ (printed.second, "Import a source file under 64 MiB first\n");
}

// A startup session check wants the session change to stop the run before audio arrives. One
// captured frame is already too many and throws; zero frames with the status "inconclusive" is the
// passing result and prints the report.
TEST (SmokeHooks, startupSessionPassesOnlyAnInconclusiveRunWithoutFrames)
{
    MobileLab screen;
    auto& session = lab::smoke::sessionOf (screen);
    session.smokeQuitAfterRun = session.smokeStartupSession = true;
    screen.run.currentReport = measuredReport();
    lab::setJsonProperty (screen.run.currentReport, "status", "inconclusive");
    // EXPECT_THROW sees only the type of the exception. The inner handler compares the message
    // first and then rethrows, so that both are checked.
    EXPECT_THROW ({
        try
        {
            lab::smoke::smokeRunCompleted (screen, "inconclusive", resultWith (1, false, 1));
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ (error.what(), "A real startup session change did not stop capture");
            throw;
        }
    }, std::runtime_error);
    const auto printed = printedBy ([&]
    {
        lab::smoke::smokeRunCompleted (screen, "inconclusive", resultWith (0, false, 1));
    });
    EXPECT_EQ (printed.first, lab::smoke::reportLine (screen.run.currentReport) + "\n");
}

// Step 9 is the last one, and finishing it moves the step to lifecycleRunCount. Reused instances
// with the baseline id 5 meet the reuse rule. The run folder starts without a report, so the file
// read back below was written by the hook.
TEST (SmokeHooks, theLastLifecycleRunWritesItsChecksIntoTheSavedReport)
{
    MobileLab screen;
    auto& session = lifecycleAt (screen, 9, 5);
    screen.run.currentRunFolder = lab::test::makeTempFolder ("run");

    const auto printed = printedBy ([&]
    {
        lab::smoke::smokeRunCompleted (screen, "measured", resultWith (72000, true, 5));
    });
    EXPECT_EQ (session.smokeLifecycleStep, lab::smoke::lifecycleRunCount);
    const auto saved = lab::readJsonFile (screen.run.currentRunFolder.getChildFile (lab::runFiles::mobileReport));
    // The pointer reaches into the object held by saved, which has to stay alive while it is used.
    const auto* properties = &saved.getDynamicObject()->getProperties();
    // Three properties come from measuredReport and one from the hook. The positions show that the
    // new one was appended and the old order survived saving and reading.
    ASSERT_EQ (properties->size(), 4);
    EXPECT_EQ (properties->getName (2).toString(), "interpretation");
    EXPECT_EQ (properties->getName (3).toString(), "lifecycle_checks");
    EXPECT_EQ (properties->getValueAt (3).toString(), lab::smoke::lifecycleChecksText);
    // The printed line equals the line made from the file, so the added checks appear in both
    // places. The restart sequence differs: it adds its checks to the printed report only.
    EXPECT_EQ (printed.first, lab::smoke::reportLine (saved) + "\n");
}

// At step 3 the warm instance with id 3 should have been used again, but the result says it was
// not and names id 4. The hook throws with the step number in the message.
TEST (SmokeHooks, aLifecycleRunThatRecreatedWarmInstancesFails)
{
    MobileLab screen;
    auto& session = lifecycleAt (screen, 3, 3);
    try
    {
        lab::smoke::smokeRunCompleted (screen, "measured", resultWith (72000, false, 4));
        FAIL() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "Unexpected instance reuse in lifecycle step 3");
    }
    // A failed run does not count as done: the step stays at 3 and the sequence does not move on.
    EXPECT_EQ (session.smokeLifecycleStep, 3);
}

// Step 3 is the last restart run, and finishing it moves the step to restartRunCount. The result
// carries a new instance id, 9, with no reuse, which is acceptable here because a restart run is
// about the edited state and not about warm instances.
TEST (SmokeHooks, theLastRestartRunAddsItsChecksToThePrintedReportOnly)
{
    MobileLab screen;
    auto& session = lab::smoke::sessionOf (screen);
    session.smokeQuitAfterRun = true;
    session.smokeRestartStep = 3;
    screen.run.currentRunFolder = lab::test::makeTempFolder ("run");
    const juce::MemoryBlock edited ("edited", 6);
    // The same six bytes go into the edited state of slot 0 and into inputs/state-0.bin of the run
    // folder, so the run folder agrees with the edit that the restarts had to keep.
    screen.hosting.slots[0].editedState = edited;
    ASSERT_TRUE (screen.run.currentRunFolder.getChildFile ("inputs").createDirectory().wasOk());
    ASSERT_TRUE (screen.run.currentRunFolder.getChildFile ("inputs").getChildFile ("state-0.bin").replaceWithData (
        edited.getData(), edited.getSize()));
    screen.run.currentReport = measuredReport();
    // The report is on disk before the hook runs. That gives the last expectation its meaning: the
    // file exists, can be read, and still has no "restart_checks".
    lab::writeJsonFileAtomically (screen.run.currentRunFolder.getChildFile (lab::runFiles::mobileReport),
                                  screen.run.currentReport);

    const auto printed = printedBy ([&]
    {
        lab::smoke::smokeRunCompleted (screen, "measured", resultWith (72000, false, 9));
    });
    EXPECT_EQ (session.smokeRestartStep, lab::smoke::restartRunCount);
    // The printed line itself is parsed, since the added property must not be found in the saved
    // file.
    const auto printedReport = juce::JSON::parse (juce::String (printed.first));
    EXPECT_EQ (lab::jsonString (printedReport, "restart_checks", {}), lab::smoke::restartChecksText);
    const auto saved = lab::readJsonFile (screen.run.currentRunFolder.getChildFile (lab::runFiles::mobileReport));
    EXPECT_FALSE (lab::hasJsonKey (saved, "restart_checks"));
}

// Goes through smokeBeforeCapture for two sequences on one screen. At lifecycle step 0 it demands
// a capture that is running and has no stop request; for a route change it rewrites the snapshot
// instead.
TEST (SmokeHooks, preCaptureNotificationsOfTheSequences)
{
    MobileLab screen;
    auto& session = lab::smoke::sessionOf (screen);
    screen.run.captureAudioSnapshot = object ({ { "platform", "jack" }, { "sample_rate", 48000 } });

    // The delayed setup notification must leave the capture running.
    session.smokeLifecycleStep = 0;
    screen.run.runState = MobileLab::RunState::capturing;
    EXPECT_NO_THROW (lab::smoke::smokeBeforeCapture (screen));
    // Each of the two conditions is broken alone. Here the state is still capturing and only the
    // stop request is set; below, the request is withdrawn and only the state is wrong.
    screen.run.stopRequested = true;
    EXPECT_THROW (lab::smoke::smokeBeforeCapture (screen), std::runtime_error);
    screen.run.stopRequested = false;
    screen.run.runState = MobileLab::RunState::idle;
    EXPECT_THROW (lab::smoke::smokeBeforeCapture (screen), std::runtime_error);

    // A route change first makes the snapshot taken before capture differ.
    session.smokeLifecycleStep = -1;
    session.smokeStartupSession = session.smokeRouteChange = true;
    lab::smoke::smokeBeforeCapture (screen);
    EXPECT_EQ (lab::jsonString (screen.run.captureAudioSnapshot, "platform", {}), lab::smoke::syntheticPriorRoute);
    // "platform" is still the first property, so its value was replaced in place and not removed
    // and appended behind "sample_rate".
    EXPECT_EQ (screen.run.captureAudioSnapshot.getDynamicObject()->getProperties().getName (0).toString(), "platform");
    screen.run.runState = MobileLab::RunState::idle;
}

TEST (SmokeHooks, liveControlsThatCannotPlayEndTheCheckOnEveryPath)
{
    // The controls instance open already, taken over from the warm set, or loaded anew: live
    // playing cannot start while the app is in the background, and each path ends the check.
    for (const auto* path : { "open", "warm", "loaded" })
    {
        SCOPED_TRACE (path);
        MobileLab screen;
        lab::smoke::sessionOf (screen).smokeQuitAfterRun = true;
        // With the app in the background, live playing is refused with the message expected below.
        // All three paths have to reach that same refusal.
        screen.run.appActive = false;
        // The target is read from the active slot so that the prepared instance matches what the
        // slot asks for. With any other target it would not stand for the slot's own plug-in.
        const auto target = screen.slotTarget (screen.hosting.activeSlot);
        if (juce::String (path) == "open")
        {
            // An open controls instance is described by three fields together: the processor, its
            // slot and its target. All three are set, as the restart setup test also expects of
            // the real code.
            screen.hosting.controlsInstance = std::make_unique<lab::test::StubProcessor>();
            screen.hosting.controlsInstanceSlot = screen.hosting.activeSlot;
            screen.hosting.controlsInstanceTarget = target;
        }
        else if (juce::String (path) == "warm")
        {
            // processors and targets run in parallel: the entry at an index in one belongs to the
            // same index in the other, so both have to grow together.
            screen.run.retainedInstances.processors.push_back (std::make_unique<lab::test::StubProcessor>());
            screen.run.retainedInstances.targets.add (target);
        }
        // The capture stays open across the message pumping as well, because a path may end the
        // check from a later message and not inside openSlotControls.
        CaptureStdout();
        CaptureStderr();
        screen.openSlotControls (false);
        lab::test::pumpMessagesUntil ([&] { return screen.run.runState == MobileLab::RunState::idle; }, 20000);
        const auto out = GetCapturedStdout();
        EXPECT_EQ (GetCapturedStderr(), "Return to the app before playing the plug-in\n");
        EXPECT_EQ (out, "");
        // The refusal must leave nothing playing, whichever way the instance was obtained.
        EXPECT_FALSE (screen.live.livePlayback.isActive());
    }
}

// A start can be refused at two points. From runSmokeMode the refusal is printed and the screen
// stays idle; from startTestFromControls, which a completion hook uses for the next run, it comes
// out as an exception carrying the status text.
TEST (SmokeDispatcher, aTestThatDoesNotStartEndsTheCheckWithItsStatus)
{
    MobileLab screen;
    screen.run.appActive = false;
    auto printed = printedBy ([&] { lab::smoke::runSmokeMode (screen, "compare"); });
    EXPECT_EQ (printed.first, "");
    EXPECT_EQ (printed.second, "Return to the app before starting a test\n");
    EXPECT_EQ (screen.run.runState, MobileLab::RunState::idle);

    // A sequence's next run started from the completion hook fails the same way.
    screen.run.appActive = true;
    screen.run.runState = MobileLab::RunState::saving;
    // The label is set by hand to the text expected in the exception, which shows that the message
    // is taken from the status label.
    screen.controls.statusLabel.setText ("Saving evidence...", juce::dontSendNotification);
    try
    {
        lab::smoke::startTestFromControls (screen);
        FAIL() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "Saving evidence...");
    }
    screen.run.runState = MobileLab::RunState::idle;
}

TEST (SmokeDeadline, aCheckThatHasNotEndedFailsOnceTheRunClockReachesItsDeadline)
{
    MobileLab screen;
    auto& session = lab::smoke::sessionOf (screen);
    double now = 1000.0;
    // The clock is replaced by a variable, so time moves only when the test says so. The lambda
    // holds a reference to now, which must outlive each reading of the clock.
    screen.run.runClock = [&] { return now; };
    EXPECT_EQ (session.smokeDeadlineMs, 10.0 * 60.0 * 1000.0);
    // Set before the deadline is built. The clock reads 1000 at that moment, so the check may last
    // until 1000 + 5000 = 6000.
    session.smokeDeadlineMs = 5000.0;
    lab::smoke::SelfCheckDeadline deadline (screen, "analysis");

    now = 5999.0;
    // check() is called directly, so the result does not depend on when the timer would fire. At
    // 5999 one unit is left: nothing is printed and the timer keeps running.
    auto printed = printedBy ([&] { deadline.check(); });
    EXPECT_EQ (printed.second, "");
    EXPECT_TRUE (deadline.isTimerRunning());

    // The limit is inclusive: reaching exactly 6000 already counts as timed out. The failure names
    // the mode given to the constructor, and the timer is stopped.
    now = 6000.0;
    printed = printedBy ([&] { deadline.check(); });
    EXPECT_EQ (printed.first, "");
    EXPECT_EQ (printed.second, "Self-check timed out: analysis\n");
    EXPECT_FALSE (deadline.isTimerRunning());

    // It fails once.
    now = 7000.0;
    printed = printedBy ([&] { deadline.check(); });
    EXPECT_EQ (printed.second, "");
}

TEST (SmokeDeadline, aCheckThatAlreadyAskedToQuitDoesNotTimeOutWhenItsDeadlinePasses)
{
    // Asking to quit cannot be taken back in a process: the case runs in a process of its own.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The threadsafe style starts the test program anew for the child, and the screen is built
    // inside the statement, so the quit request stays in that child. Its exit code is 0 only if
    // check() printed nothing and stopped the timer. std::_Exit ends the child without running
    // destructors; the line on standard error tells what happened when the code is 1.
    EXPECT_EXIT (
        {
            MobileLab screen;
            double now = 1000.0;
            screen.run.runClock = [&] { return now; };
            lab::smoke::sessionOf (screen).smokeDeadlineMs = 5000.0;
            lab::smoke::SelfCheckDeadline deadline (screen, "analysis");
            // The check ended and asked the program to quit; the deadline's timer fires before it does.
            juce::MessageManager::getInstance()->stopDispatchLoop();
            now = 6000.0;
            const auto printed = printedBy ([&] { deadline.check(); });
            const bool stopped = ! deadline.isTimerRunning();
            std::cerr << "printed [" << printed.first << "] [" << printed.second << "], timer " << (stopped ? "stopped" : "running")
                      << std::endl;
            std::_Exit (printed.first.empty() && printed.second.empty() && stopped ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");
}

// Runs modes through the dispatcher and then moves the clock to the limit. A mode name that is not
// known gets a deadline too, and the message repeats the name as it was given.
TEST (SmokeDeadline, everyModeStartsItsDeadline)
{
    struct Case
    {
        const char* text;
        const char* timedOut;
    };
    // Modes that end at once here (the screen is in the background) still arm their deadline.
    const Case cases[] = {
        { "failure", "Self-check timed out: failure" },
        { "no-such-check", "Self-check timed out: no-such-check" },
        { "", "Self-check timed out: plain" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        MobileLab screen;
        double now = 0.0;
        screen.run.runClock = [&] { return now; };
        screen.run.appActive = false;
        // What the mode prints while it ends at once is swallowed here, so that the later capture
        // holds the timeout message alone.
        printedBy ([&] { lab::smoke::runSmokeMode (screen, c.text); });
        ASSERT_NE (screen.selfCheck, nullptr);
        auto& session = *screen.selfCheck;
        ASSERT_NE (session.smokeDeadline, nullptr);
        // The session stores the deadline under a more general type, so a cast is needed to call
        // check().
        auto* deadline = dynamic_cast<lab::smoke::SelfCheckDeadline*> (session.smokeDeadline.get());
        ASSERT_NE (deadline, nullptr);
        // The clock stood at 0 when the mode started, so the deadline lies exactly at
        // smokeDeadlineMs.
        now = session.smokeDeadlineMs;
        const auto printed = printedBy ([&] { deadline->check(); });
        EXPECT_EQ (printed.second, std::string (c.timedOut) + "\n");
    }
}

TEST (SmokeSetup, theTargetOverrideIsTrimmedAndHostedEvenWhenNotListed)
{
    MobileLab screen;
    // Box ids are list positions plus one, because a JUCE ComboBox uses 0 for "nothing selected".
    // A target missing from the list gives -1 + 1 = 0, which the next line rejects.
    const auto listedId = screen.hosting.targetBoxIds.indexOf ("builtin:gain") + 1;
    ASSERT_GT (listedId, 0);

    ::setenv ("ZOLV_SMOKE_TARGET", "  builtin:gain \t", 1);
    // The spaces and the tab around the value have to go before the lookup, or the listed target
    // would not be found.
    lab::smoke::applyTargetOverride (screen);
    EXPECT_EQ (screen.slotTarget (screen.hosting.activeSlot), "builtin:gain");
    EXPECT_EQ (screen.controls.targetBox.getSelectedId(), listedId);

    ::setenv ("ZOLV_SMOKE_TARGET", "/no/such/Plugin.vst3", 1);
    lab::smoke::applyTargetOverride (screen);
    EXPECT_EQ (screen.slotTarget (screen.hosting.activeSlot), "/no/such/Plugin.vst3");
    // A path that is not listed still becomes the slot's target, but the box has no entry for it
    // and so shows no selection.
    EXPECT_EQ (screen.controls.targetBox.getSelectedId(), 0);

    ::setenv ("ZOLV_SMOKE_TARGET", "   ", 1);
    lab::smoke::applyTargetOverride (screen);
    // A value of blanks only is no override: the target from the step before stays.
    EXPECT_EQ (screen.slotTarget (screen.hosting.activeSlot), "/no/such/Plugin.vst3");
    ::unsetenv ("ZOLV_SMOKE_TARGET");
}

TEST (SmokeSetup, eachModeSetsItsStateAndControlsBeforeItsRun)
{
    using lab::smoke::Mode;
    // One row per mode with the state expected after prepareModeRun. In the two step fields, -1
    // means that the sequence is off and 0 that it stands before its first run.
    struct Case
    {
        Mode mode;
        int executionId;
        int sourceId;  // 0: the start-up choice
        bool startupSession, routeChange;
        int lifecycleStep, restartStep;
    };
    const Case cases[] = {
        { Mode::plain, 1, 0, false, false, -1, -1 },
        { Mode::compare, 3, 0, false, false, -1, -1 },
        { Mode::live, 2, 0, false, false, -1, -1 },
        { Mode::interruption, 2, 0, true, false, -1, -1 },
        { Mode::routeChange, 2, 0, true, true, -1, -1 },
        { Mode::failure, 1, lab::sourceChoice::importedAudio, false, false, -1, -1 },
        { Mode::lifecycle, 1, 0, false, false, 0, -1 },
        { Mode::restart, 1, 0, false, false, -1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (lab::smoke::modeText (c.mode).toStdString());
        // A new screen for each mode, so that flags and box choices set for one mode cannot make
        // the next row pass.
        MobileLab screen;
        auto& session = lab::smoke::sessionOf (screen);
        // Read before prepareModeRun, since most rows expect this choice to be left alone; only
        // the failure mode switches to imported audio.
        const auto startupSource = screen.controls.sourceBox.getSelectedId();
        lab::smoke::prepareModeRun (screen, c.mode);
        EXPECT_TRUE (session.smokeQuitAfterRun);
        EXPECT_EQ (screen.controls.executionBox.getSelectedId(), c.executionId);
        EXPECT_EQ (screen.controls.sourceBox.getSelectedId(), c.sourceId != 0 ? c.sourceId : startupSource);
        EXPECT_EQ (screen.controls.durationSlider.getValue(), 1.0);
        EXPECT_EQ (screen.controls.tailSlider.getValue(), 0.5);
        EXPECT_EQ (session.smokeStartupSession, c.startupSession);
        EXPECT_EQ (session.smokeRouteChange, c.routeChange);
        EXPECT_EQ (session.smokeLifecycleStep, c.lifecycleStep);
        EXPECT_EQ (session.smokeRestartStep, c.restartStep);
        EXPECT_FALSE (session.smokeAnalysisChecks);
        if (c.mode == Mode::restart)
        {
            // The controls instance whose edit the four runs must keep.
            ASSERT_NE (screen.hosting.controlsInstance, nullptr);
            EXPECT_EQ (screen.hosting.controlsInstanceSlot, screen.hosting.activeSlot);
            EXPECT_EQ (screen.hosting.controlsInstanceTarget, screen.slotTarget (screen.hosting.activeSlot));
            // The first parameter is edited to 0.37, a value that can be recognised after the
            // restarts. The other modes must not open a controls instance.
            EXPECT_FLOAT_EQ (screen.hosting.controlsInstance->getParameters()[0]->getValue(), 0.37f);
        }
        else
        {
            EXPECT_EQ (screen.hosting.controlsInstance, nullptr);
        }
    }
}

// The steps are prepared one after another on the same screen, so settings carry over. Each
// expectation looks at what its own step is responsible for: run 1 only sets boxes, run 2 also
// opens a controls instance, and later runs change execution, instance count and target.
TEST (SmokeSetup, lifecycleRunsChangeTheSetupJustBeforeTheyStart)
{
    MobileLab screen;
    lab::smoke::prepareLifecycleRun (screen, 1);
    EXPECT_EQ (screen.controls.lifecycleBox.getSelectedId(), 1);
    EXPECT_EQ (screen.controls.executionBox.getSelectedId(), 2);
    EXPECT_EQ (screen.hosting.controlsInstance, nullptr);

    lab::smoke::prepareLifecycleRun (screen, 2);
    EXPECT_EQ (screen.controls.lifecycleBox.getSelectedId(), 2);
    EXPECT_EQ (screen.controls.executionBox.getSelectedId(), 1);
    ASSERT_NE (screen.hosting.controlsInstance, nullptr);
    EXPECT_EQ (screen.hosting.controlsInstanceTarget, screen.slotTarget (screen.hosting.activeSlot));
    // The instance opened for run 2 is dropped before the later steps are prepared.
    screen.hosting.controlsInstance.reset();

    lab::smoke::prepareLifecycleRun (screen, 4);
    EXPECT_EQ (screen.controls.executionBox.getSelectedId(), 3);
    lab::smoke::prepareLifecycleRun (screen, 5);
    EXPECT_EQ (screen.controls.instanceCountBox.getSelectedId(), 2);
    lab::smoke::prepareLifecycleRun (screen, 6);
    EXPECT_EQ (screen.controls.targetBox.getSelectedId(), 2);

    // Run 7 edits the first retained warm instance; without one the check cannot go on.
    EXPECT_THROW (lab::smoke::prepareLifecycleRun (screen, 7), std::runtime_error);
    // A real gain processor stands in as the first retained instance, because run 7 needs a
    // parameter to edit. Only the processor list is filled; the edit goes to index 0 and sets the
    // value to 0.42.
    screen.run.retainedInstances.processors.push_back (
        lab::createProcessorForTarget ("builtin:gain", screen.hosting.pluginFormatManager, 48000.0, 256));
    lab::smoke::prepareLifecycleRun (screen, 7);
    EXPECT_EQ (screen.controls.lifecycleBox.getSelectedId(), 1);
    EXPECT_FLOAT_EQ (screen.run.retainedInstances.processors[0]->getParameters()[0]->getValue(), 0.42f);
}

//==============================================================================
struct Swatch : juce::Component
{
    // One opaque colour over the whole area, so any pixel of the saved picture shows whether the
    // component was painted.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::orange); }
};

TEST (SmokePreview, aPreviewReplacesTheFileWithTheComponentsPicture)
{
    Swatch swatch;
    swatch.setSize (30, 20);
    const auto file = lab::test::makeTempFolder ("previews").getChildFile ("swatch.png");
    // The file starts with 200000 zero bytes, far more than a PNG of a plain 30 by 20 picture
    // takes. If the new data were written over the old without shortening the file, the size would
    // stay at 200000 and the check below would fail.
    juce::MemoryBlock longer (200000, true);
    ASSERT_TRUE (file.replaceWithData (longer.getData(), longer.getSize()));

    lab::smoke::savePreview (swatch, file, "Cannot write swatch preview");
    EXPECT_LT (file.getSize(), 200000);
    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 30);
    EXPECT_EQ (image.getHeight(), 20);
    EXPECT_EQ (image.getPixelAt (15, 10), juce::Colours::orange);

    try
    {
        // The path given is an existing folder, so no file can be written there. The caller's text
        // must come back unchanged as the exception message.
        lab::smoke::savePreview (swatch, file.getParentDirectory(), "Cannot write swatch preview");
        FAIL() << "wrote into a folder";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "Cannot write swatch preview");
    }
}

// checkFolder also creates the folder, as isDirectory is true right after the call, and places it
// directly under the storage root used for tests.
TEST (SmokePreview, checkFoldersLiveUnderTheStorageRoot)
{
    const auto folder = lab::smoke::checkFolder ("oscillogram-checks");
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder, lab::test::testStorageFolder().getChildFile ("oscillogram-checks"));
}
} // namespace
