// What can end a pass early or change its verdict: the 10 ms timer (progress, the loading
// time-out, the audio-callback watchdog and the hand-over to saving; the live-playing watchdogs),
// stops and platform notifications.
#include "ui/MobileLab.h"

#include "analysis/CaptureSummary.h"
#include "model/Json.h"
#include "model/RunConfiguration.h"
#include "model/RunFolderFiles.h"
#include "runcontrol/AudioSession.h"
#include "runcontrol/PassEvidence.h"
#include "runcontrol/RunDocuments.h"

namespace
{
// Bounds the preparing phase of a pass as a whole: the start time is not renewed for each
// instance.
constexpr double loadingTimeoutMs = 45000.0;
// Applies to live capture, measured from the last change in the published frame count.
constexpr double callbackStallMs = 8000.0;
// A device restarted off the message thread leaves the live processor waiting unprepared.
constexpr double livePreparationBoundMs = 1000.0;
} // namespace

void MobileLab::timerCallback()
{
    const lab::telemetry::TaskScope scope (run.trace, "controller_timer");
    // A quit held back by a running test is carried out here once the run is idle. The function is
    // moved out and cleared before the call, so it cannot run twice.
    if (run.pendingQuit != nullptr && run.runState == RunState::idle)
    {
        const auto quit = std::move (run.pendingQuit);
        run.pendingQuit = nullptr;
        quit();
        return;
    }
    const auto now = run.runClock();
    if (live.livePlayback.isActive())
    {
        auto* device = audioDevice.deviceManager.getCurrentAudioDevice();
        if (device == nullptr || ! device->isOpen() || ! device->isPlaying())
        {
            // stopLivePlugin writes its own status line, so the reason must be set after it.
            stopLivePlugin();
            setStatus ("Audio output stopped / start live playing again");
        }
        else if (live.livePlayback.preparationOverdue (now, livePreparationBoundMs))
        {
            stopLivePlugin();
            setStatus ("The plug-in could not be prepared for live playing.");
        }
    }
    updateAuditionCursor();

    if (run.runState == RunState::preparing)
    {
        if (now - run.phaseStartMs > loadingTimeoutMs)
        {
            // Raised before failing, so an instance that still arrives is discarded by
            // testInstanceDelivered.
            ++run.runGeneration;
            failRun ("Plug-in loading timed out.");
        }
        return;
    }
    if (run.runState != RunState::capturing || run.engine == nullptr)
        return;

    const auto frames = run.engine->publishedFrames.load();
    if (frames != run.lastProgressFrames)
    {
        run.lastProgressFrames = frames;
        run.lastProgressMs = now;
    }
    // If the count last changed at 12000 ms, a tick at 20000 ms still passes and one at 20001 ms
    // trips the watchdog.
    if (run.engine->live && now - run.lastProgressMs > callbackStallMs)
    {
        // With callbacks gone, the engine may never finish by itself. Setting finished here lets
        // this same tick reach the hand-over to saving below.
        run.engine->status.store (lab::Engine::deviceFailed);
        run.engine->finished.store (true);
        run.stopRequested = true;
        run.inconclusive = true;
        run.stopReason = "Audio callbacks stopped arriving";
    }
    if (run.engine->status.load() != lab::Engine::ok)
    {
        run.stopRequested = true;
        run.inconclusive = true;
        // A more specific reason, such as the stall above or a system event, is kept.
        if (run.stopReason.isEmpty())
            run.stopReason = "Audio callback or telemetry failure";
    }

    // Read from the run's configuration, because the pass's copy has been overwritten with the
    // device's real rate.
    const auto requestedRate = lab::jsonNumber (run.runConfiguration, "sample_rate", run.engine->sampleRate);
    setStatus (lab::progressText (run.engine->live, run.engine->publishedFrames.load(), run.engine->totalFrames,
                                  run.engine->sampleRate,
                                  run.requestedMode == "compare", requestedRate));

    // A stop request ends a live pass on the next tick. An offline pass is handed over once its
    // engine is marked finished.
    if (run.engine->live && run.engine->stopRequested.load())
        run.engine->finished.store (true);
    if (run.engine->finished.load())
        stopDeviceAndScheduleSave();
}

void MobileLab::quitWhenTestEnded (std::function<void()> quit)
{
    const bool stoppable = run.runState == RunState::preparing || run.runState == RunState::capturing;
    const bool ending = stoppable || run.runState == RunState::saving || run.runState == RunState::exporting;
    // With no test to wait for, or when a quit is already waiting, the application quits at once.
    // A second request therefore does not wait for saving.
    if (! ending || run.pendingQuit != nullptr)
    {
        run.pendingQuit = nullptr;
        quit();
        return;
    }
    // Stored before the stop is requested, so timerCallback finds it once the run becomes idle. A
    // run that is saving or exporting is simply waited for.
    run.pendingQuit = std::move (quit);
    if (stoppable)
        requestStop ("Stopped by the user", false);
}

void MobileLab::requestStop (const juce::String& reason, bool fromSystem)
{
    const lab::telemetry::TaskScope scope (run.trace, "stop_requested");
    if (run.runState != RunState::preparing && run.runState != RunState::capturing && run.runState != RunState::saving)
        return;

    run.stopRequested = true;
    run.stopReason = reason;
    // A stop by the system leaves the verdict inconclusive, while one by the user does not by
    // itself.
    if (fromSystem)
        run.inconclusive = true;
    if (run.engine != nullptr)
        run.engine->stopRequested.store (true);

    // During capture the timer sees the engine's flags and completes the stop. During saving the
    // evidence is already being handled.
    if (run.runState != RunState::preparing)
    {
        setStatus (reason + " / retaining evidence...");
        return;
    }

    // From here on, an instance still being loaded is stale when it arrives.
    ++run.runGeneration;
    try
    {
        // An exception from a plug-in's release is swallowed so that the device is still closed
        // and the stop completes.
        lab::releaseAndDeleteProcessors (run.passInstances);
    }
    catch (const std::exception&)
    {
    }
    audioDevice.deviceManager.closeAudioDevice();

    // Loading a plug-in's controls has no pass to record, so the screen returns straight to idle.
    if (run.loadingControls || run.engine == nullptr)
    {
        run.loadingControls = false;
        run.runState = RunState::idle;
        updateControlStates();
        setStatus (reason);
        return;
    }

    // The test stopped before any audio was processed.
    try
    {
        const auto sampleRate = run.engine->sampleRate;
        const auto stub = lab::stubPassResult (run.engine->live, sampleRate, run.engine->blockSize);
        // Two channels of zero samples stand for the capture, so the stopped pass still gets an
        // analysis file beside its replay and result.
        const juce::AudioBuffer<float> empty (2, 0);
        const auto analysis = lab::mobile_analysis::summarizeCapture (empty, sampleRate);
        lab::writeJsonFileAtomically (run.passFolder.getChildFile (lab::runFiles::replay), run.passConfiguration);
        lab::writeJsonFileAtomically (run.passFolder.getChildFile (lab::runFiles::result), stub);
        lab::writeJsonFileAtomically (run.passFolder.getChildFile (lab::runFiles::analysis), analysis);
        run.runState = RunState::saving;
        updateControlStates();

        juce::Component::SafePointer<MobileLab> safeScreen (this);
        // The generation is read after the increase above, so the worker carries the current
        // number. The stub and analysis are copied into it.
        startWorkerThread ([safeScreen, generation = run.runGeneration, passEngine = run.engine, stub, analysis]
                           { lab::stoppedPassWorker<MobileLab> (safeScreen, generation, passEngine, stub, analysis); });
    }
    catch (const std::exception& e)
    {
        failRun (e.what());
    }
}

void MobileLab::handleSystemNotification (const lab::mobilePlatform::Event& event)
{
    const lab::telemetry::TaskScope scope (run.trace, "system_notification");
    if (live.livePlayback.isActive())
    {
        // Systems can report a change that leaves the effective audio configuration the same, and
        // live playing then continues.
        if (event.audioConfigurationChanged
            && lab::mobilePlatform::sameAudioConfiguration (live.liveAudioConfiguration,
                                                            lab::mobilePlatform::platformInfo()))
            return;
        stopLivePlugin();
        setStatus (event.message + " / live plug-in stopped");
    }
    if (run.runState == RunState::idle)
        return;

    if (run.runState == RunState::awaitingPermission && event.message == "App moved to the background")
    {
        // Work begun under the old number, while permission was pending, becomes stale.
        ++run.runGeneration;
        run.runState = RunState::idle;
        updateControlStates();
        setStatus ("Test cancelled while requesting microphone access");
        return;
    }

    bool differs = false, affects = false;
    if (event.audioConfigurationChanged)
    {
        differs = ! lab::mobilePlatform::sameAudioConfiguration (lab::mobilePlatform::platformInfo(),
                                                                 run.captureAudioSnapshot);
        // An offline pass does not run on the device, so a changed audio configuration is recorded
        // but does not affect it.
        affects = run.engine != nullptr && differs && run.engine->live;
    }
    run.systemEvents.add (lab::makeSystemEvent (juce::Time::getCurrentTime().toISO8601 (true), event.message,
                                                event.audioConfigurationChanged, differs, affects));
    // The event is added to the record before this return, so harmless changes are listed too.
    if (event.audioConfigurationChanged && ! affects)
        return;

    if (run.runState == RunState::capturing)
    {
        requestStop (event.message, true);
    }
    else if (run.runState == RunState::saving)
    {
        // Capture is already over, so there is nothing to stop and just the verdict and its reason
        // change.
        run.stopRequested = true;
        run.inconclusive = true;
        run.stopReason = event.message;
    }
    else if (run.runState == RunState::preparing && (run.loadingControls
                                                     || event.message == "App moved to the background"))
    {
        // Other events during instance loading do not stop the pass here. For a live pass,
        // continuePass compares the audio snapshots itself and prepares again if they differ.
        requestStop (event.message, true);
    }
}
