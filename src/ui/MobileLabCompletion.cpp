// The end of passes and runs: the hand-over from capture to the save worker, pass completion
// (the offline pass of a compare run, or the test report) and run failure.
#include "ui/MobileLab.h"

#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "runcontrol/RunDocuments.h"
#include "runcontrol/RunInputs.h"

namespace
{
bool startsWarm (const juce::var& configuration)
{
    return lab::jsonString (configuration, "start_mode", "cold") == "warm";
}
} // namespace

void MobileLab::stopDeviceAndScheduleSave()
{
    const lab::telemetry::TaskScope scope (trace, "stop_device_and_schedule_save");
    runState = RunState::saving;
    updateControlStates();
    setStatus ("Writing audio and analysing captured samples...");

    if (engine->live)
        deviceManager.removeAudioCallback (engine.get());
    joinWorkerThread();

    auto deviceRecord = lab::copyJsonDocument (setupAudioSnapshot);
    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        const auto xruns = device->getXRunCount();
        lab::setJsonProperty (deviceRecord, "device_xruns", xruns < 0 ? juce::var() : juce::var (xruns));
    }
    deviceManager.closeAudioDevice();

    const auto frames = (int) std::min<juce::int64> (engine->publishedFrames.load(), std::numeric_limits<int>::max());
    const bool warm = startsWarm (engine->config);
    try
    {
        // Hosted instances give their states and are released here, on the message thread.
        if (frames > 0)
            engine->captureInstanceResults (warm);
        else if (! warm)
            engine->releaseInstances();
    }
    catch (const std::exception& e)
    {
        failRun (e.what());
        return;
    }

    lab::SaveRequest request;
    request.engine = engine;
    request.passFolder = passFolder;
    request.runFolder = currentRunFolder;
    request.deviceRecord = deviceRecord;
    request.compareRun = requestedMode == "compare";
    request.generation = runGeneration;
    request.taskId = trace != nullptr ? trace->taskQueued ("save_and_analysis_worker") : 0;
    request.frames = frames;
    request.keepInstances = warm;

    juce::Component::SafePointer<MobileLab> safeScreen (this);
    startWorkerThread ([safeScreen, request] { lab::saveAndAnalysisWorker<MobileLab> (safeScreen, request); });
}

void MobileLab::completePass (juce::var result, juce::var analysis, juce::var comparison, const juce::String& error)
{
    joinWorkerThread();
    const bool devicePassEnded = engine != nullptr && engine->live;

    if (engine != nullptr && startsWarm (engine->config) && error.isEmpty() && ! inconclusive
        && ! engine->instances.empty() && ! engine->instancesReleased)
    {
        try
        {
            releaseRetainedInstances();
            retainedInstances.processors = engine->retainProcessors();
            retainedInstances.targets = instanceTargets (passConfiguration);
            retainedInstances.instanceIds = passInstanceIds;
        }
        catch (const std::exception& e)
        {
            engine.reset();
            trace.reset();
            failRun (e.what());
            return;
        }
    }
    engine.reset();
    trace.reset();

    if (error.isNotEmpty())
    {
        failRun (error);
        return;
    }

    if (requestedMode == "compare" && devicePassEnded && ! stopRequested)
    {
        onlineResult = result;
        onlineAnalysis = analysis;
        try
        {
            auto replay = lab::readJsonFile (passFolder.getChildFile (lab::runFiles::replay));
            lab::setJsonProperty (replay, "mode", "offline");
            passDeviceSetup (replay, currentRunFolder.getChildFile ("offline"), nullptr, true);
        }
        catch (const std::exception& e)
        {
            failRun (e.what());
        }
        return;
    }

    juce::var report;
    try
    {
        lab::TestReportParts parts;
        parts.createdAt = juce::Time::getCurrentTime().toISO8601 (true);
        parts.mode = requestedMode;
        parts.stopReason = stopReason;
        parts.fallbackPluginName = targetsLabel (runConfiguration);
        parts.systemEvents = systemEvents;
        parts.manifest = runConfiguration;
        parts.result = result;
        parts.analysis = analysis;
        parts.onlineResult = onlineResult;
        parts.onlineAnalysis = onlineAnalysis;
        parts.comparison = comparison;
        parts.inconclusive = inconclusive;
        parts.stopped = stopRequested;
        report = lab::makeTestReport (parts);
        lab::writeJsonFileAtomically (currentRunFolder.getChildFile (lab::runFiles::mobileReport), report);
    }
    catch (const std::exception& e)
    {
        failRun (e.what());
        return;
    }
    runState = RunState::idle;

    currentReport = report;
    refreshSavedTests();
    refreshRecycleBin();
    showReport (report, true);
    updateControlStates();
    setStatus (lab::completionStatusText (report, inconclusive, stopRequested));
    try
    {
        if (selfCheckHooks.runCompleted != nullptr)
            selfCheckHooks.runCompleted (*this, lab::jsonString (report, "status", {}), result);
    }
    catch (const std::exception& e)
    {
        failRun (e.what());
    }
}

void MobileLab::failRun (const juce::String& message)
{
    stopLivePlugin();
    const bool controlsFailure = loadingControls;
    const auto generation = ++runGeneration;

    if (engine != nullptr)
    {
        engine->stopRequested.store (true);
        engine->finished.store (true);
        deviceManager.removeAudioCallback (engine.get());
    }
    joinWorkerThread();
    deviceManager.closeAudioDevice();

    auto failedTrace = std::move (trace);
    trace.reset();
    try
    {
        lab::releaseAndDeleteProcessors (passInstances);
    }
    catch (const std::exception&)
    {
    }
    try
    {
        releaseRetainedInstances();
    }
    catch (const std::exception&)
    {
    }
    engine.reset();

    runState = RunState::idle;
    loadingControls = false;
    setStatus (message);
    setEvidenceText (message + "\n\nAny completed audio and state files remain in device storage.", false);

    const bool runFolderExists = ! controlsFailure && currentRunFolder != juce::File() && currentRunFolder.isDirectory();
    if (runFolderExists)
    {
        try
        {
            lab::writeJsonFileAtomically (currentRunFolder.getChildFile (lab::runFiles::failure),
                                          lab::makeFailureDocument (message, inconclusive, systemEvents));
        }
        catch (const std::exception&)
        {
        }
        // Nothing ran: the folder is no saved test, and the source is still where it came from.
        if (! captureStarted)
            lab::removeRetainedSource (currentRunFolder.getChildFile ("inputs"));
    }
    updateControlStates();

    if (failedTrace != nullptr && runFolderExists)
    {
        runState = RunState::saving;
        updateControlStates();
        const auto folder = passFolder != juce::File() && passFolder.isDirectory() ? passFolder : currentRunFolder;
        juce::Component::SafePointer<MobileLab> safeScreen (this);
        startWorkerThread ([safeScreen, failedTrace, generation, folder, message]
                           { lab::harnessFailureWorker<MobileLab> (safeScreen, failedTrace, generation, folder, message); });
        return;
    }
    if (selfCheckHooks.runFailed != nullptr)
        selfCheckHooks.runFailed (*this, message);
}

void MobileLab::harnessFailureFinished (const lab::FailureExportOutcome& outcome)
{
    if (outcome.generation != runGeneration)
        return;
    joinWorkerThread();
    runState = RunState::idle;
    updateControlStates();
    if (outcome.exportError.isNotEmpty())
        setStatus (outcome.failure + " / trace export: " + outcome.exportError);
    if (selfCheckHooks.runFailed != nullptr)
        selfCheckHooks.runFailed (*this, outcome.failure);
}
