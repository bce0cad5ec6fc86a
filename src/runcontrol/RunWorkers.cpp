/*
 * Does the work of a pass away from the audio callback: rendering offline, saving and analysing
 * what was captured, and exporting the trace after a failure. An offline pass is rendered until
 * the engine reports that it has finished, then saved, summarised and drawn. In a compare run the
 * online pass has to be on disk first, because the offline pass is tested against that recording.
 * Failures come back as an engine status or as text in the returned outcome, so callers must look
 * at those.
 */
#include "runcontrol/RunWorkers.h"

#include "analysis/AnalysisSvg.h"
#include "analysis/CaptureSummary.h"
#include "analysis/FloatWav.h"
#include "analysis/NullResidual.h"
#include "audiofiles/AudioFormats.h"
#include "model/Json.h"
#include "model/MidiTimeline.h"
#include "model/RunFolderFiles.h"
#include "runcontrol/DeviceContext.h"

#include <cmath>

namespace lab
{
namespace
{
// Bounds the memory taken to load the recording: 32,000,000 stereo float frames are 256,000,000
// bytes. It also keeps the frame count within an int.
constexpr juce::int64 maxOnlineCaptureFrames = 32000000;

// The null test's record when the online recording cannot be compared: the run still completes,
// and the report is judged inconclusive by its "invalid" status.
juce::var unavailableComparison (const juce::String& reason)
{
    juce::var comparison (new juce::DynamicObject());
    setJsonProperty (comparison, "schema_version", 1);
    setJsonProperty (comparison, "method", "samplewise-online-minus-offline-v1");
    setJsonProperty (comparison, "status", "invalid");
    setJsonProperty (comparison, "exact_match", false);
    setJsonProperty (comparison, "reason", reason);
    return comparison;
}

// Reads the online pass's recording into the buffer; returns why it cannot be compared, or empty.
juce::String readOnlineCapture (const juce::File& runFolder, double sampleRate, juce::AudioBuffer<float>& online)
{
    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    const auto recording = runFolder.getChildFile ("online").getChildFile (runFiles::output);
    const auto reader = createRegularFileReader (formats, recording);
    // These checks come before the buffer is sized, so an unreadable, non-stereo or overlong file
    // costs no large allocation.
    if (reader == nullptr || reader->numChannels != 2 || reader->lengthInSamples > maxOnlineCaptureFrames)
        return "Cannot load bounded online capture for comparison";
    // Written as a negated "less than" so that a NaN rate is refused too. 44100.05 against 44100
    // passes, 48000 does not.
    if (! (std::abs (reader->sampleRate - sampleRate) < 0.1))
        return "Comparison sample rates differ";
    const auto frames = (int) reader->lengthInSamples;
    online.setSize (2, frames);
    if (! reader->read (&online, 0, frames, 0, true, true))
        return "Cannot read online capture";
    return {};
}

// The null test of the offline pass against the online pass's recording; writes null.wav,
// null-analysis.svg (both only with a residual) and comparison.json into the run folder.
juce::var compareWithOnlinePass (const juce::File& runFolder, const juce::AudioBuffer<float>& offline, double sampleRate)
{
    juce::AudioBuffer<float> online;
    const auto unavailable = readOnlineCapture (runFolder, sampleRate, online);
    // The record is written even when nothing can be compared, so the run folder still states the
    // reason.
    if (unavailable.isNotEmpty())
    {
        const auto comparison = unavailableComparison (unavailable);
        writeJsonFileAtomically (runFolder.getChildFile (runFiles::comparison), comparison);
        return comparison;
    }

    juce::AudioBuffer<float> residual;
    // The online buffer goes first, matching the online-minus-offline method. A record can come
    // back with no residual samples, and then neither the WAV nor the graph is written.
    auto comparison = nullResidual (online, offline, sampleRate, residual);
    if (residual.getNumSamples() > 0)
    {
        writeFloatWav (runFolder.getChildFile (runFiles::nullResidual), residual, residual.getNumSamples(), sampleRate);
        const auto timeline = midi::readTimeline (runFolder.getChildFile ("online").getChildFile (runFiles::midiTimeline));
        mobile_analysis::writeAnalysisSvg (runFolder.getChildFile (runFiles::nullAnalysisSvg), residual, sampleRate, &timeline,
                                           nullptr);
    }
    writeJsonFileAtomically (runFolder.getChildFile (runFiles::comparison), comparison);
    return comparison;
}

// Adds the device record, the timing reference, the instance lifecycle and the device xruns.
void completeResult (juce::var& result, const SaveRequest& request)
{
    setJsonProperty (result, "device_context", request.deviceRecord);
    // Runs after "device_context" is set, so the result passed in already carries the device
    // record.
    setJsonProperty (result, "timing_reference", deviceContext (result, request.deviceRecord));
    setJsonProperty (result, "instance_lifecycle", jsonProperty (request.engine->config, "instance_lifecycle", {}));
    // A missing or malformed timing entry is replaced by an empty object, so the xrun count has
    // somewhere to go. A record without xruns gives null here, not zero.
    auto timing = jsonProperty (result, "timing", {});
    if (! isJsonObject (timing))
        timing = juce::var (new juce::DynamicObject());
    setJsonProperty (timing, "device_xruns", jsonProperty (request.deviceRecord, "device_xruns", {}));
    setJsonProperty (result, "timing", timing);
}
} // namespace

// Runs on its own thread and drives the engine with no input or output channels, block by block.
// Setting "finished" is left to the engine, and this loop has no other normal exit.
void offlineRenderWorker (std::shared_ptr<Engine> engine, std::uint64_t taskId)
{
    mobilePlatform::lowerThreadPriority();
    telemetry::TaskScope scope (engine->trace, taskId, "offline_render_worker");
    try
    {
        juce::ScopedNoDenormals noDenormals;
        while (! engine->finished.load())
        {
            const auto remaining = engine->totalFrames - engine->position;
            // The last block may be short: 1000 frames in blocks of 512 give 512 and then 488. The
            // lower clamp keeps the count from going negative once the position has reached or
            // passed the end.
            const auto n = (int) std::max<juce::int64> (0, std::min<juce::int64> (remaining, engine->blockSize));
            engine->process (nullptr, 0, nullptr, 0, n);
        }
    }
    catch (...)
    {
        // The status is stored before the flag, so a thread that sees "finished" also sees the
        // failure. Catching everything matters because an exception leaving a thread function
        // would end the process.
        engine->status.store (Engine::renderFailed);
        engine->finished.store (true);
    }
}

// Steps run from the most basic evidence to the most derived, each written as soon as it exists.
// If one throws, the outcome keeps the parts already made together with the error text.
PassOutcome saveAndAnalysePass (const SaveRequest& request)
{
    auto& engine = *request.engine;
    PassOutcome outcome;
    {
        telemetry::TaskScope scope (engine.trace, request.taskId, "save_and_analysis_worker");
        try
        {
            const auto resultFile = request.passFolder.getChildFile (runFiles::result);
            // With no frames there is no audio or state to save, so a stub result stands in and
            // the engine's configuration is written for replay.
            if (request.frames < 1)
            {
                outcome.result = stubPassResult (engine.live, engine.sampleRate, engine.blockSize);
                writeJsonFileAtomically (request.passFolder.getChildFile (runFiles::replay), engine.config);
            }
            else
            {
                outcome.result = saveAudioAndState (engine, request.keepInstances);
                // Written once here and again after the device details are added, so a failure in
                // between still leaves the saved result on disk.
                writeJsonFileAtomically (resultFile, outcome.result);
            }
            completeResult (outcome.result, request);
            writeJsonFileAtomically (resultFile, outcome.result);

            // The requested count is limited to what the buffer holds: 48000 requested from a
            // buffer of 44100 gives 44100.
            const auto frames = std::max (0, std::min (request.frames, engine.masterCapture.getNumSamples()));
            juce::AudioBuffer<float> empty (2, 0);
            const bool hasCapture = frames > 0 && engine.masterCapture.getNumChannels() >= 2;
            // This buffer refers to the engine's master capture without copying it. The master
            // must not be resized or released while the analysis and the null test below still use
            // it; the empty buffer has to outlive it for the same reason.
            juce::AudioBuffer<float> capture = hasCapture
                ? juce::AudioBuffer<float> (engine.masterCapture.getArrayOfWritePointers(), 2, frames)
                : juce::AudioBuffer<float> (empty.getArrayOfWritePointers(), 2, 0);
            // An empty capture is summarised too, so the analysis file exists even when there is
            // nothing to draw.
            outcome.analysis = mobile_analysis::summarizeCapture (capture, engine.sampleRate);
            writeJsonFileAtomically (request.passFolder.getChildFile (runFiles::analysis), outcome.analysis);
            if (hasCapture)
                mobile_analysis::writeAnalysisSvg (request.passFolder.getChildFile (runFiles::analysisSvg), capture,
                                                   engine.sampleRate, nullptr, &outcome.analysis);

            // Releases the dry and source audio, which the steps below do not use, before the null
            // test loads a second recording and makes a residual. This lowers the peak memory.
            if (engine.dryCapture.getNumSamples() > 0)
                engine.dryCapture.setSize (0, 0);
            if (engine.sourceAudio.getNumSamples() > 0)
                engine.sourceAudio.setSize (0, 0);

            // Only the offline pass of a compare run that was not stopped is tested, since a
            // stopped render may cover just part of the online recording.
            if (request.compareRun && ! engine.live && ! engine.stopRequested.load())
                outcome.comparison = compareWithOnlinePass (request.runFolder, capture, engine.sampleRate);
        }
        catch (const std::exception& e)
        {
            outcome.error = e.what();
        }
    }
    // Placed after the catch so that it runs for failed passes as well, and after the inner block
    // so that the task scope has already ended.
    writePassResult (engine, outcome.result, outcome.error);
    return outcome;
}

FailureExportOutcome exportFailureTrace (telemetry::TestTrace& trace, juce::int64 generation,
                                         const juce::File& folder, const juce::String& failure)
{
    FailureExportOutcome outcome;
    outcome.generation = generation;
    outcome.failure = failure;
    // The marker is recorded before the export so that the exported trace can contain it.
    trace.instant ("harness_failure");
    try
    {
        trace.exportFiles (folder);
    }
    catch (const std::exception& e)
    {
        // An export error is kept apart from the original failure, so it cannot hide why the run
        // failed. The generation is returned unchanged, letting the caller match this outcome to
        // its request.
        outcome.exportError = e.what();
    }
    return outcome;
}
} // namespace lab
