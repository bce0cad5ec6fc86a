// The end of passes and runs: the hand-over from capture to the save worker, pass completion
// (the offline pass of a compare run, or the test report) and run failure.
#include "ui/MobileLab.h"

#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "runcontrol/RunDocuments.h"
#include "runcontrol/RunInputs.h"

namespace
{
// A configuration without a start_mode counts as cold.
bool startsWarm (const juce::var& configuration)
{
    return lab::jsonString (configuration, "start_mode", "cold") == "warm";
}
} // namespace

// Ends the capture and hands its results to the save worker. The order matters: the callback is
// removed before the engine is read, the device is questioned before it closes, and the instances
// give their states before the worker starts.
void MobileLab::stopDeviceAndScheduleSave()
{
    const lab::telemetry::TaskScope scope (run.trace, "stop_device_and_schedule_save");
    run.runState = RunState::saving;
    updateControlStates();
    setStatus ("Writing audio and analysing captured samples...");

    if (run.engine->live)
        audioDevice.deviceManager.removeAudioCallback (run.engine.get());
    // The previous worker has to be through before the next one starts: assigning over a
    // std::thread that is still joinable ends the process.
    joinWorkerThread();

    // A juce::var holding an object shares it when copied, so without a real copy device_xruns
    // would also appear in the setup snapshot.
    auto deviceRecord = lab::copyJsonDocument (run.setupAudioSnapshot);
    if (auto* device = audioDevice.deviceManager.getCurrentAudioDevice())
    {
        // JUCE returns -1 when a device cannot count its xruns. That is stored as an empty value,
        // so it is not mistaken for a count of 0.
        const auto xruns = device->getXRunCount();
        lab::setJsonProperty (deviceRecord, "device_xruns", xruns < 0 ? juce::var() : juce::var (xruns));
    }
    audioDevice.deviceManager.closeAudioDevice();

    // The published count is 64-bit and the request takes an int: 3000000000 frames would become
    // 2147483647 instead of wrapping to a negative number.
    const auto frames = (int) std::min<juce::int64> (run.engine->publishedFrames.load(),
                                                     std::numeric_limits<int>::max());
    // With frames captured, the instances give their results whether warm or cold. With 0 frames a
    // cold pass only releases them, and a warm pass leaves them in the engine for completePass to
    // deal with.
    const bool warm = startsWarm (run.engine->config);
    try
    {
        // Hosted instances give their states and are released here, on the message thread.
        if (frames > 0)
            run.engine->captureInstanceResults (warm);
        else if (! warm)
            run.engine->releaseInstances();
    }
    catch (const std::exception& e)
    {
        failRun (e.what());
        return;
    }

    lab::SaveRequest request;
    // The request shares ownership of the engine, so the worker can go on using it even if
    // run.engine is reset.
    request.engine = run.engine;
    request.passFolder = run.passFolder;
    request.runFolder = run.currentRunFolder;
    request.deviceRecord = deviceRecord;
    request.compareRun = run.requestedMode == "compare";
    request.generation = run.runGeneration;
    request.taskId = run.trace != nullptr ? run.trace->taskQueued ("save_and_analysis_worker") : 0;
    request.frames = frames;
    request.keepInstances = warm;

    juce::Component::SafePointer<MobileLab> safeScreen (this);
    startWorkerThread ([safeScreen, request] { lab::saveAndAnalysisWorker<MobileLab> (safeScreen, request); });
}

void MobileLab::completePass (juce::var result, juce::var analysis, juce::var comparison, const juce::String& error)
{
    joinWorkerThread();
    // Read now, because the engine is gone by the time the compare branch asks.
    const bool devicePassEnded = run.engine != nullptr && run.engine->live;

    // Only a warm pass that ended without error, was conclusive and still holds its instances
    // passes them on. The set retained before is released first, then processors, targets and ids
    // are replaced together so they describe the same instances.
    if (run.engine != nullptr && startsWarm (run.engine->config) && error.isEmpty() && ! run.inconclusive
        && ! run.engine->instances.empty() && ! run.engine->instancesReleased)
    {
        try
        {
            releaseRetainedInstances();
            run.retainedInstances.processors = run.engine->retainProcessors();
            run.retainedInstances.targets = instanceTargets (run.passConfiguration);
            run.retainedInstances.instanceIds = run.passInstanceIds;
        }
        catch (const std::exception& e)
        {
            run.engine.reset();
            run.trace.reset();
            failRun (e.what());
            return;
        }
    }
    run.engine.reset();
    // The trace goes before the failRun calls below. Without it failRun starts no export worker
    // and reports to the runFailed hook directly.
    run.trace.reset();

    if (error.isNotEmpty())
    {
        failRun (error);
        return;
    }

    // First half of a compare run: the live pass is kept and an offline pass is set up from its
    // replay file, with no report yet. When that pass completes, devicePassEnded is false and the
    // report below joins both halves. A stopped run skips the offline pass and is reported at
    // once.
    if (run.requestedMode == "compare" && devicePassEnded && ! run.stopRequested)
    {
        run.onlineResult = result;
        run.onlineAnalysis = analysis;
        try
        {
            auto replay = lab::readJsonFile (run.passFolder.getChildFile (lab::runFiles::replay));
            lab::setJsonProperty (replay, "mode", "offline");
            passDeviceSetup (replay, run.currentRunFolder.getChildFile ("offline"), nullptr, true);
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
        parts.mode = run.requestedMode;
        parts.stopReason = run.stopReason;
        parts.fallbackPluginName = targetsLabel (run.runConfiguration);
        parts.systemEvents = run.systemEvents;
        parts.manifest = run.runConfiguration;
        parts.result = result;
        parts.analysis = analysis;
        parts.onlineResult = run.onlineResult;
        parts.onlineAnalysis = run.onlineAnalysis;
        parts.comparison = comparison;
        parts.inconclusive = run.inconclusive;
        parts.stopped = run.stopRequested;
        report = lab::makeTestReport (parts);
        // Written before the state turns idle and the lists are refreshed, so a failed write ends
        // as a failed run and not as a finished test without its report.
        lab::writeJsonFileAtomically (run.currentRunFolder.getChildFile (lab::runFiles::mobileReport), report);
    }
    catch (const std::exception& e)
    {
        failRun (e.what());
        return;
    }
    run.runState = RunState::idle;

    run.currentReport = report;
    refreshSavedTests();
    refreshRecycleBin();
    showReport (report, true);
    updateControlStates();
    setStatus (lab::completionStatusText (report, run.inconclusive, run.stopRequested));
    try
    {
        // Called last, with the report saved and on show. An exception from the hook still turns
        // the run into a failure, and the failure file then lies beside the report.
        if (selfCheckHooks.runCompleted != nullptr)
            selfCheckHooks.runCompleted (*this, lab::jsonString (report, "status", {}), result);
    }
    catch (const std::exception& e)
    {
        failRun (e.what());
    }
}

// Clean-up shared by failures at different stages, so each part of the run may or may not exist
// yet. It ends idle, or in saving while a worker exports the trace; harnessFailureFinished then
// completes it.
void MobileLab::failRun (const juce::String& message)
{
    stopLivePlugin();
    // Read before the flag is cleared below. A failure while loading controls writes nothing to
    // the run folder, since currentRunFolder can still name an earlier test.
    const bool controlsFailure = run.loadingControls;
    // Raising the number makes outcomes of earlier work stale: one that carries 7 is dropped once
    // the counter is at 8.
    const auto generation = ++run.runGeneration;

    if (run.engine != nullptr)
    {
        // Both flags are raised before the join, which would otherwise wait for a thread that was
        // never told to end.
        run.engine->stopRequested.store (true);
        run.engine->finished.store (true);
        audioDevice.deviceManager.removeAudioCallback (run.engine.get());
    }
    joinWorkerThread();
    audioDevice.deviceManager.closeAudioDevice();

    // Taken out of run so that it survives the clean-up and can be handed to the export worker.
    auto failedTrace = std::move (run.trace);
    run.trace.reset();
    try
    {
        // Each release has its own try, so an exception in one does not skip the other. Such
        // errors are dropped to keep the original message as the one reported.
        lab::releaseAndDeleteProcessors (run.passInstances);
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
    run.engine.reset();

    run.runState = RunState::idle;
    run.loadingControls = false;
    setStatus (message);
    setEvidenceText (message + "\n\nAny completed audio and state files remain in device storage.", false);

    const bool runFolderExists = ! controlsFailure && run.currentRunFolder != juce::File()
        && run.currentRunFolder.isDirectory();
    if (runFolderExists)
    {
        try
        {
            lab::writeJsonFileAtomically (run.currentRunFolder.getChildFile (lab::runFiles::failure),
                                          lab::makeFailureDocument (message, run.inconclusive, run.systemEvents));
        }
        catch (const std::exception&)
        {
        }
        // Nothing ran: the folder is no saved test, and the source is still where it came from.
        if (! run.captureStarted)
            lab::removeRetainedSource (run.currentRunFolder.getChildFile ("inputs"));
    }
    updateControlStates();

    if (failedTrace != nullptr && runFolderExists)
    {
        // The screen turns busy again for the export. The return below skips the runFailed hook,
        // which harnessFailureFinished calls instead, so it is not called twice for one failure.
        run.runState = RunState::saving;
        updateControlStates();
        // The trace belongs with its pass, but a run can fail before the pass folder exists; the
        // run folder then takes it.
        const auto folder = run.passFolder != juce::File() && run.passFolder.isDirectory() ? run.passFolder
            : run.currentRunFolder;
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
    if (outcome.generation != run.runGeneration)
        return;
    joinWorkerThread();
    run.runState = RunState::idle;
    updateControlStates();
    // After a good export the status keeps the message failRun set; otherwise both errors are
    // shown together.
    if (outcome.exportError.isNotEmpty())
        setStatus (outcome.failure + " / trace export: " + outcome.exportError);
    if (selfCheckHooks.runFailed != nullptr)
        selfCheckHooks.runFailed (*this, outcome.failure);
}
