// The self-check dispatcher of the main screen and the self-check hooks that run control, live
// playing and the loading of a slot's controls call. Message thread only.
#include "ui/MobileLab.h"

#include "engine/ProcessorFactory.h"
#include "engine/SlotRules.h"
#include "model/ControlBoxIds.h"
#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "smoke/AnalysisGraphsCheck.h"
#include "smoke/MobileLabSelfChecks.h"
#include "smoke/RenderedAlignmentCheck.h"
#include "smoke/SelfCheckDeadline.h"
#include "smoke/SelfCheckSession.h"
#include "smoke/SmokeModes.h"
#include "smoke/SmokeReporting.h"
#include "smoke/SmokeRunControl.h"
#include "smoke/SmokeRunSetup.h"
#include "smoke/SmokeSequences.h"

#include <stdexcept>

namespace
{
using namespace lab::smoke;

// Sample rate and block size of the controls instances the sequences create by hand.
constexpr double controlsInstanceRate = 48000.0;
constexpr int controlsInstanceBlock = 256;

// Variable tempo map in the tempo mode box.

// The screen's hooks call this room's functions once it is linked into a program (the program
// and the tests that drive the self-checks link this room whole, so this runs before main).
const bool selfCheckHooksInstalled = []
{
    MobileLab::selfCheckHooks.runCompleted = smokeRunCompleted;
    MobileLab::selfCheckHooks.runFailed = smokeRunFailed;
    MobileLab::selfCheckHooks.beforeCapture = smokeBeforeCapture;
    MobileLab::selfCheckHooks.livePlayingStarted = smokeLivePlayingStarted;
    return true;
}();

// Copies the session's progress into plain values for completionStep. The copy does not follow
// later changes, so it is taken again after a sequence has moved on.
SmokeFlags smokeFlagsOf (const MobileLab::SelfCheckSession& session)
{
    SmokeFlags flags;
    flags.quitAfterRun = session.smokeQuitAfterRun;
    flags.analysisChecks = session.smokeAnalysisChecks;
    flags.prepareSavedActive = session.smokePrepareSavedActive;
    flags.startupSession = session.smokeStartupSession;
    flags.lifecycleStep = session.smokeLifecycleStep;
    flags.restartStep = session.smokeRestartStep;
    return flags;
}

// Creates the active slot's controls instance synchronously, without a window.
void createControlsInstance (MobileLab& screen)
{
    // The slot and target are recorded together with the instance so that the three agree.
    // Creation may give null; setFirstParameter catches that where an edit follows.
    screen.hosting.controlsInstanceSlot = screen.hosting.activeSlot;
    screen.hosting.controlsInstanceTarget = screen.slotTarget (screen.hosting.activeSlot);
    screen.hosting.controlsInstance = lab::createProcessorForTarget (screen.hosting.controlsInstanceTarget,
                                                                     screen.hosting.pluginFormatManager,
                                                                     controlsInstanceRate, controlsInstanceBlock);
}

// Sets a processor's first parameter (normalised); the sequences need a target with one.
void setFirstParameter (juce::AudioProcessor* processor, float value, const juce::String& failure)
{
    // Guards the index below: a null processor or an empty parameter list throws the caller's
    // message instead.
    lab::require (processor != nullptr && ! processor->getParameters().isEmpty(), failure);
    // setValue changes the processor without telling host listeners, unlike setValueNotifyingHost.
    processor->getParameters()[0]->setValue (value);
}

// One lifecycle step; true when it started the next run.
bool continueLifecycle (MobileLab& screen, const juce::String& status, const juce::var& result)
{
    // The session must exist; smokeRunCompleted has checked that before it comes here.
    auto& session = *screen.selfCheck;
    LifecycleFinished finished;
    finished.status = status;
    finished.result = result;
    finished.step = session.smokeLifecycleStep;
    // The ids stored after the previous step, handed over so that this run's instances can be
    // compared with them.
    finished.previousInstanceIds = session.smokeLifecycleInstanceIds;
    finished.controlsInstanceLeft = screen.hosting.controlsInstance != nullptr;
    finished.requestedMode = screen.run.requestedMode;
    finished.onlineResult = screen.run.onlineResult;
    const auto stateFile = screen.run.currentRunFolder.getChildFile ("initial-state-0.bin");
    // The state is read only if the check calls this function. The file is captured by value, so
    // it stays the file of the run that just ended.
    finished.readInitialState = [stateFile]
    {
        // The built-in processors keep their state as JSON text; a state that cannot be read
        // lost the edit as surely as one with another gain.
        try
        {
            return lab::readJsonFile (stateFile);
        }
        catch (const std::exception&)
        {
            return juce::var();
        }
    };

    const auto verdict = checkLifecycleRun (finished);
    // Throws before anything is stored, so a failed step leaves the session's ids and step number
    // as they were.
    lab::require (verdict.failure.isEmpty(), verdict.failure);
    session.smokeLifecycleInstanceIds = verdict.instanceIds;
    session.smokeLifecycleStep = verdict.nextStep;
    // Steps below lifecycleRunCount have a run to start. On reaching the count the sequence is
    // over, and the report is completed below.
    if (verdict.nextStep < lifecycleRunCount)
    {
        // The controls must be changed before the start, which takes its setup from them.
        prepareLifecycleRun (screen, verdict.nextStep);
        startTestFromControls (screen);
        return true;
    }
    lab::setJsonProperty (screen.run.currentReport, "lifecycle_checks", lifecycleChecksText);
    // Writes the report again, since the file on disk does not yet hold the added entry.
    lab::writeJsonFileAtomically (screen.run.currentRunFolder.getChildFile (lab::runFiles::mobileReport),
                                  screen.run.currentReport);
    return false;
}

// One restart step; true when it started the next run.
bool continueRestart (MobileLab& screen, const juce::String& status)
{
    auto& session = *screen.selfCheck;
    RestartFinished finished;
    finished.status = status;
    finished.step = session.smokeRestartStep;
    // Tells the check whether a controls instance still exists after the run.
    finished.controlsInstanceLeft = screen.hosting.controlsInstance != nullptr;
    finished.editedState = screen.hosting.slots[0].editedState;
    juce::MemoryBlock saved;
    // If the state file cannot be loaded, savedState keeps its initial value, so a missing file is
    // not passed on as an empty state.
    if (screen.run.currentRunFolder.getChildFile ("inputs").getChildFile ("state-0.bin").loadFileAsData (saved))
        finished.savedState = saved;

    const auto verdict = checkRestartRun (finished);
    lab::require (verdict.failure.isEmpty(), verdict.failure);
    session.smokeRestartStep = verdict.nextStep;
    if (verdict.nextStep < restartRunCount)
    {
        // Between restart runs only the execution mode is changed; the other controls stay as
        // prepareModeRun set them.
        screen.controls.executionBox.setSelectedId (verdict.nextExecutionId, juce::dontSendNotification);
        startTestFromControls (screen);
        return true;
    }
    // The report on disk stays as run control wrote it; only the printed report carries this.
    lab::setJsonProperty (screen.run.currentReport, "restart_checks", restartChecksText);
    return false;
}
} // namespace

namespace lab::smoke
{
// Creates the session on first use. The hooks test selfCheck for null instead of calling this,
// because a call would give an ordinary screen a session.
MobileLab::SelfCheckSession& sessionOf (MobileLab& screen)
{
    if (screen.selfCheck == nullptr)
        screen.selfCheck = std::make_shared<MobileLab::SelfCheckSession>();
    return *screen.selfCheck;
}

// The active slot hosts the override even when the target list does not hold it.
void applyTargetOverride (MobileLab& screen)
{
    const auto target = juce::SystemStats::getEnvironmentVariable ("ZOLV_SMOKE_TARGET", {}).trim();
    // An unset variable, or one holding only blanks, leaves the slot's current target in place.
    if (target.isEmpty())
        return;
    screen.controls.targetBox.setSelectedId (lab::boxIdForTarget (screen.hosting.targetBoxIds, target),
                                             juce::dontSendNotification);
    screen.setActiveSlotTarget (target);
}

// Turns a mode's setup into session flags and control values without starting anything; the caller
// starts the test afterwards. Flags are only switched on here, so a mode that does not use one
// leaves it as it was.
void prepareModeRun (MobileLab& screen, Mode mode)
{
    const auto setup = runSetupFor (mode);
    auto& session = sessionOf (screen);
    session.smokeQuitAfterRun = true;
    if (setup.analysisChecks)
        session.smokeAnalysisChecks = true;
    // Setting step 0 is what switches the sequence on; smokeBeforeCapture treats a negative step
    // as no sequence.
    if (setup.lifecycleSequence)
        session.smokeLifecycleStep = 0;
    if (setup.startupSession)
        session.smokeStartupSession = true;
    if (setup.routeChange)
        session.smokeRouteChange = true;
    if (setup.restartSequence)
    {
        // The edit is made on a controls instance before the first run, so that continueRestart
        // can compare the slot's edited state with the state saved in the run folder.
        session.smokeRestartStep = 0;
        createControlsInstance (screen);
        setFirstParameter (screen.hosting.controlsInstance.get(), restartEditedParameterValue,
                           "Restart smoke needs a target with at least one parameter");
    }

    if (setup.importedAudioSource)
        screen.controls.sourceBox.setSelectedId (lab::sourceChoice::importedAudio, juce::sendNotificationAsync);
    if (setup.variableTempo)
    {
        screen.controls.tempoModeBox.setSelectedId (lab::tempoModeChoice::variable, juce::sendNotificationSync);
        screen.controls.tempoMapEditor.setText (variableTempoText, false);
        // setText was told not to send a change message, so the new map takes effect through this
        // call.
        commitTempoText (screen);
    }
    screen.controls.executionBox.setSelectedId (setup.executionId, juce::dontSendNotification);
    // The slider's value changes at once; only its callbacks wait for the message loop. A start in
    // the same call therefore already reads the new duration.
    screen.controls.durationSlider.setValue (runDurationSeconds, juce::sendNotificationAsync);
    screen.controls.tailSlider.setValue (runTailSeconds, juce::sendNotificationAsync);
}

// Sets both mode boxes for the given run and then makes at most one further change, so a
// difference in the result can be traced to it.
void prepareLifecycleRun (MobileLab& screen, int runNumber)
{
    const auto run = lifecycleRun (runNumber);
    using Change = LifecycleRun::Change;
    screen.controls.lifecycleBox.setSelectedId (run.lifecycleId, juce::dontSendNotification);
    screen.controls.executionBox.setSelectedId (run.executionId, juce::dontSendNotification);
    switch (run.change)
    {
        case Change::none:
            break;
        case Change::controlsInstance:
            createControlsInstance (screen);
            break;
        case Change::twoInstances:
            screen.controls.instanceCountBox.setSelectedId (2, juce::dontSendNotification);
            break;
        case Change::secondTarget:
            screen.controls.targetBox.setSelectedId (2, juce::dontSendNotification);
            break;
        case Change::retainedParameter:
            // An empty list is passed on as null, so setFirstParameter throws its message; front()
            // on an empty vector would be undefined.
            setFirstParameter (screen.run.retainedInstances.processors.empty()
                                   ? nullptr : screen.run.retainedInstances.processors.front().get(),
                               lifecycleRetainedParameterValue,
                               "Lifecycle smoke needs a retained instance with at least one parameter");
            break;
    }
}

// Sends a mode to its check. Layout, oscillogram and saved tests report their own results and
// return early; prepareSaved ends failures through failRun; the remaining modes share the try
// block below. Modes that start a test return while it runs, and their checks go on in the hooks.
void runSmokeMode (MobileLab& screen, const juce::String& text)
{
    const auto mode = modeFromText (text);
    auto& session = sessionOf (screen);
    // Created before any branch, so each mode runs under a deadline. It carries the text as given,
    // or the mode's own text when none was given.
    session.smokeDeadline = std::make_unique<SelfCheckDeadline> (screen, text.isNotEmpty() ? text : modeText (mode));
    if (mode == Mode::layout)
    {
        smokeLayout (screen);
        return;
    }
    if (mode == Mode::oscillogram)
    {
        smokeOscillogram (screen);
        return;
    }
    if (mode == Mode::saved)
    {
        smokeSaved (screen);
        return;
    }
    if (mode == Mode::prepareSaved)
    {
        // The check has set smokeQuitAfterRun before it can fail: the failure ends the program.
        try
        {
            smokePrepareSaved (screen);
        }
        catch (const std::exception& error)
        {
            screen.failRun (error.what());
        }
        return;
    }
    try
    {
        // Comes before the branches below because playPlugin opens the active slot and must find
        // the override already applied.
        if (takesTargetOverride (mode))
            applyTargetOverride (screen);
        if (mode == Mode::analysisAlignment)
        {
            smokeAnalysisAlignment();
            reportSuccess (renderedAlignmentSuccessLine);
            return;
        }
        if (mode == Mode::playPlugin)
        {
            // The check goes on when live playing has started (smokeLivePlayingStarted).
            session.smokeLiveChecks = true;
            // Both flags are set before the controls are opened: smokeLiveChecks lets
            // smokeLivePlayingStarted go on with the check, and smokeQuitAfterRun lets a failed
            // load be reported.
            session.smokeQuitAfterRun = true;
            screen.openSlotControls (true);
            return;
        }
        if (mode == Mode::analysisSaved)
        {
            analysis::showSavedRun (screen);
            return;
        }
        // The order matters: flags and controls first, then the start, which reads the controls
        // and leads to hooks that read the flags.
        prepareModeRun (screen, mode);
        startTestFromControls (screen);
        // This request needs a test that has already been started, so it follows the start.
        if (runSetupFor (mode).stopWhileLoading)
            stopWhileLoading (screen);
    }
    catch (const std::exception& error)
    {
        reportFailure (error.what());
    }
}

// Chooses what a completed run leads to. The tests below are separate ifs and not an else chain:
// when a sequence ends, the step is worked out again and may be handled further down in the same
// call. Moving a block up or down can therefore make a step go unhandled.
void smokeRunCompleted (MobileLab& screen, const juce::String& status, const juce::var& result)
{
    if (screen.selfCheck == nullptr)
        return;
    auto step = completionStep (smokeFlagsOf (*screen.selfCheck), status);
    if (step == CompletionStep::prepareSaved)
    {
        lab::require (status == "measured", "Prepare saved test smoke did not finish its render");
        checkPrepareSavedSmoke (screen, result);
        // Returns without a report of its own: the check either has started the second run or has
        // reported success.
        return;
    }
    if (step == CompletionStep::lifecycle)
    {
        // True means the next run has started, and its completion will call this hook again.
        if (continueLifecycle (screen, status, result))
            return;
        // The flags are copied afresh because continueLifecycle has advanced the step. The last
        // argument names the step to go on from.
        step = completionStep (smokeFlagsOf (*screen.selfCheck), status, CompletionStep::startupSession);
    }
    if (step == CompletionStep::startupSession)
    {
        const auto failure = startupSessionFailure (status, result);
        lab::require (failure.isEmpty(), failure);
        reportTestRun (screen.run.currentReport);
        // Set after the report so that 0 is the value that stands, whatever the report may have
        // set.
        setReturnValue (0);
        return;
    }
    if (step == CompletionStep::restart)
    {
        if (continueRestart (screen, status))
            return;
        // The same pattern as after the lifecycle sequence: fresh flags, and the search goes on at
        // the analysis graphs.
        step = completionStep (smokeFlagsOf (*screen.selfCheck), status, CompletionStep::analysisGraphs);
    }
    if (step == CompletionStep::analysisGraphs)
    {
        analysis::checkEachLoadedRecording (screen);
        // No report here: smokeAnalysisGraphs reports after the last audition signal.
        return;
    }
    if (step == CompletionStep::reportRun)
        reportTestRun (screen.run.currentReport);
}

void smokeRunFailed (MobileLab& screen, const juce::String& message)
{
    // Without the flag a failed run is left to the screen, and the program goes on. Modes that
    // must end on failure set it before they start.
    if (screen.selfCheck != nullptr && screen.selfCheck->smokeQuitAfterRun)
        reportFailure (message);
}

void smokeBeforeCapture (MobileLab& screen)
{
    if (screen.selfCheck == nullptr)
        return;
    const auto& session = *screen.selfCheck;
    // Covers steps 0 to lifecycleRunCount - 1. A negative step means no sequence, and the count
    // itself means a finished one.
    if (session.smokeLifecycleStep >= 0 && session.smokeLifecycleStep < lifecycleRunCount)
    {
        // The audio configuration has not changed, so the notification is only recorded.
        screen.handleSystemNotification ({ delayedSetupNotification, true });
        // Both are checked because a stop may have been requested while the state still reads
        // capturing.
        lab::require (! screen.run.stopRequested && screen.run.runState == MobileLab::RunState::capturing,
                      "Unchanged setup notification stopped the first audio block");
    }
    if (session.smokeStartupSession)
    {
        // A route change has an effect only within a startup session; without it the session gets
        // an interruption instead. Either notification arrives after loading but before the first
        // captured block.
        if (session.smokeRouteChange)
        {
            // The handler's fresh snapshot then differs from the one taken just before capture.
            lab::setJsonProperty (screen.run.captureAudioSnapshot, "platform", syntheticPriorRoute);
            screen.handleSystemNotification ({ changedRouteNotification, true });
        }
        else
            screen.handleSystemNotification ({ interruptionNotification, false });
    }
}

void smokeLivePlayingStarted (MobileLab& screen)
{
    if (screen.selfCheck == nullptr || ! screen.selfCheck->smokeLiveChecks)
        return;
    // Cleared before the check begins, because smokeLiveRoute later starts live playing again and
    // comes back to this hook; a flag still set would start the check over.
    screen.selfCheck->smokeLiveChecks = false;
    // A failure ends through the delivery of the controls instance, which started live playing.
    smokeLivePlayback (screen);
}
} // namespace lab::smoke
