/*
 * Pins the wording, line order and number format of the plain text report. Stored fixtures run
 * through lab::reportText and must match a whole expected text, while small inline reports are
 * searched for pieces that must or must not appear. The timing and performance sections of a pass
 * and the number formatters are also called directly, which narrows down a failure seen in the
 * whole texts. A deliberate change of wording therefore has to be made in the fixture texts, the
 * pieces and the direct section checks alike.
 */
#include "runcontrol/ReportText.h"

#include "report/ReportTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using lab::test::parsedJson;
using lab::test::reportFixture;

// Gives a std::string, so that the tests can search with find and npos and gtest can show a line
// by line difference for long texts.
std::string text (const juce::var& report)
{
    return lab::reportText (report).toStdString();
}

// Starts with a newline to make the blank line before it, and ends without one: it is the very end
// of the text for test runs. The comparison of saved tests does not carry it.
const char* const closingSentence =
    "\nSilence has no finite dB value. Timing and the captured master do not certify uninterrupted speaker delivery. "
    "Evidence ZIP includes WAVs, state, events, timing, device context, JSON measurements and SVG plots.";

// Appears once, after the performance section of the last pass, even when a report has two passes.
// It ends its own line, so the newline that opens the following raw string gives a blank line.
const char* const processNote =
    "Current host process only; external/OS tasks are not visible. UI fps measures display callbacks, not presented GPU "
    "frames. Evidence ZIP contains performance.json snapshots and a Perfetto/Chrome-compatible test-trace.json for each "
    "pass.\n";

// A run with a single pass labels its timing and performance sections "Test". This text also
// covers the optional lines for a gesture mismatch, a warning and a stop reason, and channels
// without a level, which read "unavailable" while their neighbours keep their numbers.
TEST (ReportText, liveTestRun)
{
    // The block period follows the 256 processing frames, not the 512 of the backend buffer: 256 /
    // 44100 s = 5.805 ms. The output latency is 1024 / 44100 s = 23.220 ms. Line breaks inside the
    // raw string are part of the expected text, so indenting these lines would break the test.
    const std::string expected = std::string (R"(STOPPED / live
Plug-in: Diagnostic Synth + Diagnostic Gain

Plug-in start: warm / existing instances reused
Tempo: steady 96 BPM
Parameter gesture mismatch observed / see per-plugin parameter_gestures in the report JSON.
Actual processing: 44100 Hz / 256 frames
Warning: Live audio device ran at 44100 Hz instead of requested 48000 Hz (hardware rate applied; use Offline render or a 48000 Hz audio interface).

Test sample timeline: scheduled MIDI to master output before device delivery.
Processing block period: 5.805 ms
Requested / backend buffer: 256 / 512 frames
Observed callback frames min / max: 512 / 512
Audio-session I/O period: unavailable ms
Device-reported output latency: 23.220 ms / 1024 samples
Device-reported input latency: 5.805 ms
Device buffering is outside the MIDI-to-WAV offset. Keypress-to-speaker latency is not measured.
Capture: 54.422 s
Peak L / R: -3.01 / unavailable dBFS
RMS L / R: -12.50 / unavailable dBFS
DC L / R: 0.000012 / 0.000000
Nonfinite samples: 0
Stereo correlation: 0.9877

Transition candidates: 3 / amber waveform markers (first 32). These are suspects, not confirmed phase errors.

Processing p99 / max: 0.812 / 2.500 ms
Over budget: 3 / device xruns: 2

Test CPU average / peak: 12.3 / 48.8% (100% = one logical CPU)
CPU average / total capacity: 1.5%
Threads maximum: 23 / snapshots: 50
Main-thread queue stalls (50 ms+): 2 / max queue delay: 73.3 ms
UI display callbacks: 59.9 fps / max gap: 33.4 ms
Trace lost events / samples / thread rows: 5 / 0 / 0
)") + processNote + R"(
Stop reason: Stopped by the user
)" + closingSentence;

    // Compares the complete text, so a moved line or an extra blank line fails too.
    EXPECT_EQ (text (reportFixture ("live-report.json")), expected);
}

// Both passes: the online timing reference is derived from its device record, the online pass
// lost trace rows, and the offline pass had no display callbacks.
TEST (ReportText, compareTestRun)
{
    // Timing and performance are printed for each pass, online before offline, while the capture
    // levels, processing times and null test appear once. Only the online pass has device lines:
    // 256 / 48000 s = 5.333 ms per block and 512 / 48000 s = 10.667 ms of output latency. The
    // offline CPU peak of 101.3% is valid, because 100% stands for one logical CPU. Stalls are
    // "unavailable" online but 0 offline, so an unknown count must not turn into zero.
    const std::string expected = std::string (R"(MEASURED / compare
Plug-in: ZOLV Test Gain

Plug-in start: cold / fresh instances
Tempo: variable map (2 points, 1 ramp: 0:120>, 8:90 BPM)
Actual processing: 48000 Hz / 256 frames

Online sample timeline: scheduled MIDI to master output before device delivery.
Processing block period: 5.333 ms
Requested / backend buffer: 256 / 256 frames
Observed callback frames min / max: 256 / 256
Audio-session I/O period: unavailable ms
Device-reported output latency: 10.667 ms / 512 samples
Device-reported input latency: 0.000 ms
Device buffering is outside the MIDI-to-WAV offset. Keypress-to-speaker latency is not measured.

Offline sample timeline: scheduled MIDI to master output before device delivery.
Processing block period: 5.333 ms
Offline render: device playback latency does not apply.
Capture: 10.000 s
Peak L / R: -6.02 / -6.03 dBFS
RMS L / R: -18.04 / -18.06 dBFS
DC L / R: -0.000004 / 0.000002
Nonfinite samples: 0
Stereo correlation: 1.0000

Transition candidates: 0 / amber waveform markers (first 32). These are suspects, not confirmed phase errors.

Processing p99 / max: 1.250 / 3.750 ms
Over budget: 1 / device xruns: 0

Online CPU average / peak: 8.0 / 15.6% (100% = one logical CPU)
CPU average / total capacity: 1.0%
Threads maximum: 14 / snapshots: 51
Main-thread queue stalls (50 ms+): unavailable / max queue delay: unavailable ms
UI display callbacks: 60.0 fps / max gap: 17.1 ms
Trace lost events / samples / thread rows: 0 / 12 / 3

Offline CPU average / peak: 96.0 / 101.3% (100% = one logical CPU)
CPU average / total capacity: 12.0%
Threads maximum: 9 / snapshots: 4
Main-thread queue stalls (50 ms+): 0 / max queue delay: 0.0 ms
UI display callbacks: unavailable fps / max gap: unavailable ms
Trace lost events / samples / thread rows: 0 / 0 / 0
)") + processNote + R"(
NULL TEST: DIFFERENT
Residual peak: -96.50 / -97.25 dBFS
Different samples: 1234567
No time alignment, gain matching or normalisation.
)" + closingSentence;

    EXPECT_EQ (text (reportFixture ("compare-report.json")), expected);
}

TEST (ReportText, comparisonOfSavedTests)
{
    // Deltas are candidate minus reference, with a plus sign when positive: 49.500 - 50.000 =
    // -0.500 s and -2.500 - -3.000 = +0.500 dBFS. When one side is missing, as for the DC offset,
    // the delta is unavailable too. The text ends after the table, without performance sections or
    // the closing sentence.
    EXPECT_EQ (text (reportFixture ("compare-runs-report.json")), R"(MEASURED / compare saved tests
Reference (A): Diagnostic Synth (offline)
Candidate (B): ZOLV Test Gain (compare)

NULL TEST (A - B): DIFFERENT
Residual peak: -40.25 / -41.50 dBFS
Different samples: 2400000
First difference sample: 1048576
No time alignment, gain matching, or resampling.

METRICS COMPARISON (B - A)
Sample rate: Ref 48000.000 / Cand 48000.000 Hz (delta 0.000 Hz)
Duration: Ref 50.000 / Cand 49.500 s (delta -0.500 s)
Peak level (max ch): Ref -3.000 / Cand -2.500 dBFS (delta +0.500 dBFS)
DC offset (max abs): Ref unavailable / Cand 0.000 (delta unavailable)
Stereo correlation: Ref 1.000 / Cand 0.990 (delta -0.010)
Transition candidates: Ref 3.000 / Cand 5.000 count (delta +2.000 count)
)");
}

// Missing keys and odd values: each report is small on purpose; the text must hold every listed
// piece and none of the absent ones.
TEST (ReportText, missingKeysAndOddValues)
{
    struct Case
    {
        const char* name;
        // Holds little beyond the keys under test, so the rest of the text shows the defaults. In
        // the compare report without an offline pass, for example, the result has no timing and
        // the p99 of 1.500 ms comes from the online pass.
        const char* report;
        // Pieces may span several lines; the newlines in them pin which lines follow each other
        // and where blank lines go.
        std::vector<std::string> present;
        // An empty list checks nothing. Short entries such as "-0" or "e+" must not occur anywhere
        // in the text, not just in the line under test.
        std::vector<std::string> absent;
    };
    // How a number is stored matters: the click count prints for the integer 3, but not for 3.5 or
    // 3.0. A null residual peak reads "-inf" only where peak_abs_difference is 0 for that channel;
    // with 0.5 it is "unavailable". The plus sign follows the delta before rounding, so 0.0001
    // gives "+0.000" and 0 gives "0.000", while -0.00004 loses its minus. The large counts include
    // 16777217, which is 2^24 + 1 and does not fit a float, and 5000000000, which does not fit 32
    // bits.
    const Case cases[] {
        { "empty report", "{}",
          { " / \nPlug-in: Plug-in\n\nPlug-in start: cold / fresh instances\nTempo: steady 120 BPM\n"
            "Actual processing: unavailable Hz / unavailable frames\n\nTest sample timeline",
            "Processing block period: unavailable ms\nOffline render: device playback latency does not apply.\n",
            "Capture: unavailable s\nPeak L / R:  dBFS\nRMS L / R:  dBFS\nDC L / R: \nNonfinite samples: unavailable\n"
            "Stereo correlation: unavailable\n\nProcessing p99 / max: unavailable / unavailable ms\n"
            "Over budget: unavailable / device xruns: unavailable\n\nTest performance telemetry: not recorded\n" },
          { "Transition candidates", "NULL TEST", "Stop reason", "Warning:" } },
        { "result without sample rate and block size", R"({"mode": "offline", "result": {"mode": "offline"}})",
          { "Actual processing: unavailable Hz / unavailable frames\n" }, {} },
        { "scalar peak and a null channel", R"({"analysis": {"peak_dbfs": -3.5, "rms_dbfs": [null, -20]}})",
          { "Peak L / R:  dBFS\n", "RMS L / R: unavailable / -20.00 dBFS\n" }, {} },
        { "click count stored as an integer", R"({"analysis": {"click_candidate_count": 3}})",
          { "\n\nTransition candidates: 3 / amber waveform markers (first 32). These are suspects, not confirmed phase errors.\n\n" },
          {} },
        { "click count 3.5", R"({"analysis": {"click_candidate_count": 3.5}})", {}, { "Transition candidates" } },
        { "click count 3.0 stored as a double", R"({"analysis": {"click_candidate_count": 3.0}})", {}, { "Transition candidates" } },
        { "counts above one million print whole",
          R"({"analysis": {"nonfinite": {"total": 1234567}},
              "result": {"sample_rate": 32000000.0, "timing": {"over_budget_count": 5000000000, "device_xruns": 1048577}},
              "comparison": {"status": "different", "different_samples": 16777217}})",
          { "Actual processing: 32000000 Hz", "Nonfinite samples: 1234567\n", "Over budget: 5000000000 / device xruns: 1048577\n",
            "Different samples: 16777217\n" },
          { "e+" } },
        { "a fraction with no decimals keeps its fraction", R"({"result": {"block_size": 255.5}})", { "/ 255.5 frames\n" }, {} },
        { "text where a number is expected reads as a number", R"({"result": {"block_size": "abc"}})", { "/ 0 frames\n" }, {} },
        { "stop reason and online null test", R"({"stop_reason": "Stopped by the user", "comparison": {"status": "invalid"}})",
          { "\nNULL TEST: INVALID\nResidual peak: unavailable\nDifferent samples: unavailable\n"
            "No time alignment, gain matching or normalisation.\n\nStop reason: Stopped by the user\n\nSilence" },
          {} },
        // A null test that compared nothing gives its reason in place of levels it does not have.
        { "online null test of passes of different lengths",
          R"({"mode": "compare", "comparison": {"status": "invalid", "compared_frames": 0,
                "reason": "Captures must have the same nonempty channel/frame shape."}})",
          { "\nNULL TEST: INVALID\nCaptures must have the same nonempty channel/frame shape.\n"
            "No time alignment, gain matching or normalisation.\n" },
          { "Residual peak", "Different samples" } },
        { "online null test that cancelled exactly",
          R"({"mode": "compare", "comparison": {"status": "identical", "peak_dbfs": [null, -90.5],
                "peak_abs_difference": [0, 0.00003], "different_samples": 1}})",
          { "\nNULL TEST: IDENTICAL\nResidual peak: -inf / -90.50 dBFS\nDifferent samples: 1\n" }, {} },
        { "a null comparison is no null test", R"({"mode": "compare", "comparison": null})", {}, { "NULL TEST" } },
        { "compare report whose offline pass is missing",
          R"({"mode": "compare", "status": "stopped", "result": {"mode": "live", "performance": {}},
              "online": {"mode": "live", "performance": {}, "timing": {"p99_ms": 1.5}}})",
          { "\nOnline sample timeline", "\nOnline CPU average / peak", "Processing p99 / max: 1.500 / unavailable ms\n" },
          { "Offline sample timeline", "Offline CPU", "Test " } },
        { "parameter gesture anomalies once per entry",
          R"({"result": {"plugins": [{"parameter_gestures": {"status": "observed_anomalies"}}, {"name": "x"},
                                     {"parameter_gestures": {"status": "observed_anomalies"}}]}})",
          { "Parameter gesture mismatch observed / see per-plugin parameter_gestures in the report JSON.\n"
            "Parameter gesture mismatch observed / see per-plugin parameter_gestures in the report JSON.\nActual processing" },
          {} },
        // Comparison of two saved tests.
        { "delta of 0 has no plus sign",
          R"({"mode": "compare_runs", "runs_comparison": {"metrics_delta": [
                {"label": "Block size", "unit": "frames", "reference": 256, "candidate": 256, "delta": 0}]}})",
          { "Block size: Ref 256.000 / Cand 256.000 frames (delta 0.000 frames)\n" }, { "+0" } },
        { "a delta that rounds to zero has no minus sign",
          R"({"mode": "compare_runs", "runs_comparison": {"metrics_delta": [
                {"label": "Stereo correlation", "reference": 1.0, "candidate": 0.99996, "delta": -0.00004},
                {"label": "DC offset", "reference": -0.0001, "candidate": 0, "delta": 0.0001}]}})",
          { "Stereo correlation: Ref 1.000 / Cand 1.000 (delta 0.000)\n",
            "DC offset: Ref 0.000 / Cand 0.000 (delta +0.000)\n" },
          { "-0" } },
        { "row without label, unit and values",
          R"({"mode": "compare_runs", "runs_comparison": {"metrics_delta": [{}]}})",
          { "(B - A)\n: Ref unavailable / Cand unavailable (delta unavailable)\n" }, {} },
        { "metrics that are no array",
          R"({"mode": "compare_runs", "runs_comparison": {"metrics_delta": {"label": "x"}}})", {}, { "x:" } },
        { "incompatible comparison",
          R"({"mode": "compare_runs", "status": "measured", "comparison": {"status": "incompatible",
                "reason": "Sample rates differ (48000 Hz vs 44100 Hz); comparison does not resample evidence", "different_samples": 9}})",
          { "MEASURED / compare saved tests\nReference (A): Plug-in (offline)\nCandidate (B): Plug-in (offline)\n\n"
            "NULL TEST (A - B): INCOMPATIBLE\nSample rates differ (48000 Hz vs 44100 Hz); comparison does not resample evidence\n"
            "No time alignment, gain matching, or resampling.\n\nMETRICS COMPARISON (B - A)\n" },
          { "Residual peak", "Different samples" } },
        { "unavailable comparison without a reason",
          R"({"mode": "compare_runs", "comparison": {"status": "unavailable"}})",
          { "NULL TEST (A - B): UNAVAILABLE\nAudio comparison skipped without resampling or remixing.\nNo time alignment" }, {} },
        { "recordings of different lengths",
          R"({"mode": "compare_runs", "status": "inconclusive", "comparison": {"status": "invalid", "compared_frames": 0,
                "frames": 0, "reason": "Captures must have the same nonempty channel/frame shape."}})",
          { "NULL TEST (A - B): INVALID\nCaptures must have the same nonempty channel/frame shape.\n"
            "No time alignment, gain matching, or resampling.\n" },
          { "Residual peak", "Different samples", "First difference" } },
        { "comparison without a first difference",
          R"({"mode": "compare_runs", "comparison": {"status": "identical", "peak_dbfs": [null, null],
                "peak_abs_difference": [0, 0], "different_samples": 0, "first_difference_sample": null}})",
          { "Residual peak: -inf / -inf dBFS\nDifferent samples: 0\nFirst difference sample: none\n" }, {} },
        { "a level missing although the channel differs",
          R"({"mode": "compare_runs", "comparison": {"status": "different", "peak_dbfs": [null, -12],
                "peak_abs_difference": [0.5, 0.25]}})",
          { "Residual peak: unavailable / -12.00 dBFS\n" }, { "-inf" } },
        { "comparison missing entirely",
          R"({"mode": "compare_runs"})",
          { " / compare saved tests\n", "NULL TEST (A - B): \nResidual peak: unavailable\nDifferent samples: unavailable\n"
            "First difference sample: none\nNo time alignment, gain matching, or resampling.\n\nMETRICS COMPARISON (B - A)\n" },
          {} },
    };

    for (const auto& c : cases)
    {
        // Adds the case name to each failure below; the expectations do not stop the test, so the
        // remaining cases still run.
        SCOPED_TRACE (c.name);
        const auto shown = text (parsedJson (c.report));
        for (const auto& piece : c.present)
            EXPECT_NE (shown.find (piece), std::string::npos) << "missing:\n" << piece << "\nin:\n" << shown;
        for (const auto& piece : c.absent)
            EXPECT_EQ (shown.find (piece), std::string::npos) << "unexpected:\n" << piece << "\nin:\n" << shown;
    }
}
// The sections of one pass, on their own.
TEST (ReportText, passSections)
{
    const auto offline = parsedJson (R"({"mode": "offline", "sample_rate": 48000, "block_size": 256})");
    // An offline pass gets a single line in place of all the device lines. The period is 256 /
    // 48000 s = 5.333 ms.
    EXPECT_EQ (lab::appendTimingSection (offline, "Offline"),
               "\nOffline sample timeline: scheduled MIDI to master output before device delivery.\n"
               "Processing block period: 5.333 ms\nOffline render: device playback latency does not apply.\n");

    // No timing reference and no device record: the device lines come from the derived reference.
    const auto live = parsedJson (R"({"mode": "live", "sample_rate": 48000, "block_size": 256,
                                  "timing": {"callback_frames_min": 128, "callback_frames_max": 256}})");
    // The block size of 256 serves as both the requested and the backend buffer, and the callback
    // range is read from the timing record. Latencies nobody reported stay "unavailable" rather
    // than 0 ms.
    EXPECT_EQ (lab::appendTimingSection (live, "Online"),
               "\nOnline sample timeline: scheduled MIDI to master output before device delivery.\n"
               "Processing block period: 5.333 ms\n"
               "Requested / backend buffer: 256 / 256 frames\n"
               "Observed callback frames min / max: 128 / 256\n"
               "Audio-session I/O period: unavailable ms\n"
               "Device-reported output latency: unavailable ms / unavailable samples\n"
               "Device-reported input latency: unavailable ms\n"
               "Device buffering is outside the MIDI-to-WAV offset. Keypress-to-speaker latency is not measured.\n");

    struct Case
    {
        // Just the value of the "performance" key, as JSON text; the loop wraps it into a whole
        // pass.
        const char* performance;
        const char* expectedLine;
    };
    // Null and an array both count as no telemetry, whereas an object with a single key already
    // gives the full section with "unavailable" in the gaps. A stall count of 0 is shown when the
    // monitoring flag is missing, but not when the flag is false, because then nothing was
    // counted.
    const Case cases[] {
        { "null", "\nTest performance telemetry: not recorded\n" },
        { "[1, 2]", "\nTest performance telemetry: not recorded\n" },
        { R"({"main_thread_stall_count": 0})", "Main-thread queue stalls (50 ms+): 0 / max queue delay: unavailable ms\n" },
        { R"({"main_thread_stall_count": 0, "main_thread_monitoring_available": false})",
          "Main-thread queue stalls (50 ms+): unavailable / max queue delay: unavailable ms\n" },
        { R"({"display_callback_fps_average": null, "display_callback_gap_max_ms": null})",
          "UI display callbacks: unavailable fps / max gap: unavailable ms\n" },
        { R"({"dropped_events": 5})", "Trace lost events / samples / thread rows: 5 / unavailable / unavailable\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.performance);
        // toRawUTF8 points into the temporary string, which lives until the end of this statement.
        // That is long enough, since parsedJson copies the text; keeping the pointer for a later
        // line would leave it dangling.
        const auto pass = parsedJson ((juce::String ("{\"performance\": ") + c.performance + "}").toRawUTF8());
        const auto section = lab::appendPerformanceSection (pass, "Test").toStdString();
        EXPECT_NE (section.find (c.expectedLine), std::string::npos) << section;
    }
}

TEST (ReportText, numberFormats)
{
    struct Case
    {
        juce::var value;
        // With 0, whole values print without a decimal point, but a fraction is not rounded away:
        // 3.5 stays "3.5".
        int decimals;
        const char* expected;
    };
    // Void and undefined both read "unavailable". 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, so integers must not pass through one. A double such as 32000000.0 prints
    // whole, and only a huge one such as 1.0e30 takes an exponent. The minus sign depends on the
    // rounded digits: at three decimals -0.0004 becomes "0.000", while at two -0.006 becomes
    // "-0.01".
    const Case cases[] {
        { juce::var(), 3, "unavailable" },
        { juce::var::undefined(), 0, "unavailable" },
        { 1234567, 0, "1234567" },
        { (juce::int64) 9007199254740993LL, 0, "9007199254740993" },
        { 32000000.0, 0, "32000000" },
        { -48000.0, 0, "-48000" },
        { 3.5, 0, "3.5" },
        { 1.0e30, 0, "1e+30" },
        { 5.804988662131519, 3, "5.805" },
        { 256, 3, "256.000" },
        { -0.01, 3, "-0.010" },
        { -0.0004, 3, "0.000" },
        { -0.0, 2, "0.00" },
        { -0.0, 0, "0" },
        { -0.006, 2, "-0.01" },
        { true, 0, "1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::formatNumber (c.value, c.decimals), c.expected) << c.value.toString() << " / " << c.decimals;

    // Each entry is formatted by itself, so a null leaves a visible gap and the channels after it
    // keep their place.
    EXPECT_EQ (lab::formatNumberList (parsedJson ("[-6.021, null, 0]"), 2), "-6.02 / unavailable / 0.00");
    EXPECT_EQ (lab::formatNumberList (parsedJson ("[]"), 2), "");
    // A single number is not taken as a list of one. This is why a scalar peak leaves the level
    // line empty before its unit in the cases above.
    EXPECT_EQ (lab::formatNumberList (-6.0, 2), "");
}
} // namespace
