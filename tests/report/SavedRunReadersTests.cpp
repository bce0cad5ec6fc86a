/*
 * Table-driven tests for the functions that turn saved report JSON into what a reader is shown:
 * the timing block of a run, the texts about a changed sample rate, the plug-in name and the pair
 * of rates. Each table row is parsed from a JSON literal, handed to one function and compared with
 * a fixed result, and a failing row prints its input. The tests share no state, so they can run in
 * any order.
 */
#include "runcontrol/DeviceContext.h"
#include "runcontrol/SavedRunReaders.h"

#include "engine/TargetNames.h"
#include "report/ReportTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using lab::test::parsedJson;
using lab::test::reportFixture;

// Comparing text instead of values makes a test notice a reordered key, or a number that changed
// type, such as 5 in place of 5.0.
juce::String compact (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

TEST (DeviceContext, timingReferenceTable)
{
    struct Case
    {
        const char* result;
        const char* device;
        const char* expected;   // the keys after the five fixed ones
    };
    // Row one: 256 frames at 48000 Hz last 256 / 48000 * 1000 = 5.333 ms, and the observed
    // callback minimum stays null in this offline row although the result has one. In row two a
    // rate of 0 leaves the milliseconds null, and callback counts of 0 and 512.5 are not accepted.
    // Row three gives null for the device's requested size of 0 instead of falling back to the
    // result's 256, and turns 0.005 s into 5.0 ms. In row four text and a boolean do not count as
    // numbers.
    const Case cases[] {
        { R"({"mode": "offline", "sample_rate": 48000, "block_size": 256, "timing": {"callback_frames_min": 256}})", "null",
          R"("requested_block_size_samples": 256, "processing_block_size_samples": 256, "processing_block_period_ms": 5.333333333333333, )"
          R"("backend_buffer_size_samples": null, "session_io_buffer_duration_ms": null, "observed_callback_frames_min": null, )"
          R"("observed_callback_frames_max": null, "reported_input_latency_samples": null, "reported_output_latency_samples": null, )"
          R"("reported_input_latency_ms": null, "reported_output_latency_ms": null, "device_latency_status": "not_applicable_offline"})" },
        // Live without a device record: the processing block stands for the backend buffer.
        { R"({"mode": "live", "sample_rate": 0, "block_size": 512, "input_latency_samples": 0, "output_latency_samples": 64,
              "timing": {"callback_frames_min": 0, "callback_frames_max": 512.5}})", "null",
          R"("requested_block_size_samples": 512, "processing_block_size_samples": 512, "processing_block_period_ms": null, )"
          R"("backend_buffer_size_samples": 512, "session_io_buffer_duration_ms": null, "observed_callback_frames_min": null, )"
          R"("observed_callback_frames_max": null, "reported_input_latency_samples": 0, "reported_output_latency_samples": 64, )"
          R"("reported_input_latency_ms": null, "reported_output_latency_ms": null, "device_latency_status": "backend_reported"})" },
        // The device record decides even when its value is unusable; latencies of 0 stay.
        { R"({"mode": "live", "sample_rate": 48000.0, "block_size": 256, "requested_block_size": 256, "output_latency_samples": 99})",
          R"({"requested_block_size": 0, "actual_buffer_size": 1024, "io_buffer_duration_seconds": 0.005,
              "input_latency_samples": 0, "output_latency_samples": -5})",
          R"("requested_block_size_samples": null, "processing_block_size_samples": 256, "processing_block_period_ms": 5.333333333333333, )"
          R"("backend_buffer_size_samples": 1024, "session_io_buffer_duration_ms": 5.0, "observed_callback_frames_min": null, )"
          R"("observed_callback_frames_max": null, "reported_input_latency_samples": 0, "reported_output_latency_samples": null, )"
          R"("reported_input_latency_ms": 0.0, "reported_output_latency_ms": null, "device_latency_status": "backend_reported"})" },
        { R"({"mode": "live", "block_size": "256"})", R"({"actual_buffer_size": true})",
          R"("requested_block_size_samples": null, "processing_block_size_samples": null, "processing_block_period_ms": null, )"
          R"("backend_buffer_size_samples": null, "session_io_buffer_duration_ms": null, "observed_callback_frames_min": null, )"
          R"("observed_callback_frames_max": null, "reported_input_latency_samples": null, "reported_output_latency_samples": null, )"
          R"("reported_input_latency_ms": null, "reported_output_latency_ms": null, "device_latency_status": "unavailable"})" },
    };
    // The text ends in a comma and a space so that a row's expected keys can be appended to form
    // one complete object.
    const juce::String fixed = R"({"midi_reference": "scheduled_host_input_samples", "audio_reference": "master_output_pre_device", )"
                               R"("device_output_in_waveform_offset": false, "physical_keypress_timestamp_recorded": false, )"
                               R"("physical_round_trip_latency_ms": null, )";
    for (const auto& c : cases)
        EXPECT_EQ (compact (lab::deviceContext (parsedJson (c.result), parsedJson (c.device))), fixed + c.expected) << c.result;

    // The stored reference of the live report fixture is the one derived from its result.
    auto result = reportFixture ("live-report.json")["result"];
    EXPECT_EQ (compact (lab::deviceContext (result, result["device_context"])), compact (result["timing_reference"]));
}

TEST (DeviceContext, rateMismatchAndTexts)
{
    // A gap of 0.5 Hz still counts as the same rate, while the 1 Hz gap tested below is a
    // mismatch.
    EXPECT_FALSE (lab::detectSampleRateMismatch (48000.0, 48000.5).mismatch);
    EXPECT_FALSE (lab::detectSampleRateMismatch (0.0, 44100.0).mismatch);
    EXPECT_FALSE (lab::detectSampleRateMismatch (48000.0, std::numeric_limits<double>::infinity()).mismatch);
    const auto none = lab::detectSampleRateMismatch (48000.0, 48000.5);
    // Without a mismatch both rates are left at 0, so callers must look at the flag before they
    // use them.
    EXPECT_EQ (none.requestedRate + none.actualRate, 0.0);
    EXPECT_TRUE (lab::detectSampleRateMismatch (48000.0, 48001.0).mismatch);

    // The actual rate of 44100.5 appears as 44101 in the texts, so it is rounded and not cut off.
    const auto rates = lab::detectSampleRateMismatch (48000.0, 44100.5);
    EXPECT_EQ (lab::rateWarningText (rates), "Warning: Live audio device ran at 44101 Hz instead of requested 48000 Hz "
                                             "(hardware rate applied; use Offline render or a 48000 Hz audio interface).\n");
    EXPECT_EQ (lab::rateFallbackText (rates, "Complete at", {}), "Complete at 44101 Hz (requested 48000 Hz unavailable)");
    EXPECT_EQ (lab::rateFallbackText (rates, "Live plug-in at", "play keys or MIDI"),
               "Live plug-in at 44101 Hz (requested 48000 Hz unavailable) / play keys or MIDI");
    EXPECT_EQ (lab::rateFallbackText (lab::detectSampleRateMismatch (48000.0, 1.0e300), "At", {}),
               "At 1e+300 Hz (requested 48000 Hz unavailable)");
    EXPECT_EQ (lab::rateWarningText (none), "");
    EXPECT_EQ (lab::rateFallbackText (none, "Complete at", "x"), "");
}

TEST (SavedRunReaders, pluginNameTable)
{
    struct Case
    {
        const char* report;
        const char* expected;
    };
    // A blank plugin_name gives way to the result's plug-ins, an empty plug-in list to the online
    // pass, and empty instance_settings to the manifest's target. When instance_settings has
    // entries they win, so builtin:click is missing from its row. Names are trimmed before
    // duplicates are dropped, which merges the two spellings of Diagnostic Synth, but case matters
    // and diagnostic gain stays as a third name.
    const Case cases[] {
        { "null", "Fallback" },
        { "{}", "Fallback" },
        { R"({"plugin_name": "  My Synth  "})", "My Synth" },
        { R"({"plugin_name": "   ", "result": {"plugins": [{"name": "Diagnostic Synth"}, {"name": " Diagnostic Synth "},
              {"name": "Diagnostic Gain"}, {"name": "diagnostic gain"}, 7, {"name": ""}]}})",
          "Diagnostic Synth + Diagnostic Gain + diagnostic gain" },
        { R"({"result": {"plugins": []}, "online": {"plugins": [{"name": "Online Only"}]}})", "Online Only" },
        { R"({"manifest": {"instance_settings": [{"target": " builtin:synth "}, {"target": "builtin:gain"}, {"target": "builtin:synth"}],
              "target": "builtin:click"}})", "Diagnostic Synth + Diagnostic Gain" },
        { R"({"manifest": {"targets": ["/usr/lib/vst3/ZOLV Test Gain.vst3", "builtin:dropout"]}})", "ZOLV Test Gain + Injected Dropout Synth" },
        { R"({"manifest": {"instance_settings": [], "target": "/usr/lib/vst/Delay.SO"}})", "Delay" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::savedTestPluginName (parsedJson (c.report), "Fallback"), c.expected) << c.report;

    EXPECT_EQ (lab::targetNameFromIdentifier (""), "");
    EXPECT_EQ (lab::targetNameFromIdentifier ("C:\\Plugins\\Echo Box.dll"), "Echo Box");
    EXPECT_EQ (lab::targetNameFromIdentifier ("AudioUnit:aumu,abcd,EFGH"), "aumu,abcd,EFGH");
    // Stripping the extension here would leave an empty name, so the file name is kept whole.
    EXPECT_EQ (lab::targetNameFromIdentifier ("/home/me/.vst3/.vst3"), ".vst3");
    // Just the last extension goes: .lv2 is removed and .v2 stays. The .txt in the next line is no
    // plug-in extension, so it is kept.
    EXPECT_EQ (lab::targetNameFromIdentifier ("/home/me/Chorus.v2.lv2"), "Chorus.v2");
    EXPECT_EQ (lab::targetNameFromIdentifier ("/home/me/notes.txt"), "notes.txt");
}

TEST (SavedRunReaders, rateContextTable)
{
    struct Case
    {
        const char* report;
        bool mismatch;
        // Both are 0 in rows without a mismatch, because the rates are filled in just for a
        // mismatch.
        double requested, actual;
    };
    // A compare report is read from its online pass, so the differing rates under result in row
    // four are ignored while row five reports 96000 against 48000. Row three is offline and gives
    // no mismatch though its rates differ. In row six the result has no requested rate and the
    // manifest's sample_rate stands in, giving 48000 against 44100.
    const Case cases[] {
        { R"({"result": {"mode": "live", "device_context": {"requested_sample_rate": 48000, "actual_sample_rate": 44100}}})", true, 48000, 44100 },
        { R"({"result": {"mode": "live", "device_context": {"requested_sample_rate": 48000, "actual_sample_rate": 48000.5}}})", false, 0, 0 },
        { R"({"result": {"mode": "offline", "requested_sample_rate": 48000, "sample_rate": 44100}})", false, 0, 0 },
        { R"({"mode": "compare", "result": {"mode": "live", "requested_sample_rate": 48000, "sample_rate": 44100}})", false, 0, 0 },
        { R"({"mode": "compare", "online": {"mode": "live", "requested_sample_rate": 96000, "sample_rate": 48000}})", true, 96000, 48000 },
        { R"({"manifest": {"sample_rate": 48000}, "result": {"mode": "live", "sample_rate": 44100}})", true, 48000, 44100 },
        // The device context's key decides even when its value is unusable.
        { R"({"result": {"mode": "live", "requested_sample_rate": 48000, "sample_rate": 44100,
              "device_context": {"requested_sample_rate": "48000"}}})", false, 0, 0 },
        { R"({"result": {"mode": "live", "requested_sample_rate": 48000, "sample_rate": 44100, "device_context": {"actual_sample_rate": 0}}})",
          false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto rates = lab::savedRateContext (parsedJson (c.report));
        EXPECT_EQ (rates.mismatch, c.mismatch) << c.report;
        EXPECT_EQ (rates.requestedRate, c.requested) << c.report;
        EXPECT_EQ (rates.actualRate, c.actual) << c.report;
    }
}
} // namespace
