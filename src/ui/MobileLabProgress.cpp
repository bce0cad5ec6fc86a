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
constexpr double loadingTimeoutMs = 45000.0;
constexpr double callbackStallMs = 8000.0;
// A device restarted off the message thread leaves the live processor waiting unprepared.
constexpr double livePreparationBoundMs = 1000.0;
} // namespace

void MobileLab::timerCallback()
{
    const lab::telemetry::TaskScope scope (trace, "controller_timer");
    if (pendingQuit != nullptr && runState == RunState::idle)
    {
        const auto quit = std::move (pendingQuit);
        pendingQuit = nullptr;
        quit();
        return;
    }
    const auto now = runClock();
    if (livePlayback.isActive())
    {
        auto* device = deviceManager.getCurrentAudioDevice();
        if (device == nullptr || ! device->isOpen() || ! device->isPlaying())
        {
            stopLivePlugin();
            setStatus ("Audio output stopped / start live playing again");
        }
        else if (livePlayback.preparationOverdue (now, livePreparationBoundMs))
        {
            stopLivePlugin();
            setStatus ("The plug-in could not be prepared for live playing.");
        }
    }
    updateAuditionCursor();

    if (runState == RunState::preparing)
    {
        if (now - phaseStartMs > loadingTimeoutMs)
        {
            ++runGeneration;
            failRun ("Plug-in loading timed out.");
        }
        return;
    }
    if (runState != RunState::capturing || engine == nullptr)
        return;

    const auto frames = engine->publishedFrames.load();
    if (frames != lastProgressFrames)
    {
        lastProgressFrames = frames;
        lastProgressMs = now;
    }
    if (engine->live && now - lastProgressMs > callbackStallMs)
    {
        engine->status.store (lab::Engine::deviceFailed);
        engine->finished.store (true);
        stopRequested = true;
        inconclusive = true;
        stopReason = "Audio callbacks stopped arriving";
    }
    if (engine->status.load() != lab::Engine::ok)
    {
        stopRequested = true;
        inconclusive = true;
        if (stopReason.isEmpty())
            stopReason = "Audio callback or telemetry failure";
    }

    const auto requestedRate = lab::jsonNumber (runConfiguration, "sample_rate", engine->sampleRate);
    setStatus (lab::progressText (engine->live, engine->publishedFrames.load(), engine->totalFrames, engine->sampleRate,
                                  requestedMode == "compare", requestedRate));

    if (engine->live && engine->stopRequested.load())
        engine->finished.store (true);
    if (engine->finished.load())
        stopDeviceAndScheduleSave();
}

void MobileLab::quitWhenTestEnded (std::function<void()> quit)
{
    const bool stoppable = runState == RunState::preparing || runState == RunState::capturing;
    const bool ending = stoppable || runState == RunState::saving || runState == RunState::exporting;
    if (! ending || pendingQuit != nullptr)
    {
        pendingQuit = nullptr;
        quit();
        return;
    }
    pendingQuit = std::move (quit);
    if (stoppable)
        requestStop ("Stopped by the user", false);
}

void MobileLab::requestStop (const juce::String& reason, bool fromSystem)
{
    const lab::telemetry::TaskScope scope (trace, "stop_requested");
    if (runState != RunState::preparing && runState != RunState::capturing && runState != RunState::saving)
        return;

    stopRequested = true;
    stopReason = reason;
    if (fromSystem)
        inconclusive = true;
    if (engine != nullptr)
        engine->stopRequested.store (true);

    if (runState != RunState::preparing)
    {
        setStatus (reason + " / retaining evidence...");
        return;
    }

    ++runGeneration;
    try
    {
        lab::releaseAndDeleteProcessors (passInstances);
    }
    catch (const std::exception&)
    {
    }
    deviceManager.closeAudioDevice();

    if (loadingControls || engine == nullptr)
    {
        loadingControls = false;
        runState = RunState::idle;
        updateControlStates();
        setStatus (reason);
        return;
    }

    // The test stopped before any audio was processed.
    try
    {
        const auto sampleRate = engine->sampleRate;
        const auto stub = lab::stubPassResult (engine->live, sampleRate, engine->blockSize);
        const juce::AudioBuffer<float> empty (2, 0);
        const auto analysis = lab::mobile_analysis::summarizeCapture (empty, sampleRate);
        lab::writeJsonFileAtomically (passFolder.getChildFile (lab::runFiles::replay), passConfiguration);
        lab::writeJsonFileAtomically (passFolder.getChildFile (lab::runFiles::result), stub);
        lab::writeJsonFileAtomically (passFolder.getChildFile (lab::runFiles::analysis), analysis);
        runState = RunState::saving;
        updateControlStates();

        juce::Component::SafePointer<MobileLab> safeScreen (this);
        startWorkerThread ([safeScreen, generation = runGeneration, passEngine = engine, stub, analysis]
                           { lab::stoppedPassWorker<MobileLab> (safeScreen, generation, passEngine, stub, analysis); });
    }
    catch (const std::exception& e)
    {
        failRun (e.what());
    }
}

void MobileLab::handleSystemNotification (const lab::mobilePlatform::Event& event)
{
    const lab::telemetry::TaskScope scope (trace, "system_notification");
    if (livePlayback.isActive())
    {
        if (event.audioConfigurationChanged
            && lab::mobilePlatform::sameAudioConfiguration (liveAudioConfiguration, lab::mobilePlatform::platformInfo()))
            return;
        stopLivePlugin();
        setStatus (event.message + " / live plug-in stopped");
    }
    if (runState == RunState::idle)
        return;

    if (runState == RunState::awaitingPermission && event.message == "App moved to the background")
    {
        ++runGeneration;
        runState = RunState::idle;
        updateControlStates();
        setStatus ("Test cancelled while requesting microphone access");
        return;
    }

    bool differs = false, affects = false;
    if (event.audioConfigurationChanged)
    {
        differs = ! lab::mobilePlatform::sameAudioConfiguration (lab::mobilePlatform::platformInfo(), captureAudioSnapshot);
        affects = engine != nullptr && differs && engine->live;
    }
    systemEvents.add (lab::makeSystemEvent (juce::Time::getCurrentTime().toISO8601 (true), event.message,
                                            event.audioConfigurationChanged, differs, affects));
    if (event.audioConfigurationChanged && ! affects)
        return;

    if (runState == RunState::capturing)
    {
        requestStop (event.message, true);
    }
    else if (runState == RunState::saving)
    {
        stopRequested = true;
        inconclusive = true;
        stopReason = event.message;
    }
    else if (runState == RunState::preparing && (loadingControls || event.message == "App moved to the background"))
    {
        requestStop (event.message, true);
    }
}
