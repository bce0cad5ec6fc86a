// The start of a test: refusals, the run folder with its retained inputs and manifest.json, the
// run's trace, and the hand-over of the first pass to pass setup.
#include "ui/MobileLab.h"

#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "runcontrol/RunInputs.h"
#include "runcontrol/SavedTests.h"

namespace
{
// A configuration read back from replay.json carries the lifecycle of the pass it came from;
// the manifests of a new run never hold it.
void dropInstanceLifecycle (juce::var& configuration)
{
    // A var that holds no object gives null here and stays as it is. Copies of a juce::var share
    // one DynamicObject, so the removal shows through each var that refers to the same object.
    if (auto* object = configuration.getDynamicObject())
        object->removeProperty ("instance_lifecycle");
}
} // namespace

void MobileLab::installRunHandlers()
{
    controls.runButton.onClick = [this] { runTestClicked(); };
    controls.stopButton.onClick = [this] { stopClicked(); };
}

void MobileLab::startWorkerThread (std::function<void()> body)
{
    // Assigning to a std::thread that is still joinable terminates the program, so the previous
    // worker is joined first. This blocks the message thread until that worker's body returns; a
    // body that waits for the message thread would deadlock here.
    joinWorkerThread();
    run.workerThread = std::thread (std::move (body));
}

void MobileLab::joinWorkerThread()
{
    // A thread that was not started, or was already joined, is not joinable, and join() would
    // throw on it. The check makes repeated calls harmless.
    if (run.workerThread.joinable())
        run.workerThread.join();
}

void MobileLab::runTestClicked()
{
    try
    {
        startTest (buildRunConfiguration(), false);
    }
    catch (const std::exception& e)
    {
        setStatus (e.what());
        evidence.evidenceText.setText ("Cannot start test: " + juce::String (e.what()), true);
    }
}

void MobileLab::stopClicked()
{
    // One button serves two activities. Live playing is tested first; startTest() ends it before a
    // run begins, so otherwise the press is meant for the run.
    if (live.livePlayback.isActive())
        stopLivePlugin();
    else
        requestStop ("Stopped by the user", false);
}

juce::StringArray MobileLab::instanceTargets (const juce::var& configuration) const
{
    return lab::instanceTargetsOf (configuration);
}

juce::String MobileLab::targetsLabel (const juce::var& configuration) const
{
    return lab::targetsLabelOf (configuration, [this] (const juce::String& identifier)
                                { return targetDisplayName (identifier); });
}

void MobileLab::startTest (const juce::var& configuration, bool replay)
{
    // Also covers awaitingPermission, so a second press while the microphone question is open
    // starts nothing.
    if (run.runState != RunState::idle)
        return;
    if (! run.appActive)
    {
        setStatus ("Return to the app before starting a test");
        return;
    }
    const auto sourceKind = lab::jsonString (lab::jsonProperty (configuration, "source", {}), "kind", {});
    // Microphone input arrives in real time, which an offline run cannot wait for. Mode "compare"
    // passes this check because its first pass is live.
    if (sourceKind == "live_audio" && lab::jsonString (configuration, "mode", {}) == "offline")
    {
        setStatus ("Choose live recording or comparison for microphone input");
        return;
    }
    // Placed after the refusals, so a refused start leaves live playing untouched.
    stopLivePlugin();

    if (sourceKind == "live_audio" && ! juce::RuntimePermissions::isGranted (juce::RuntimePermissions::recordAudio))
    {
        run.runState = RunState::awaitingPermission;
        updateControlStates();
        // Identifies this request: if the counter goes from 4 to 5, only an answer carrying 5 is
        // accepted. State and counter are set before the request, so even an immediate answer
        // finds them in place.
        const auto generation = ++run.runGeneration;
        // The answer may come after this component is deleted; the SafePointer is then null and
        // the answer is dropped.
        juce::Component::SafePointer<MobileLab> safeScreen (this);
        juce::RuntimePermissions::request (juce::RuntimePermissions::recordAudio,
                                           [safeScreen, configuration, replay, generation] (bool granted)
                                           {
                                               if (auto* screen = safeScreen.getComponent())
                                                   screen->microphonePermissionAnswered (granted, configuration,
                                                                                         replay, generation);
                                           });
        return;
    }
    runSetupAndFreezeInputs (configuration, replay);
}

void MobileLab::microphonePermissionAnswered (bool granted, const juce::var& configuration, bool replay,
                                              juce::int64 generation)
{
    // Drops an answer that belongs to an older request, that no longer finds the run waiting, or
    // that comes while the app is inactive.
    if (generation != run.runGeneration || run.runState != RunState::awaitingPermission || ! run.appActive)
        return;
    run.runState = RunState::idle;
    if (granted)
    {
        runSetupAndFreezeInputs (configuration, replay);
        return;
    }
    setStatus ("Microphone access is required for live input. Enable it in Settings.");
    updateControlStates();
}

void MobileLab::runSetupAndFreezeInputs (juce::var configuration, bool replay)
{
    // A failure from here on must never write into the test shown before.
    run.currentRunFolder = juce::File();
    try
    {
        // Repeated from startTest() because the permission answer can arrive much later, when live
        // playing may have begun again.
        stopLivePlugin();
        stopAuditionPlayback();
        joinWorkerThread();
        hosting.pluginWindow.reset();

        run.runState = RunState::preparing;
        run.loadingControls = false;
        run.replayRun = replay;
        updateControlStates();
        setStatus ("Preparing test and retaining inputs...");
        setEvidenceText ("Preparing a new test...", false);

        const auto targets = instanceTargets (configuration);
        const bool warm = lab::jsonString (configuration, "start_mode", "cold") == "warm";

        if (hosting.controlsInstance != nullptr)
        {
            bool keep = false;
            if (! replay)
            {
                // The edited state goes back into its slot before the instance can be dropped. The
                // index is clamped, so -1 would become slot 0. A replay skips this, since it takes
                // its inputs from the recorded configuration.
                auto& slot = hosting.slots[(size_t) juce::jlimit (0, lab::slotCount - 1, hosting.controlsInstanceSlot)];
                slot.captureState (*hosting.controlsInstance);
                slot.stateTarget = hosting.controlsInstanceTarget;
                const bool retainedReusable = run.retainedInstances.targets == targets
                                              && ! run.retainedInstances.processors.empty();
                // The open instance survives only for a warm start in which it can serve as the
                // first instance. With targets A, B and an instance of A from slot 0, it is kept;
                // from slot 1 it is dropped. Retained instances with the same target list take
                // precedence over it.
                keep = warm && hosting.controlsInstanceSlot == 0 && ! targets.isEmpty()
                       && hosting.controlsInstanceTarget == targets[0] && ! retainedReusable;
            }
            if (! keep)
                dropControlsInstance();
        }
        // Has to precede the release below, which a cold start performs: the states are read while
        // the instances still exist.
        if (! replay && ! run.retainedInstances.processors.empty())
            captureRetainedStates();
        if (! warm)
            releaseRetainedInstances();

        run.passFolder = juce::File();
        run.requestedMode = lab::jsonString (configuration, "mode", "offline");
        run.stopRequested = false;
        run.inconclusive = false;
        run.captureStarted = false;
        run.stopReason.clear();
        run.onlineResult = juce::var();
        run.onlineAnalysis = juce::var();
        run.systemEvents.clear();
        clearEvidenceView ("Preparing a new test...");
        setStatus ("Preparing test and retaining inputs...");

        // Two starts can share a time and a label, and createDirectory() also reports success for
        // an existing folder, so a fresh UUID goes into the name as well.
        const auto runFolder = lab::storageRoot().getChildFile ("runs").getChildFile (
            lab::runFolderName (juce::Time::getCurrentTime(), targetsLabel (configuration), juce::Uuid().toString()));
        run.currentRunFolder = runFolder;
        lab::require (runFolder.createDirectory().wasOk(), "Cannot create run folder");

        // With telemetry off the trace stays null, and the scope and pass setup below receive that
        // null. A configuration without the setting counts as enabled.
        run.trace.reset();
        if (lab::jsonBool (lab::jsonProperty (configuration, "telemetry", {}), "enabled", true))
        {
            run.trace = std::make_shared<lab::telemetry::TestTrace>();
            run.trace->start();
        }
        lab::telemetry::TaskScope scope (run.trace, "run_setup_and_freeze_inputs");

        const auto inputs = runFolder.getChildFile ("inputs");
        lab::require (inputs.createDirectory().wasOk(), "Cannot retain inputs");
        dropInstanceLifecycle (configuration);
        // A replay passes no slots, because those on screen need not match the recorded test.
        lab::retainRunInputs (configuration, inputs, replay ? nullptr : &hosting.slots);

        // Copied and written before the mode is changed below, so the manifest of a comparison
        // still says "compare" and not "live".
        run.runConfiguration = lab::copyJsonDocument (configuration);
        lab::writeJsonFileAtomically (runFolder.getChildFile (lab::runFiles::manifest), run.runConfiguration);

        auto firstPassFolder = runFolder;
        // A comparison starts with its live pass in the subfolder "online"; a run in another mode
        // uses the run folder itself as its pass folder.
        if (run.requestedMode == "compare")
        {
            lab::setJsonProperty (configuration, "mode", "live");
            firstPassFolder = runFolder.getChildFile ("online");
        }
        else
        {
            lab::setJsonProperty (configuration, "mode", run.requestedMode);
        }
        passDeviceSetup (configuration, firstPassFolder, run.trace, replay);
    }
    catch (const std::exception& e)
    {
        failRun (e.what());
    }
}
