/*
 * Turns a saved report object into the plain text shown for it. reportText picks one of two
 * layouts by the report's mode: a comparison of two saved tests, or a test run built from header,
 * timing, capture, performance and null-test sections. The section functions read the report
 * through member, which yields void for an absent field, and formatNumber turns void into
 * "unavailable", so an incomplete report still gives a full text. Nothing is measured here:
 * figures are printed as saved, and the code decides just which of them apply and how they are
 * written.
 */
#include "runcontrol/ReportText.h"

#include "model/Json.h"
#include "model/NumberText.h"
#include "model/TempoText.h"
#include "runcontrol/DeviceContext.h"
#include "runcontrol/SavedRunReaders.h"

#include <cmath>

namespace lab
{
namespace
{
// The void fallback lets nested reads run without checks: a missing "nonfinite" object makes its
// "total" void too, which then prints as "unavailable".
juce::var member (const juce::var& object, const char* key)
{
    return jsonProperty (object, key, juce::var());
}

juce::String number (const juce::var& object, const char* key, int decimals)
{
    return formatNumber (member (object, key), decimals);
}

juce::String numberList (const juce::var& object, const char* key, int decimals)
{
    return formatNumberList (member (object, key), decimals);
}

// A null test that compared no samples (recordings of different shapes, an unusable rate, a
// residual over its memory budget) says why in its "reason"; one that compared them has none.
bool comparedNothing (const juce::var& comparison)
{
    return jsonString (comparison, "reason", {}).isNotEmpty();
}

// The residual's peak per channel in dBFS. A channel that cancelled exactly (peak difference 0)
// has no finite dB value and reads "-inf"; a missing level reads "unavailable".
juce::String residualPeakText (const juce::var& comparison)
{
    const auto* levels = member (comparison, "peak_dbfs").getArray();
    // No list at all returns the bare word, without the dBFS unit that ends the normal text.
    if (levels == nullptr)
        return "unavailable";
    const auto* peaks = member (comparison, "peak_abs_difference").getArray();
    juce::StringArray parts;
    for (int c = 0; c < levels->size(); ++c)
    {
        const auto& level = levels->getReference (c);
        // A void level alone is ambiguous, so the channel counts as silent just when its peak
        // difference is present, numeric and exactly 0. The size test covers a peak list shorter
        // than the level list. Levels [-96.5, void] with peaks [0.000015, 0] read "-96.50 / -inf
        // dBFS"; without the peaks the second channel would read "unavailable".
        const bool silent = (level.isVoid() || level.isUndefined()) && peaks != nullptr && c < peaks->size()
                            && isJsonNumber (peaks->getReference (c))
                            && static_cast<double> (peaks->getReference (c)) == 0.0;
        parts.add (silent ? juce::String ("-inf") : formatNumber (level, 2));
    }
    return parts.joinIntoString (" / ") + " dBFS";
}

// Report of a comparison of two saved tests: A is the reference, B the candidate, C the null test.
juce::String savedTestsComparisonText (const juce::var& report)
{
    const auto runs = member (report, "runs_comparison");
    const auto reference = member (runs, "reference");
    const auto candidate = member (runs, "candidate");
    const auto comparison = member (report, "comparison");

    juce::String text;
    text << jsonString (report, "status", {}).toUpperCase() << " / compare saved tests\n";
    text << "Reference (A): " << jsonString (reference, "plugin_name", "Plug-in") << " ("
         << jsonString (reference, "mode", "offline") << ")\n";
    text << "Candidate (B): " << jsonString (candidate, "plugin_name", "Plug-in") << " ("
         << jsonString (candidate, "mode", "offline") << ")\n\n";

    const auto status = jsonString (comparison, "status", {});
    text << "NULL TEST (A - B): " << status.toUpperCase() << "\n";
    // A residual is printed just for a test that did compare samples. The status values cover a
    // comparison that was refused, with a general sentence when no reason was saved; the reason
    // check covers other statuses that still compared nothing.
    if (status == "incompatible" || status == "unavailable" || comparedNothing (comparison))
    {
        text << jsonString (comparison, "reason", "Audio comparison skipped without resampling or remixing.") << "\n";
    }
    else
    {
        // Void here means that no sample differed, so it prints "none". Passed straight to
        // formatNumber it would read "unavailable", as if the value had been lost.
        const auto first = member (comparison, "first_difference_sample");
        text << "Residual peak: " << residualPeakText (comparison) << "\n";
        text << "Different samples: " << number (comparison, "different_samples", 0) << "\n";
        text << "First difference sample: " << (first.isVoid() || first.isUndefined() ? juce::String ("none") : formatNumber (first, 0))
             << "\n";
    }
    text << "No time alignment, gain matching, or resampling.\n\nMETRICS COMPARISON (B - A)\n";

    for (const auto& row : jsonArray (member (runs, "metrics_delta")))
    {
        const auto unit = jsonString (row, "unit", {});
        const auto unitSuffix = unit.isNotEmpty() ? " " + unit : juce::String();
        const auto delta = member (row, "delta");
        juce::String deltaText ("unavailable");
        // The sign comes from the unrounded value, and formatNumber supplies the minus itself, so
        // just positive deltas need a "+". With unit "ms", a delta of 0.25 reads "+0.250 ms", 0
        // reads "0.000 ms", and a missing one reads "unavailable" without a unit.
        if (! delta.isVoid() && ! delta.isUndefined())
            deltaText = (static_cast<double> (delta) > 0.0 ? "+" : "") + formatNumber (delta, 3) + unitSuffix;

        text << jsonString (row, "label", {}) << ": Ref " << number (row, "reference", 3) << " / Cand "
             << number (row, "candidate", 3) << unitSuffix << " (delta " << deltaText << ")\n";
    }
    return text;
}

// Which pass a section describes: the online pass of a compare run, its offline pass, or the one
// pass of any other test.
juce::String passLabel (const juce::String& reportMode, const juce::String& resultMode)
{
    // Outside a compare run there is a single pass, so its mode is not used in the label. Within
    // one, a result mode other than "live" counts as offline.
    if (reportMode != "compare")
        return "Test";
    return resultMode == "live" ? "Online" : "Offline";
}

juce::String runHeaderText (const juce::var& report, const juce::var& result)
{
    const auto manifest = member (report, "manifest");

    juce::String text;
    text << jsonString (report, "status", {}).toUpperCase() << " / " << jsonString (report, "mode", {}) << "\n";
    text << "Plug-in: " << savedTestPluginName (report, "Plug-in") << "\n\n";
    // The start mode is what the manifest asked for, while reuse is what the result recorded. They
    // are printed side by side because they come from separate fields and either can be absent.
    text << "Plug-in start: " << jsonString (manifest, "start_mode", "cold")
         << (jsonBool (member (result, "instance_lifecycle"), "reused", false) ? " / existing instances reused\n"
                                                                                : " / fresh instances\n");
    text << "Tempo: " << tempoDescription (member (manifest, "tempo")) << "\n";

    // Adds a line for each plug-in with this status; plug-ins with another status, or with no
    // gesture data, add nothing.
    for (const auto& plugin : jsonArray (member (result, "plugins")))
        if (jsonString (member (plugin, "parameter_gestures"), "status", {}) == "observed_anomalies")
            text << "Parameter gesture mismatch observed / see per-plugin parameter_gestures in the report JSON.\n";

    text << "Actual processing: " << number (result, "sample_rate", 0) << " Hz / " << number (result, "block_size", 0)
         << " frames\n";
    text << rateWarningText (savedRateContext (report));
    return text;
}

juce::String captureText (const juce::var& analysis)
{
    juce::String text;
    text << "Capture: " << number (analysis, "duration_seconds", 3) << " s\nPeak L / R: "
         << numberList (analysis, "peak_dbfs", 2) << " dBFS\n";
    text << "RMS L / R: " << numberList (analysis, "rms_dbfs", 2) << " dBFS\nDC L / R: " << numberList (analysis, "dc", 6)
         << "\n";
    text << "Nonfinite samples: " << number (member (analysis, "nonfinite"), "total", 0)
         << "\nStereo correlation: " << number (member (analysis, "stereo"), "correlation", 4) << "\n\n";

    // The sentence appears just for an integer count. An analysis without the count leaves it out
    // instead of printing "unavailable", while a count of 0 is still reported.
    const auto clicks = member (analysis, "click_candidate_count");
    if (clicks.isInt() || clicks.isInt64())
        text << "Transition candidates: " << formatNumber (clicks, 0)
             << " / amber waveform markers (first 32). These are suspects, not confirmed phase errors.\n\n";
    return text;
}

// Gives an empty string when the report has no comparison object, so the caller can append the
// result without asking which kind of run it was.
juce::String onlineNullTestText (const juce::var& comparison)
{
    if (! isJsonObject (comparison))
        return {};
    juce::String text;
    text << "\nNULL TEST: " << jsonString (comparison, "status", {}).toUpperCase() << "\n";
    if (comparedNothing (comparison))
        text << jsonString (comparison, "reason", {}) << "\n";
    else
        text << "Residual peak: " << residualPeakText (comparison) << "\nDifferent samples: "
             << number (comparison, "different_samples", 0) << "\n";
    text << "No time alignment, gain matching or normalisation.\n";
    return text;
}

// Report of a test run: R is the last pass's result, N its analysis, O the online pass of a
// compare run.
juce::String testRunText (const juce::var& report)
{
    const auto reportMode = jsonString (report, "mode", {});
    const bool compare = reportMode == "compare";
    const auto result = member (report, "result");
    const auto online = member (report, "online");
    const auto resultMode = jsonString (result, "mode", {});
    // In a compare run the result may still be the online pass, when no offline pass followed.
    // Then this is false and the label is "Online", so that pass is printed once; printing the
    // "online" member as well would show the online section twice.
    const bool bothPasses = compare && resultMode == "offline";
    const auto label = passLabel (reportMode, resultMode);
    // For a compare run the callback figures come from the online pass even when the result is the
    // offline one, since budget and device xruns concern live callbacks. If that pass is missing
    // they read "unavailable".
    const auto timing = member (compare ? online : result, "timing");

    juce::String text = runHeaderText (report, result);
    // The online section goes before the result's, in the order in which the passes ran; the
    // performance sections below keep the same order.
    if (bothPasses)
        text << appendTimingSection (online, "Online");
    text << appendTimingSection (result, label);

    text << captureText (member (report, "analysis"));
    text << "Processing p99 / max: " << number (timing, "p99_ms", 3) << " / " << number (timing, "max_ms", 3) << " ms\n";
    text << "Over budget: " << number (timing, "over_budget_count", 0) << " / device xruns: "
         << number (timing, "device_xruns", 0) << "\n";

    if (bothPasses)
        text << appendPerformanceSection (online, "Online");
    text << appendPerformanceSection (result, label);
    text << "Current host process only; external/OS tasks are not visible. "
            "UI fps measures display callbacks, not presented GPU frames. Evidence ZIP contains performance.json "
            "snapshots and a Perfetto/Chrome-compatible test-trace.json for each pass.\n";

    text << onlineNullTestText (member (report, "comparison"));

    const auto stopReason = jsonString (report, "stop_reason", {});
    if (stopReason.isNotEmpty())
        text << "\nStop reason: " << stopReason << "\n";

    text << "\nSilence has no finite dB value. Timing and the captured master do not certify uninterrupted speaker "
            "delivery. Evidence ZIP includes WAVs, state, events, timing, device context, JSON measurements and SVG plots.";
    return text;
}
} // namespace

// Void is the sole case that yields a word; zero is a real value and prints as a number. With
// decimals of 0 or less whole numbers are written digit by digit, otherwise the value gets a fixed
// number of decimals.
juce::String formatNumber (const juce::var& value, int decimals)
{
    if (value.isVoid() || value.isUndefined())
        return "unavailable";
    if (decimals <= 0)
    {
        // Counts and sample positions: the stream's default form would cut them to six digits.
        if (value.isInt() || value.isInt64())
            return juce::String (static_cast<juce::int64> (value));
        const double whole = value;
        // A whole number stored as a double takes the integer path too, so 1234567.0 prints as
        // "1234567". NaN and infinity are kept out first, and the 9.0e18 limit stays below the
        // largest 64-bit integer, about 9.22e18, because converting a larger double would be
        // undefined.
        if (std::isfinite (whole) && std::floor (whole) == whole && std::abs (whole) < 9.0e18)
            return juce::String (static_cast<juce::int64> (whole));
        // Reached by fractions, non-finite values and very large numbers, none of which has an
        // exact 64-bit integer form.
        return juce::String (static_cast<double> (value), decimals);
    }
    return fixedNumberText (static_cast<double> (value), decimals);
}

// A value that is no array gives an empty string, not "unavailable". Within an array each element
// is judged by itself, so [-6.02, void] with 2 decimals gives "-6.02 / unavailable".
juce::String formatNumberList (const juce::var& value, int decimals)
{
    const auto* array = value.getArray();
    if (array == nullptr)
        return {};
    juce::StringArray parts;
    for (const auto& element : *array)
        parts.add (formatNumber (element, decimals));
    return parts.joinIntoString (" / ");
}

juce::String appendTimingSection (const juce::var& passResult, const juce::String& label)
{
    // Prefers the timing reference saved with the pass. A result without one gets its reference
    // from deviceContext, built from the pass and its device context, so both cases are read
    // through the same keys below.
    auto reference = member (passResult, "timing_reference");
    if (! isJsonObject (reference))
        reference = deviceContext (passResult, member (passResult, "device_context"));

    juce::String text;
    text << "\n" << label << " sample timeline: scheduled MIDI to master output before device delivery.\n";
    text << "Processing block period: " << number (reference, "processing_block_period_ms", 3) << " ms\n";
    // The block period above applies to both kinds of pass, but the device lines do not: any mode
    // other than "live" stops here, so an offline render does not list device values as
    // "unavailable".
    if (jsonString (passResult, "mode", {}) != "live")
        return text << "Offline render: device playback latency does not apply.\n";

    const auto deviceStatus = jsonString (member (passResult, "device_context"), "saved_device_status", {});
    if (deviceStatus.isNotEmpty())
        text << deviceStatus << "\n";

    // Requested, backend and observed sizes are printed separately because a device need not run
    // with the buffer that was asked for. The minimum and maximum show whether the callback size
    // varied during the pass.
    text << "Requested / backend buffer: " << number (reference, "requested_block_size_samples", 0) << " / "
         << number (reference, "backend_buffer_size_samples", 0) << " frames\n";
    text << "Observed callback frames min / max: " << number (reference, "observed_callback_frames_min", 0) << " / "
         << number (reference, "observed_callback_frames_max", 0) << "\n";
    text << "Audio-session I/O period: " << number (reference, "session_io_buffer_duration_ms", 3) << " ms\n";
    text << "Device-reported output latency: " << number (reference, "reported_output_latency_ms", 3) << " ms / "
         << number (reference, "reported_output_latency_samples", 0) << " samples\n";
    text << "Device-reported input latency: " << number (reference, "reported_input_latency_ms", 3) << " ms\n";
    text << "Device buffering is outside the MIDI-to-WAV offset. Keypress-to-speaker latency is not measured.\n";
    return text;
}

juce::String appendPerformanceSection (const juce::var& passResult, const juce::String& label)
{
    const auto summary = member (passResult, "performance");
    // A pass without a summary gets one line saying so, instead of a section in which each figure
    // reads "unavailable".
    if (! isJsonObject (summary))
        return "\n" + label + " performance telemetry: not recorded\n";

    // A summary without this flag counts as monitored, so its saved stall count is still shown.
    const bool monitored = jsonBool (summary, "main_thread_monitoring_available", true);

    juce::String text;
    // Measured against one logical CPU, so a process busy on several can exceed 100: 250 means two
    // and a half CPUs' worth. The next line gives the share of total capacity instead.
    text << "\n" << label << " CPU average / peak: " << number (summary, "cpu_average_one_core_percent", 1) << " / "
         << number (summary, "cpu_peak_one_core_percent", 1) << "% (100% = one logical CPU)\n";
    text << "CPU average / total capacity: " << number (summary, "cpu_average_normalized_percent", 1) << "%\n";
    text << "Threads maximum: " << number (summary, "thread_count_max", 0) << " / snapshots: "
         << number (summary, "sample_count", 0) << "\n";
    // Without monitoring the count is replaced by "unavailable", because a saved 0 would read as
    // proof that nothing stalled.
    text << "Main-thread queue stalls (50 ms+): "
         << (monitored ? number (summary, "main_thread_stall_count", 0) : juce::String ("unavailable"))
         << " / max queue delay: " << number (summary, "main_thread_stall_max_ms", 1) << " ms\n";
    text << "UI display callbacks: " << number (summary, "display_callback_fps_average", 1) << " fps / max gap: "
         << number (summary, "display_callback_gap_max_ms", 1) << " ms\n";
    text << "Trace lost events / samples / thread rows: " << number (summary, "dropped_events", 0) << " / "
         << number (summary, "dropped_samples", 0) << " / " << number (summary, "dropped_thread_rows", 0) << "\n";
    return text;
}

juce::String reportText (const juce::var& report)
{
    // "compare_runs" sets two saved tests side by side, while "compare" is a single test with an
    // online and an offline pass and belongs to testRunText, as does any other or missing mode.
    return jsonString (report, "mode", {}) == "compare_runs" ? savedTestsComparisonText (report) : testRunText (report);
}
} // namespace lab
