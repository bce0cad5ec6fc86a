/*
 * Builds the JSON records and status texts of a run from values handed in, writing no files
 * itself. Live state is read in two places: the platform snapshot and, for the device record, the
 * audio device. The report builder is the centre: it takes its verdict from the status function,
 * which ranks failures above an early stop. The completion text is then meant to read that
 * finished report, because it looks at the stored status and at the saved sample rates.
 */
#include "runcontrol/RunDocuments.h"

#include "model/Json.h"
#include "platform/MobilePlatform.h"
#include "runcontrol/AudioSession.h"
#include "runcontrol/DeviceContext.h"
#include "runcontrol/SavedRunReaders.h"

#include <cmath>

namespace lab
{
namespace
{
juce::var newObject()
{
    return juce::var (new juce::DynamicObject());
}

// Gives one decimal, so 110250 frames at 44100 Hz read "2.5". The cast keeps the division from
// losing its fraction, and the rate must not be zero.
juce::String seconds (juce::int64 frames, double sampleRate)
{
    return juce::String ((double) frames / sampleRate, 1);
}
} // namespace

juce::var makeDeviceRecord (const juce::var& runManifest, juce::AudioIODevice* device)
{
    auto record = mobilePlatform::platformInfo();
    setJsonProperty (record, "requested_sample_rate", jsonProperty (runManifest, "sample_rate", {}));
    setJsonProperty (record, "requested_block_size", jsonProperty (runManifest, "block_size", {}));
    // Without a device these keys are left out rather than written as null, so a reader can tell
    // "no device" from a device that reported zero latency.
    if (device != nullptr)
    {
        setJsonProperty (record, "device_name", device->getName());
        setJsonProperty (record, "actual_sample_rate", device->getCurrentSampleRate());
        setJsonProperty (record, "actual_buffer_size", device->getCurrentBufferSizeSamples());
        setJsonProperty (record, "input_latency_samples", device->getInputLatencyInSamples());
        setJsonProperty (record, "output_latency_samples", device->getOutputLatencyInSamples());
    }
    return record;
}

juce::var makeInstanceLifecycle (const juce::String& startMode, bool reused, const juce::Array<juce::var>& instanceIds,
                                 bool replay)
{
    auto lifecycle = newObject();
    setJsonProperty (lifecycle, "start_mode", startMode);
    setJsonProperty (lifecycle, "reused", reused);
    setJsonProperty (lifecycle, "instance_ids", instanceIds);
    // False in one case alone: instances reused outside a replay, which carry on with the state
    // they already hold. Fresh instances and replays both count as restored.
    setJsonProperty (lifecycle, "state_restored", ! reused || replay);
    return lifecycle;
}

bool captureFitsBudget (double duration, double tail, double sampleRate)
{
    // The tail counts as much as the duration: 600 s plus 10 s at 48000 Hz is 29,280,000 frames
    // and fits, while the same test at 96000 Hz needs 58,560,000 and does not. A NaN product is
    // refused.
    const double frames = (duration + tail) * sampleRate;
    return ! std::isnan (frames) && frames <= 32000000.0;
}

// Both times use the rate the pass really runs at, not the requested one: at 44100 Hz, 110250 of
// 396900 frames read "2.5 / 9.0 s".
juce::String progressText (bool devicePass, juce::int64 framesDone, juce::int64 totalFrames, double sampleRate,
                           bool compareRun, double requestedRate)
{
    auto text = juce::String (devicePass ? "Recording " : "Rendering ") + seconds (framesDone, sampleRate) + " / "
                + seconds (totalFrames, sampleRate) + " s";
    if (compareRun)
        text << (devicePass ? " / online pass" : " / offline pass");
    if (devicePass)
    {
        // The rate note belongs to device passes, and appears when the device runs at another rate
        // than the one requested. The actual rate comes first, then the requested one.
        const auto rates = detectSampleRateMismatch (requestedRate, sampleRate);
        if (rates.mismatch)
            text << " (" << roundedRate (rates.actualRate) << " Hz / req " << roundedRate (rates.requestedRate) << " Hz)";
    }
    return text;
}

juce::String capturingEvidenceText (bool devicePass, bool compareRun)
{
    const juce::String verb (devicePass ? "Recording " : "Rendering ");
    if (! compareRun)
        return verb + "a new test...";
    return verb + (devicePass ? "the online pass" : "the offline pass") + " of a new test...";
}

juce::var makeSystemEvent (const juce::String& observedAt, const juce::String& message, bool configurationChange,
                           bool configurationDiffers, bool affectsCapture)
{
    auto event = newObject();
    setJsonProperty (event, "observed_at", observedAt);
    setJsonProperty (event, "message", message);
    // Other events lack both keys instead of carrying false, so the presence of
    // "audio_configuration_changed" marks the kind of event and its value tells whether the
    // configuration really differs.
    if (configurationChange)
    {
        setJsonProperty (event, "audio_configuration_changed", configurationDiffers);
        setJsonProperty (event, "affects_capture", affectsCapture);
    }
    return event;
}

// The order decides mixed cases: a stopped run whose null test is "invalid" is "inconclusive", and
// a numerical failure in either pass outranks both. A void online analysis or comparison yields an
// empty status and matches nothing, so single-pass runs can use the same chain.
juce::String reportStatus (const juce::var& analysis, const juce::var& onlineAnalysis, const juce::var& comparison,
                           bool inconclusive, bool stopped)
{
    const auto analysisStatus = jsonString (analysis, "status", "measured");
    if (analysisStatus == "numerical_failure" || jsonString (onlineAnalysis, "status", {}) == "numerical_failure")
        return "numerical_failure";
    if (jsonString (comparison, "status", {}) == "invalid" || inconclusive)
        return "inconclusive";
    if (stopped)
        return "stopped";
    return analysisStatus;
}

// The flags are tested before the stored status, so a stopped run keeps its "Stopped" text
// whatever its report's status says.
juce::String completionStatusText (const juce::var& report, bool inconclusive, bool stopped)
{
    if (inconclusive)
        return "Inconclusive / partial evidence retained";
    if (stopped)
        return "Stopped / evidence retained";
    // A verdict that is not a measurement (numerical failure, invalid capture or null test) never
    // reads as complete.
    if (jsonString (report, "status", "measured") != "measured")
        return "Inconclusive / partial evidence retained";
    // A measured test whose rates differ is still complete, but its line names the rates instead
    // of the plain success text.
    const auto rates = savedRateContext (report);
    if (rates.mismatch)
        return rateFallbackText (rates, "Complete at", {});
    return "Complete / evidence saved on this device";
}

juce::var makeTestReport (const TestReportParts& parts)
{
    auto report = newObject();
    setJsonProperty (report, "schema_version", 1);
    setJsonProperty (report, "platform", mobilePlatform::platformLabel());
    setJsonProperty (report, "created_at", parts.createdAt);
    setJsonProperty (report, "mode", parts.mode);
    setJsonProperty (report, "status", reportStatus (parts.analysis, parts.onlineAnalysis, parts.comparison,
                                                     parts.inconclusive, parts.stopped));
    setJsonProperty (report, "stop_reason", parts.stopReason);
    setJsonProperty (report, "system_events", parts.systemEvents);
    setJsonProperty (report, "manifest", parts.manifest);
    setJsonProperty (report, "result", parts.result);
    setJsonProperty (report, "analysis", parts.analysis);
    // In a compare run a void online result or analysis falls back to the main one, so a run
    // holding a single pass shows it under both keys. "comparison" is present but null when no
    // null test was made. Other modes have none of these three keys.
    if (parts.mode == "compare")
    {
        setJsonProperty (report, "online", parts.onlineResult.isVoid() ? parts.result : parts.onlineResult);
        setJsonProperty (report, "online_analysis", parts.onlineAnalysis.isVoid() ? parts.analysis : parts.onlineAnalysis);
        setJsonProperty (report, "comparison", parts.comparison.isVoid() ? juce::var() : parts.comparison);
    }
    // This call is handed the report as built so far, so the manifest and the results have to be
    // set before it. The name it returns also starts "test_name", as in "<plug-in> / offline /
    // <created at>".
    const auto pluginName = savedTestPluginName (report, parts.fallbackPluginName);
    setJsonProperty (report, "plugin_name", pluginName);
    setJsonProperty (report, "test_name", pluginName + " / " + parts.mode + " / " + parts.createdAt);
    setJsonProperty (report, "interpretation",
                     "Measured evidence for the recorded conditions; no universal pass verdict. Master capture is "
                     "before hardware delivery. Random/free-running targets can differ between passes. Spectrogram, "
                     "stereo field and mid/side graphs are available in the app and retained SVG reports.");
    return report;
}

juce::var makeFailureDocument (const juce::String& message, bool inconclusive, const juce::Array<juce::var>& systemEvents)
{
    auto failure = newObject();
    setJsonProperty (failure, "error", message);
    setJsonProperty (failure, "status", inconclusive ? "inconclusive" : "harness_error");
    setJsonProperty (failure, "system_events", systemEvents);
    return failure;
}
} // namespace lab
