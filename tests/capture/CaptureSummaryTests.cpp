/*
 * Feeds summarizeCapture buffers whose results can be worked out by hand and checks the juce::var
 * it returns: keys and their order, numbers, nulls and fixed texts. Per-channel arrays are read
 * through element, directly or by way of channelValue. Two conventions recur: linear levels of
 * silence are 0 while their decibels are null, and a value that cannot be computed is null under
 * its usual key. The last test calls addLevelMetrics directly, without a buffer.
 */
#include "analysis/CaptureSummary.h"
#include "CaptureTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace capture_test;
using lab::mobile_analysis::summarizeCapture;

namespace
{
// Element `index` of the array under `key`, checked before it is read: a missing key or element
// is a test failure that names it (and reads as null), never a crash.
juce::var element (const juce::var& document, const char* key, int index)
{
    const auto& array = document[key];
    if (! array.isArray() || index < 0 || index >= array.size())
    {
        ADD_FAILURE() << "no element " << index << " under \"" << key << "\"";
        return {};
    }
    return array[index];
}

// A void var converts to 0.0, so a null entry looks like a measured zero here. Where null and zero
// must be told apart, the tests call element and ask isVoid().
double channelValue (const juce::var& summary, const char* key, int channel)
{
    return (double) element (summary, key, channel);
}

TEST (CaptureSummary, emptyTwoChannelBufferIsAnInvalidCaptureWithNullDecibels)
{
    const auto summary = summarizeCapture (juce::AudioBuffer<float> (2, 0), 48000.0);

    const std::vector<juce::String> expectedKeys {
        "schema_version", "method", "sample_rate", "frames", "channels", "duration_seconds", "peak", "peak_dbfs",
        "rms", "rms_dbfs", "dc", "finite_samples_per_channel", "finite_samples", "nonfinite", "stereo",
        "click_candidate_count", "findings", "click_detector", "status", "interpretation"
    };
    EXPECT_EQ (keysOf (summary), expectedKeys);
    EXPECT_EQ ((int) summary["schema_version"], 1);
    EXPECT_EQ (summary["method"].toString(), "ios-full-capture-v1");
    EXPECT_EQ ((double) summary["sample_rate"], 48000.0);
    EXPECT_EQ ((int) summary["frames"], 0);
    EXPECT_EQ ((int) summary["channels"], 2);
    EXPECT_EQ ((double) summary["duration_seconds"], 0.0);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (channelValue (summary, "peak", c), 0.0);
        EXPECT_TRUE (element (summary, "peak_dbfs", c).isVoid());
        EXPECT_EQ (channelValue (summary, "rms", c), 0.0);
        EXPECT_TRUE (element (summary, "rms_dbfs", c).isVoid());
        EXPECT_EQ (channelValue (summary, "dc", c), 0.0);
        EXPECT_EQ ((int) element (summary, "finite_samples_per_channel", c), 0);
        // Both count keys hold arrays with one entry for each channel; finite_samples is not a sum
        // over the channels.
        EXPECT_EQ ((int) element (summary, "finite_samples", c), 0);
    }
    EXPECT_EQ (keysOf (summary["nonfinite"]), (std::vector<juce::String> { "nan", "positive_inf", "negative_inf", "total" }));

    const auto stereo = summary["stereo"];
    EXPECT_EQ (keysOf (stereo), (std::vector<juce::String> { "available", "convention", "channel_pair", "correlation",
                                                             "finite_pairs", "mid_rms", "side_rms", "mid_peak",
                                                             "side_peak", "mid_rms_dbfs", "side_rms_dbfs" }));
    // Availability follows the channel count and not the number of frames, so two empty channels
    // still have a stereo block, with zero linear levels and null for the correlation and
    // decibels.
    EXPECT_TRUE ((bool) stereo["available"]);
    EXPECT_EQ (stereo["convention"].toString(), "M=(L+R)/2; S=(L-R)/2; mono M=channel 1 and S=0");
    EXPECT_EQ (juce::JSON::toString (stereo["channel_pair"], true), "[1, 2]");
    EXPECT_TRUE (stereo["correlation"].isVoid());
    EXPECT_EQ ((int) stereo["finite_pairs"], 0);
    EXPECT_EQ ((double) stereo["mid_rms"], 0.0);
    EXPECT_EQ ((double) stereo["side_peak"], 0.0);
    EXPECT_TRUE (stereo["mid_rms_dbfs"].isVoid());
    EXPECT_TRUE (stereo["side_rms_dbfs"].isVoid());

    EXPECT_EQ ((int) summary["click_candidate_count"], 0);
    // size() is also 0 for a var that is no array, so this check is what tells an empty list from
    // a missing one.
    ASSERT_TRUE (summary["findings"].isArray());
    EXPECT_EQ (summary["findings"].size(), 0);
    const auto detector = summary["click_detector"];
    EXPECT_EQ (keysOf (detector), (std::vector<juce::String> { "available", "method", "threshold_amplitude_per_channel",
                                                               "criterion", "retained_candidate_limit", "limitation" }));
    EXPECT_FALSE ((bool) detector["available"]);
    EXPECT_EQ (detector["threshold_amplitude_per_channel"].size(), 0);
    EXPECT_EQ ((int) detector["retained_candidate_limit"], 32);
    EXPECT_EQ (summary["status"].toString(), "invalid_capture");

    // Silence dB is written as JSON null, not as a number or a string.
    const auto text = juce::JSON::toString (summary, true);
    EXPECT_TRUE (text.contains ("\"peak_dbfs\": [null, null]")) << text;
    EXPECT_TRUE (text.contains ("\"correlation\": null")) << text;
}

TEST (CaptureSummary, unusableRatesAndShapes)
{
    struct Case
    {
        const char* name;
        int channels, frames;
        double rate;
        bool rateIsNull, durationIsNull;
        const char* status;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A NaN or infinite rate has no JSON number and becomes null, while zero and negative rates
    // are written as given; in all four cases the duration is null, because dividing by such a
    // rate means nothing. Without channels the rate and the duration, 4800 / 48000 = 0.1 s, are
    // still reported, but the status is invalid_capture.
    const Case cases[] = {
        { "NaN rate", 2, 4800, nan, true, true, "invalid_capture" },
        { "infinite rate", 2, 4800, inf, true, true, "invalid_capture" },
        { "zero rate", 2, 4800, 0.0, false, true, "invalid_capture" },
        { "negative rate", 2, 4800, -48000.0, false, true, "invalid_capture" },
        { "no channels", 0, 4800, 48000.0, false, false, "invalid_capture" },
        { "valid", 2, 4800, 48000.0, false, false, "measured" },
    };
    for (const auto& c : cases)
    {
        // The sine is always made for 48000 and not for c.rate, so an unusable rate reaches
        // summarizeCapture alone and does not spoil the samples as well.
        const auto buffer = makeBuffer (c.channels, c.frames, [] (int, int i) { return sine (0.5, 1000.0, 48000.0, i); });
        const auto summary = summarizeCapture (buffer, c.rate);
        EXPECT_EQ (summary["sample_rate"].isVoid(), c.rateIsNull) << c.name;
        EXPECT_EQ (summary["duration_seconds"].isVoid(), c.durationIsNull) << c.name;
        EXPECT_EQ (summary["status"].toString(), c.status) << c.name;
        const bool detectorRan = std::isfinite (c.rate) && c.rate > 0.0 && c.channels > 0;
        EXPECT_EQ ((bool) summary["click_detector"]["available"], detectorRan) << c.name;
        EXPECT_EQ (summary["click_detector"]["threshold_amplitude_per_channel"].size(), detectorRan ? c.channels : 0) << c.name;
    }
    EXPECT_EQ ((double) summarizeCapture (silence (2, 10), 0.0)["sample_rate"], 0.0);
    EXPECT_NEAR ((double) summarizeCapture (silence (2, 24000), 48000.0)["duration_seconds"], 0.5, 1e-15);
}

TEST (CaptureSummary, levelsDcAndStereoMatchClosedFormSignals)
{
    constexpr double rate = 48000.0;
    // A 1000 Hz sine takes 48 samples per period at this rate, so the buffer holds exactly 1000
    // periods: its mean is 0 and its RMS is a / sqrt(2), about 0.3536, with no remainder from a
    // cut period.
    constexpr int frames = 48000; // whole periods of every frequency below
    const double a = 0.5;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* name;
        int channels;
        std::function<double (int, int)> signal;
        double peak[2], rms[2], dc[2];
        double correlation; // NaN: null
        double midRms, sideRms, midPeak, sidePeak;
    };
    const double sineRms = a / std::sqrt (2.0);
    // Twelve frames are a quarter of the 48-sample period, so the quadrature pair gives a mid and
    // a side of amplitude a / sqrt(2), about 0.354, and RMS a / 2 = 0.25. The DC pair gives mid
    // (0.25 - 0.125) / 2 = 0.0625 and side (0.25 + 0.125) / 2 = 0.1875. Correlation is null where
    // a channel is constant, since its variance is 0, and for mono, which has no second channel.
    // In the mono RMS the squares of offset and sine add: sqrt(0.015625 + 0.125) = 0.375.
    const Case cases[] = {
        { "identical sines", 2, [&] (int, int i) { return sine (a, 1000.0, rate, i); },
          { a, a }, { sineRms, sineRms }, { 0, 0 }, 1.0, sineRms, 0.0, a, 0.0 },
        { "anti-phase sines", 2, [&] (int c, int i) { return (c == 0 ? 1 : -1) * sine (a, 1000.0, rate, i); },
          { a, a }, { sineRms, sineRms }, { 0, 0 }, -1.0, 0.0, sineRms, 0.0, a },
        { "quadrature sines", 2, [&] (int c, int i) { return sine (a, 1000.0, rate, i + (c == 0 ? 0 : 12)); },
          { a, a }, { sineRms, sineRms }, { 0, 0 }, 0.0, a / 2, a / 2, a / std::sqrt (2.0), a / std::sqrt (2.0) },
        { "DC on both channels", 2, [] (int c, int) { return c == 0 ? 0.25 : -0.125; },
          { 0.25, 0.125 }, { 0.25, 0.125 }, { 0.25, -0.125 }, nan, 0.0625, 0.1875, 0.0625, 0.1875 },
        { "silence beside a sine", 2, [&] (int c, int i) { return c == 0 ? 0.0 : sine (a, 1000.0, rate, i); },
          { 0, a }, { 0, sineRms }, { 0, 0 }, nan, sineRms / 2, sineRms / 2, a / 2, a / 2 },
        { "mono sine", 1, [&] (int, int i) { return 0.125 + sine (a, 1000.0, rate, i); },
          { 0.625, 0 }, { std::sqrt (0.125 * 0.125 + sineRms * sineRms), 0 }, { 0.125, 0 }, nan,
          std::sqrt (0.125 * 0.125 + sineRms * sineRms), 0.0, 0.625, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto summary = summarizeCapture (makeBuffer (c.channels, frames, c.signal), rate);
        EXPECT_EQ (summary["status"].toString(), "measured") << c.name;
        for (int ch = 0; ch < c.channels; ++ch)
        {
            EXPECT_NEAR (channelValue (summary, "peak", ch), c.peak[ch], 1e-7) << c.name << " " << ch;
            EXPECT_NEAR (channelValue (summary, "rms", ch), c.rms[ch], 1e-7) << c.name << " " << ch;
            EXPECT_NEAR (channelValue (summary, "dc", ch), c.dc[ch], 1e-9) << c.name << " " << ch;
            EXPECT_EQ ((int) element (summary, "finite_samples", ch), frames) << c.name;
            if (c.peak[ch] > 0)
                EXPECT_NEAR ((double) element (summary, "peak_dbfs", ch), 20 * std::log10 (c.peak[ch]), 1e-6) << c.name;
            else
                EXPECT_TRUE (element (summary, "peak_dbfs", ch).isVoid()) << c.name;
        }
        const auto stereo = summary["stereo"];
        EXPECT_EQ ((bool) stereo["available"], c.channels > 1) << c.name;
        EXPECT_EQ (stereo["channel_pair"].isVoid(), c.channels < 2) << c.name;
        // NaN is unequal to itself, so the marker for null needs isnan. Equal or mirrored channels
        // share their float rounding, which keeps a correlation of 1 or -1 within 1e-12; the
        // quadrature channels round differently and may leave a small residue around 0, hence the
        // wider 1e-6.
        if (std::isnan (c.correlation))
            EXPECT_TRUE (stereo["correlation"].isVoid()) << c.name;
        else
            EXPECT_NEAR ((double) stereo["correlation"], c.correlation, c.correlation == 0.0 ? 1e-6 : 1e-12) << c.name;
        EXPECT_EQ ((int) stereo["finite_pairs"], frames) << c.name;
        EXPECT_NEAR ((double) stereo["mid_rms"], c.midRms, 1e-7) << c.name;
        EXPECT_NEAR ((double) stereo["side_rms"], c.sideRms, 1e-7) << c.name;
        EXPECT_NEAR ((double) stereo["mid_peak"], c.midPeak, 1e-7) << c.name;
        EXPECT_NEAR ((double) stereo["side_peak"], c.sidePeak, 1e-7) << c.name;
        // This holds without a tolerance because equal float samples subtract to exactly 0, and
        // mirrored ones add to exactly 0.
        EXPECT_EQ (stereo["side_rms_dbfs"].isVoid(), c.sideRms == 0.0) << c.name;
        EXPECT_EQ (stereo["mid_rms_dbfs"].isVoid(), c.midRms == 0.0) << c.name;
        // The 0.5 sine steps by up to about 0.065 between samples, more than the 0.05 floor, but 8
        // times its RMS step is about 0.37, so a steady tone raises no suspect.
        EXPECT_EQ ((int) summary["click_candidate_count"], 0) << c.name;
    }
}

TEST (CaptureSummary, nonfiniteSamplesAreCountedAndExcluded)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each channel loses two samples, 4800 - 2 = 4798, but frame 20 is bad in both, so only three
    // frames drop out of the pairs. The negated NaN must be counted as a plain NaN, whatever its
    // sign bit.
    auto buffer = makeBuffer (2, 4800, [] (int c, int) { return c == 0 ? 0.5 : -0.5; });
    buffer.setSample (0, 10, nan);
    buffer.setSample (0, 20, inf);
    buffer.setSample (1, 20, -inf);
    buffer.setSample (1, 30, -nan);

    const auto summary = summarizeCapture (buffer, 48000.0);
    EXPECT_EQ ((int) summary["nonfinite"]["nan"], 2);
    EXPECT_EQ ((int) summary["nonfinite"]["positive_inf"], 1);
    EXPECT_EQ ((int) summary["nonfinite"]["negative_inf"], 1);
    EXPECT_EQ ((int) summary["nonfinite"]["total"], 4);
    EXPECT_EQ (summary["status"].toString(), "numerical_failure");
    EXPECT_EQ ((int) element (summary, "finite_samples_per_channel", 0), 4798);
    EXPECT_EQ ((int) element (summary, "finite_samples_per_channel", 1), 4798);
    // Levels see only the finite samples.
    EXPECT_EQ (channelValue (summary, "peak", 0), 0.5);
    EXPECT_EQ (channelValue (summary, "dc", 1), -0.5);
    EXPECT_DOUBLE_EQ (channelValue (summary, "rms", 0), 0.5);
    // Frames 10, 20 and 30 are not finite pairs; mid and side stay finite.
    EXPECT_EQ ((int) summary["stereo"]["finite_pairs"], 4797);
    EXPECT_EQ ((double) summary["stereo"]["side_peak"], 0.5);
    EXPECT_EQ ((double) summary["stereo"]["mid_peak"], 0.0);
    // A NaN beside steps never becomes a click suspect.
    EXPECT_EQ ((int) summary["click_candidate_count"], 0);
}

TEST (CaptureSummary, clickFindingsAreWrittenFromTheDetectorAndCappedAt32)
{
    constexpr double rate = 48000.0;
    // At 48000 Hz a spacing of 6000 samples is 125 ms, wider than the 50 ms of context on each
    // side, so no click is part of another's background and local_background_peak_delta stays 0.
    // More than 32 clicks are needed to see the cap.
    constexpr int clicks = 40, spacing = 6000;
    auto buffer = silence (2, clicks * spacing + 1000);
    for (int k = 0; k < clicks; ++k)
        buffer.setSample (1, 500 + k * spacing, 0.5f);

    const auto summary = summarizeCapture (buffer, rate);
    // One raised sample makes two steps, up and then down one sample later; the 0.5 ms
    // deduplication, 24 samples, merges them, so the count is 40 and not 80. The count itself is
    // not capped, only the findings list is.
    EXPECT_EQ ((int) summary["click_candidate_count"], clicks);
    ASSERT_EQ (summary["findings"].size(), 32);
    const auto first = element (summary, "findings", 0);
    EXPECT_EQ (keysOf (first), (std::vector<juce::String> { "severity", "kind", "sample", "channel", "time_seconds",
                                                            "delta_amplitude", "local_background_peak_delta", "message" }));
    EXPECT_EQ (first["severity"].toString(), "suspect");
    EXPECT_EQ (first["kind"].toString(), "click_candidate");
    EXPECT_EQ ((juce::int64) first["sample"], 500);
    // Channels are written from 1, so buffer channel 1 is reported as 2, while sample keeps the
    // zero-based index.
    EXPECT_EQ ((int) first["channel"], 2);
    EXPECT_DOUBLE_EQ ((double) first["time_seconds"], 500.0 / rate);
    EXPECT_EQ ((double) first["delta_amplitude"], 0.5);
    EXPECT_EQ ((double) first["local_background_peak_delta"], 0.0);
    EXPECT_EQ (first["message"].toString(),
               "Isolated amplitude transition; a valid transient can also cause this. Not a confirmed phase discontinuity.");
    EXPECT_EQ ((juce::int64) element (summary, "findings", 31)["sample"], 500 + 31 * spacing);

    const auto detector = summary["click_detector"];
    EXPECT_TRUE ((bool) detector["available"]);
    EXPECT_EQ (detector["method"].toString(), "First-difference outlier with local edge-novelty gating; 0.5 ms deduplication");
    EXPECT_EQ (detector["criterion"].toString(),
               "delta > max(0.05, 8 * global RMS first difference, 1.5 * surrounding peak difference)");
    EXPECT_EQ (detector["limitation"].toString(),
               "Amplitude-transition suspects, not confirmed phase errors. May miss quieter, repeated, or slope-only "
               "discontinuities; intentional transients may be marked. Local context is 50 ms each side excluding a 1 ms "
               "guard, capped at 65536 samples.");
    // The silent channel stays at the 0.05 floor. On the other, 80 steps of 0.5 over about 241000
    // samples have an RMS of about 0.0091, and 8 times that is about 0.073.
    EXPECT_EQ ((double) element (detector, "threshold_amplitude_per_channel", 0), 0.05);
    EXPECT_GT ((double) element (detector, "threshold_amplitude_per_channel", 1), 0.05);
    EXPECT_EQ (summary["interpretation"].toString(),
               "Levels and stereo measurements describe the retained samples. Nonfinite samples are excluded from level "
               "estimates and reported separately. Finite audio is not a click-free, musical-quality, or device-delivery "
               "certificate. Silence dB and unavailable correlation are JSON null.");
}

TEST (CaptureSummary, levelMetricsUseTheGivenKeys)
{
    // The var below shares ownership of this reference-counted object, so target needs no delete
    // and stays valid as long as object holds it.
    auto* target = new juce::DynamicObject();
    juce::var object (target);
    // The second channel gets no samples, so the test also covers a count of zero: linear levels
    // of 0 and null decibels.
    std::vector<lab::mobile_analysis::ChannelLevels> levels (2);
    levels[0].add (0.5);
    levels[0].add (-0.25);
    lab::mobile_analysis::addLevelMetrics (*target, levels, "peak_abs_difference", "rms_difference");
    // Only the two linear keys take the given names; peak_dbfs, rms_dbfs and the rest are fixed.
    EXPECT_EQ (keysOf (object), (std::vector<juce::String> { "peak_abs_difference", "peak_dbfs", "rms_difference", "rms_dbfs",
                                                             "dc", "finite_samples_per_channel", "finite_samples" }));
    EXPECT_EQ ((double) element (object, "peak_abs_difference", 0), 0.5);
    EXPECT_NEAR ((double) element (object, "peak_dbfs", 0), -6.0206, 1e-4);
    EXPECT_DOUBLE_EQ ((double) element (object, "rms_difference", 0), std::sqrt ((0.25 + 0.0625) / 2));
    EXPECT_DOUBLE_EQ ((double) element (object, "dc", 0), 0.125);
    EXPECT_EQ ((int) element (object, "finite_samples", 0), 2);
    EXPECT_TRUE (element (object, "peak_dbfs", 1).isVoid());
    EXPECT_TRUE (element (object, "rms_dbfs", 1).isVoid());
    EXPECT_EQ ((double) element (object, "rms_difference", 1), 0.0);
}
} // namespace
