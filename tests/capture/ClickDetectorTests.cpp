/*
 * Tests the search for sudden sample-to-sample jumps by feeding it small synthetic signals and
 * comparing the reported positions, thresholds and ratios with exact values. A slow reference
 * detector restates the rule directly, and its whole report must equal that of the real one on
 * random input. The same detection is driven through three entry points: a buffer in memory, a
 * block-reading callback and an audio file reader. The later tests stop or break the reads at
 * chosen blocks and expect an empty report, never a partial one.
 */
#include "analysis/ClickDetector.h"
#include "analysis/FloatWav.h"
#include "CaptureTestSignals.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace capture_test;
using lab::DiscontinuityReport;
using lab::detectDiscontinuities;

namespace
{
// Reduces a report to its retained positions, in report order, so that a test can compare them
// with one list. It shows at most the retained candidates, so totals need their own check.
std::vector<juce::int64> samplesOf (const DiscontinuityReport& report)
{
    std::vector<juce::int64> samples;
    for (const auto& c : report.candidates)
        samples.push_back (c.sample);
    return samples;
}

// An unusable or interrupted run must leave nothing behind: thresholds from a finished first pass
// may not show up in a report that is not valid. The text in what names the case in each failure
// message.
void expectEmpty (const DiscontinuityReport& report, const std::string& what)
{
    EXPECT_FALSE (report.valid) << what;
    EXPECT_EQ (report.totalCandidates, 0) << what;
    EXPECT_TRUE (report.thresholds.empty()) << what;
    EXPECT_TRUE (report.candidates.empty()) << what;
}

// Straightforward reading of the rule in absolute sample terms, quadratic in the context length.
DiscontinuityReport referenceDetector (const juce::AudioBuffer<float>& x, double rate)
{
    // The window sizes come from the code under test, so the reference cannot notice a wrong
    // window; the table in windowsFollowTheRateAndLength pins those separately.
    const auto w = lab::discontinuity::windowsFor (rate, x.getNumSamples());
    const int n = x.getNumSamples(), channels = x.getNumChannels();
    // The jump at i is the step from i - 1 into i, so i must be at least 1. A step that touches a
    // NaN or an infinity counts as 0, which keeps it from being a suspect or raising a background.
    // The subtraction is done in double so that it does not round to float.
    const auto jump = [&] (int c, int i) {
        const float a = x.getSample (c, i - 1), b = x.getSample (c, i);
        return std::isfinite (a) && std::isfinite (b) ? std::abs ((double) b - (double) a) : 0.0;
    };
    DiscontinuityReport report;
    for (int c = 0; c < channels; ++c)
    {
        double sum = 0;
        juce::int64 pairs = 0;
        // The mean is taken over pairs with two finite ends. Pairs that touch a nonfinite sample
        // leave both the sum and the count, so they do not dilute the mean either.
        for (int i = 1; i < n; ++i)
            if (std::isfinite (x.getSample (c, i)) && std::isfinite (x.getSample (c, i - 1)))
            {
                const double d = (double) x.getSample (c, i) - (double) x.getSample (c, i - 1);
                sum += d * d;
                ++pairs;
            }
        // Eight times the RMS jump, or 0 when no pair was finite, which the next line lifts to the
        // floor. One 0.5 sample in 48000 silent frames makes two jumps: the sum is 0.5, the RMS
        // about 0.0032 and eight times that about 0.026, so 0.05 applies.
        const double t = pairs > 0 ? 8.0 * std::sqrt (sum / (double) pairs) : 0.0;
        report.thresholds.push_back (t > 0.05 ? t : 0.05);
    }
    // Starting this far below zero lets a suspect at position 1 pass the distance test: 1 - (-D -
    // 1) is D + 2, which is more than D.
    juce::int64 last = -w.deduplication - 1;
    for (int i = 1; i < n; ++i)
    {
        // One candidate per position, whatever the number of channels; the channel loop below
        // fills it with the strongest one.
        DiscontinuityReport::Candidate best;
        for (int c = 0; c < channels; ++c)
        {
            double background = 0;
            // The range is clipped to positions 1 to n - 1, because position 0 has no sample
            // before it. Near either end the context is therefore shorter, not padded.
            for (int j = std::max (1, i - w.context); j <= std::min (n - 1, i + w.context); ++j)
                if (std::abs (j - i) > w.guard)
                    background = std::max (background, jump (c, j));
            // A jump must beat both its surroundings and the channel's own threshold. A background
            // of 0.1 asks for more than 0.15, while a background of 0.02 gives 0.03 and leaves a
            // threshold of 0.05 in charge.
            const double limit = std::max (1.5 * background, report.thresholds[(size_t) c]);
            const double m = jump (c, i);
            // Both comparisons are strict. A jump equal to the limit is no suspect, and an equal
            // ratio in a later channel does not displace the earlier one.
            if (m > limit && m / limit > best.ratio)
                best = { i, c, m, background, m / limit };
        }
        // The distance is measured from the last suspect that was counted. Dropped ones do not
        // move it, so a long run of close jumps still yields a new suspect once the run passes D.
        if (best.ratio > 0 && best.sample - last > w.deduplication)
        {
            ++report.totalCandidates;
            last = best.sample;
            // The total keeps growing after the list is full, so the two can differ in long or
            // noisy input.
            if (report.candidates.size() < 32)
                report.candidates.push_back (best);
        }
    }
    report.valid = true;
    return report;
}

// Doubles are compared for exact equality, not within a tolerance, so the detector has to add and
// divide in an order that gives the same bits as the reference. Changing the summation, for
// example to one subtotal per block, can fail here without moving any suspect.
void expectSameReport (const DiscontinuityReport& actual, const DiscontinuityReport& expected)
{
    EXPECT_EQ (actual.valid, expected.valid);
    EXPECT_EQ (actual.totalCandidates, expected.totalCandidates);
    EXPECT_EQ (actual.thresholds, expected.thresholds);
    // The loop below indexes both lists with one counter, so unequal sizes must end the helper
    // first. This assertion leaves only the helper; the calling test carries on.
    ASSERT_EQ (actual.candidates.size(), expected.candidates.size());
    for (size_t k = 0; k < actual.candidates.size(); ++k)
    {
        const auto& a = actual.candidates[k];
        const auto& e = expected.candidates[k];
        EXPECT_EQ (a.sample, e.sample) << k;
        EXPECT_EQ (a.channel, e.channel) << k;
        EXPECT_EQ (a.delta, e.delta) << k;
        EXPECT_EQ (a.background, e.background) << k;
        EXPECT_EQ (a.ratio, e.ratio) << k;
    }
}

TEST (ClickDetector, windowsFollowTheRateAndLength)
{
    // The expected numbers fit 50 ms of context, 1 ms of guard and 0.5 ms of deduplication, each
    // rounded to samples: at 44100 Hz that is 2205, 44.1 to 44 and 22.05 to 22. The other rows
    // reach the limits on each side.
    struct Case { double rate; juce::int64 frames; int context, guard; juce::int64 dedup; };
    const Case cases[] = {
        { 48000.0, 1000000, 2400, 48, 24 },
        { 44100.0, 1000000, 2205, 44, 22 },
        { 96000.0, 1000000, 4800, 96, 48 },
        { 8000.0, 1000000, 400, 8, 4 },
        { 50.0, 1000000, 4, 2, 2 },        // context floor 4, guard floor 2, dedup floor 2
        { 2000000.0, 1000000, 65536, 2000, 1000 }, // context cap
        { 1.0e12, 1000000, 65536, 65535, 1000000 }, // guard below the context, dedup capped by the length
        { 48000.0, 10, 2400, 48, 10 },     // dedup at most the recording length
        { 3010.0, 1000000, 151, 3, 2 },    // 150.5 rounds away from zero
    };
    for (const auto& c : cases)
    {
        const auto w = lab::discontinuity::windowsFor (c.rate, c.frames);
        EXPECT_EQ (w.context, c.context) << c.rate;
        EXPECT_EQ (w.guard, c.guard) << c.rate;
        EXPECT_EQ (w.deduplication, c.dedup) << c.rate;
    }
}

TEST (ClickDetector, unusableInputGivesTheEmptyReport)
{
    // A single frame has no pair of neighbours, hence no jump to measure.
    expectEmpty (detectDiscontinuities (silence (2, 1), 48000.0), "one frame");
    expectEmpty (detectDiscontinuities (silence (0, 4800), 48000.0), "no channels");
    expectEmpty (detectDiscontinuities (silence (2, 4800), 0.0), "rate 0");
    expectEmpty (detectDiscontinuities (silence (2, 4800), -1.0), "negative rate");
    // NaN makes every ordered comparison false, so a test such as rate <= 0 alone would let it
    // through.
    expectEmpty (detectDiscontinuities (silence (2, 4800), std::numeric_limits<double>::quiet_NaN()), "NaN rate");
    expectEmpty (detectDiscontinuities (silence (2, 4800), std::numeric_limits<double>::infinity()), "infinite rate");
}

TEST (ClickDetector, silenceHasOnlyTheAmplitudeFloor)
{
    const auto report = detectDiscontinuities (silence (3, 100000), 48000.0);
    EXPECT_TRUE (report.valid);
    // One threshold per channel, and exactly the floor, since silence has an RMS jump of 0.
    EXPECT_EQ (report.thresholds, (std::vector<double> { 0.05, 0.05, 0.05 }));
    EXPECT_EQ (report.totalCandidates, 0);

    // A buffer marked clear reads as zeros whatever its memory holds.
    juce::AudioBuffer<float> cleared (2, 5000);
    cleared.clear();
    EXPECT_TRUE (detectDiscontinuities (cleared, 48000.0).valid);
}

TEST (ClickDetector, raisedSamplesAgainstContextAndDeduplication)
{
    // Each raised sample makes two jumps, up at its own position and down at the next. This is why
    // expected lists can name the sample after a raised one, and why distances between jumps
    // differ by one from distances between raised samples.
    struct Case { double rate; std::vector<int> raised; std::vector<juce::int64> expected; };
    const Case cases[] = {
        { 48000.0, { 20000 }, { 20000 } },
        { 48000.0, { 20000, 20010 }, { 20000 } },          // inside D: one suspect
        { 48000.0, { 20000, 20100 }, {} },                 // each masks the other: limit 0.75
        { 48000.0, { 20000, 23000 }, { 20000, 23000 } },   // beyond C = 2400
        { 48000.0, { 20000, 22300 }, {} },                 // inside C = 2400
        { 44100.0, { 20000, 22300 }, { 20000, 22300 } },   // beyond C = 2205
        { 48000.0, { 20000, 20023 }, { 20000 } },          // 23 <= D = 24, inside the guard
        { 44100.0, { 20000, 20023 }, { 20000, 20023 } },   // 23 > D = 22
        { 48000.0, { 20000, 20048 }, { 20001, 20048 } },   // exactly G = 48 apart: both are found
        { 48000.0, { 20000, 20049 }, {} },                 // one past the guard: each masks the other
        { 48000.0, { 32767 }, { 32767 } },                 // last position of the first block
        { 48000.0, { 32768 }, { 32768 } },                 // first position of the second block
        { 48000.0, { 32740, 32800 }, {} },                 // context across the block boundary
        { 48000.0, { 1 }, { 1 } },
        { 48000.0, { 47999 }, { 47999 } },                 // a jump into the last sample only
    };
    for (const auto& c : cases)
    {
        // Most rows keep 48000 frames whatever the rate, so only the windows change between them.
        // With samples 20000 and 20048 raised, the jumps lie at 20000, 20001, 20048 and 20049. The
        // outer two are 49 apart and mask each other, while 20001 and 20048 have nothing beyond
        // the guard of 48 and remain.
        auto buffer = silence (1, 48000);
        for (auto i : c.raised)
            buffer.setSample (0, i, 0.5f);
        const auto report = detectDiscontinuities (buffer, c.rate);
        const std::string name = std::to_string (c.rate) + " first " + std::to_string (c.raised.front())
                                 + " count " + std::to_string (c.raised.size());
        EXPECT_TRUE (report.valid) << name;
        EXPECT_EQ (samplesOf (report), c.expected) << name;
        EXPECT_EQ (report.totalCandidates, (juce::int64) c.expected.size()) << name;
        // Exact values are pinned only where a lone raised sample leaves the background at 0; rows
        // with two samples check positions and totals.
        if (c.expected.size() == 1 && c.raised.size() == 1)
        {
            EXPECT_EQ (report.candidates[0].delta, 0.5) << name;
            EXPECT_EQ (report.candidates[0].background, 0.0) << name;
            EXPECT_DOUBLE_EQ (report.candidates[0].ratio, 0.5 / report.thresholds[0]) << name;
        }
    }

    // The single raised sample of 48000 frames: threshold stays at the floor, ratio 10.
    auto one = silence (1, 48000);
    one.setSample (0, 1000, 0.5f);
    const auto report = detectDiscontinuities (one, 48000.0);
    EXPECT_EQ (report.thresholds[0], 0.05);
    EXPECT_DOUBLE_EQ (report.candidates[0].ratio, 10.0);
}

TEST (ClickDetector, cleanSineHasNoSuspectsAndClicksOnItAreFoundAtTheirSamples)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        const double amplitude = 0.5, frequency = 3000.0;
        // The cast applies to the rate before the doubling, giving two seconds of samples, and
        // both channels get the same sine.
        auto buffer = makeBuffer (2, (int) rate * 2, [&] (int, int i) { return sine (amplitude, frequency, rate, i); });
        const auto clean = detectDiscontinuities (buffer, rate);
        ASSERT_TRUE (clean.valid);
        // At 48000 Hz the steepest step of this sine is 2 x 0.5 x sin(pi / 16), about 0.195, and
        // the threshold is about 1.10, so a loud high tone stays well below its own limit.
        EXPECT_EQ (clean.totalCandidates, 0) << rate;
        // Threshold: 8 x the RMS first difference of a sine, sqrt(2) A sin(pi f / r).
        const double expected = 8.0 * std::sqrt (2.0) * amplitude * std::sin (juce::MathConstants<double>::pi * frequency / rate);
        for (auto t : clean.thresholds)
            EXPECT_NEAR (t, expected, expected * 2e-4) << rate;

        // Position 65536 is twice 32768, so this click falls on the first position of a block.
        const std::vector<juce::int64> clicks { 5000, 12345, 40000, 65536 };
        auto clicked = makeBuffer (2, (int) rate * 2, [&] (int, int i) { return sine (0.3, 440.0, rate, i); });
        // Only channel 1 is changed, and the click is added to the sine rather than replacing it.
        // The return to the sine one sample later is an equally large jump, which deduplication
        // drops.
        for (auto i : clicks)
            clicked.setSample (1, (int) i, clicked.getSample (1, (int) i) + 0.6f);
        const auto report = detectDiscontinuities (clicked, rate);
        EXPECT_EQ (samplesOf (report), clicks) << rate;
        for (const auto& c : report.candidates)
        {
            EXPECT_EQ (c.channel, 1);
            EXPECT_GT (c.ratio, 1.0);
            // The sine moves too while the click rises. At 44100 Hz a 440 Hz tone of amplitude 0.3
            // steps by at most 0.0188, which the tolerance of 0.02 covers.
            EXPECT_NEAR (c.delta, 0.6, 0.02);
        }
    }
}

TEST (ClickDetector, largestRatioWinsAcrossChannelsAndTiesKeepTheLowerChannel)
{
    struct Case { float first, second; int expectedChannel; };
    // Both thresholds sit at the floor of 0.05, so a sample of 0.3 has ratio 6 and one of 0.5 has
    // ratio 10. The first two rows swap the channels to show that the ratio decides, not the
    // order.
    const Case cases[] = { { 0.3f, 0.5f, 1 }, { 0.5f, 0.3f, 0 }, { 0.5f, 0.5f, 0 } };
    for (const auto& c : cases)
    {
        auto buffer = silence (2, 20000);
        buffer.setSample (0, 9000, c.first);
        buffer.setSample (1, 9000, c.second);
        const auto report = detectDiscontinuities (buffer, 48000.0);
        ASSERT_EQ (report.totalCandidates, 1);
        EXPECT_EQ (report.candidates[0].channel, c.expectedChannel) << c.first << " " << c.second;
        EXPECT_EQ (report.candidates[0].sample, 9000);
    }
}

TEST (ClickDetector, countsEverySuspectButRetainsTheFirst32)
{
    // The spikes are 3000 frames apart, more than the context of 2400, so none masks another even
    // within one channel. Negative values show that the size of a jump counts, not its direction.
    auto buffer = silence (2, 40 * 3000 + 3000);
    for (int k = 0; k < 40; ++k)
        buffer.setSample (k % 2, 1500 + 3000 * k, -0.8f);
    const auto report = detectDiscontinuities (buffer, 48000.0);
    EXPECT_EQ (report.totalCandidates, 40);
    // The size is asserted first because the loop below indexes 32 entries.
    ASSERT_EQ (report.candidates.size(), 32u);
    for (int k = 0; k < 32; ++k)
    {
        EXPECT_EQ (report.candidates[(size_t) k].sample, 1500 + 3000 * k);
        EXPECT_EQ (report.candidates[(size_t) k].channel, k % 2);
    }
}

TEST (ClickDetector, nonfiniteSamplesNeverMakeOrMaskSuspects)
{
    // A NaN in front of a large step: the jumps that touch it count as 0.
    auto buffer = silence (1, 20000);
    buffer.setSample (0, 5000, std::numeric_limits<float>::quiet_NaN());
    // The signal goes from 0 through the NaN to a constant 0.8 that lasts to the end, so the only
    // large change is the one the NaN interrupts.
    for (int i = 5001; i < 20000; ++i)
        buffer.setSample (0, i, 0.8f);
    EXPECT_EQ (detectDiscontinuities (buffer, 48000.0).totalCandidates, 0);

    // An infinity inside a click's context neither raises the background nor the threshold.
    auto masked = silence (1, 20000);
    masked.setSample (0, 8000, std::numeric_limits<float>::infinity());
    // The click is 500 samples after the infinity, past the guard of 48 and within the context of
    // 2400. A finite jump of the same size there would mask it.
    masked.setSample (0, 8500, 0.5f);
    const auto report = detectDiscontinuities (masked, 48000.0);
    EXPECT_EQ (samplesOf (report), (std::vector<juce::int64> { 8500 }));
    EXPECT_EQ (report.candidates[0].background, 0.0);
    EXPECT_EQ (report.thresholds[0], 0.05);
}

TEST (ClickDetector, matchesTheDirectRuleOnNoiseWithSpikesAcrossBlocks)
{
    constexpr double rate = 8000.0; // C = 400, G = 8, D = 4
    constexpr int frames = 70000;    // three blocks of positions
    // Sparse spikes take the direct context scan, dense ones the sliding maxima.
    for (const int spikes : { 40, 260, 3000 })
    {
        // The seed depends only on the number of spikes, so each run of the test sees the same
        // signal and a failure can be repeated.
        juce::Random random (1234 + spikes);
        // Noise of at most 0.01 either way keeps backgrounds above zero without creating suspects
        // by itself.
        auto buffer = makeBuffer (2, frames, [&] (int, int) { return (random.nextDouble() - 0.5) * 0.02; });
        for (int k = 0; k < spikes; ++k)
        {
            const int channel = random.nextInt (2);
            // Position 0 is avoided because no jump leads into it.
            const int at = 1 + random.nextInt (frames - 1);
            buffer.setSample (channel, at, (float) ((random.nextDouble() - 0.5) * 1.6));
            if (k % 3 == 0) // a neighbouring second spike, sometimes within D, within the guard or the context
                buffer.setSample (channel, std::min (frames - 1, at + 1 + random.nextInt (500)), (float) random.nextDouble());
            // The NaN goes into the other channel at the same position, so one channel's nonfinite
            // sample meets a spike in its neighbour.
            if (k % 17 == 0)
                buffer.setSample (1 - channel, at, std::numeric_limits<float>::quiet_NaN());
        }
        const auto expected = referenceDetector (buffer, rate);
        // Two empty reports would also match, so the reference must find something before the
        // comparison means anything.
        ASSERT_GT (expected.totalCandidates, 3) << spikes;
        SCOPED_TRACE (spikes);
        expectSameReport (detectDiscontinuities (buffer, rate), expected);
    }

    // Raised samples in pairs exactly the guard apart and one past it, dense enough for the sliding
    // maxima: both samples of a pair at the guard are suspects, in pairs one past it each masks the other.
    auto pairs = silence (1, frames);
    juce::int64 atTheGuard = 0;
    // The last jump of a pair lies at most 10 after its start, so the next pair is at least 490
    // away, beyond the context of 400, and pairs cannot affect each other.
    for (int at = 100, k = 0; at + 10 < frames; at += 500, ++k)
    {
        pairs.setSample (0, at, 0.5f);
        // Even pairs are 8 apart and odd ones 9. For an even pair at 100 the jumps are at 100,
        // 101, 108 and 109; 101 and 108 survive, and being 7 apart they exceed D = 4, so both
        // count.
        pairs.setSample (0, at + 8 + k % 2, 0.5f);
        atTheGuard += k % 2 == 0 ? 2 : 0;
    }
    const auto expected = referenceDetector (pairs, rate);
    // Checks the reference itself against a count worked out by hand, so that both detectors
    // cannot agree on a wrong answer here.
    EXPECT_EQ (expected.totalCandidates, atTheGuard);
    SCOPED_TRACE ("pairs at the guard");
    expectSameReport (detectDiscontinuities (pairs, rate), expected);
}

TEST (ClickDetector, failedReadsAndCancellationGiveTheEmptyReport)
{
    constexpr juce::int64 frames = 100000; // pass 1 reads 4 blocks, pass 2 reads 4 blocks
    auto buffer = silence (1, (int) frames);
    buffer.setSample (0, 50000, 0.5f);
    const auto copyBlock = [&] (juce::AudioBuffer<float>& scratch, juce::int64 start, int count) {
        scratch.copyFrom (0, 0, buffer, 0, (int) start, count);
        return true;
    };

    // Stops 1 and 3 fall in the first pass, 5 is the first block of the second pass and 8 is the
    // last block of all. Even the final block may not leave a partial result.
    for (int stopAt : { 1, 3, 5, 8 })
    {
        int checks = 0;
        const auto report = detectDiscontinuities (frames, 1, 48000.0, copyBlock, [&] { return ++checks >= stopAt; });
        expectEmpty (report, "cancelled at check " + std::to_string (stopAt));

        int reads = 0;
        const auto failing = [&] (juce::AudioBuffer<float>& scratch, juce::int64 start, int count) {
            // The count comes first and the copy is skipped on failure, so the failing read leaves
            // the scratch buffer as it was.
            return ++reads < stopAt && copyBlock (scratch, start, count);
        };
        expectEmpty (detectDiscontinuities (frames, 1, 48000.0, failing, {}), "failed read " + std::to_string (stopAt));
    }
    int checks = 0;
    const auto report = detectDiscontinuities (frames, 1, 48000.0, copyBlock, [&] { ++checks; return false; });
    EXPECT_TRUE (report.valid);
    // The cancel callback is asked exactly once for each block read, four times in each pass. The
    // stop numbers above depend on this.
    EXPECT_EQ (checks, 8);
    EXPECT_EQ (samplesOf (report), (std::vector<juce::int64> { 50000 }));
}

TEST (ClickDetector, readerFormMatchesTheMemoryFormAndHonoursTheGeneration)
{
    constexpr double rate = 48000.0;
    auto buffer = makeBuffer (2, 150000, [&] (int c, int i) { return sine (0.2, c == 0 ? 220.0 : 330.0, rate, i); });
    // The positions include 65535, the last one before a multiple of 32768, and 149999, the very
    // last sample. The parity of the position picks the channel.
    for (int i : { 3000, 40000, 65535, 90000, 149999 })
        buffer.setSample (i % 2, i, -0.7f);
    const auto file = lab::test::makeTempFolder ("reader").getChildFile ("clicks.wav");
    lab::writeFloatWav (file, buffer, buffer.getNumSamples(), rate);

    juce::WavAudioFormat wav;
    // The stream is released because the reader takes it over; the flag true has it deleted when
    // no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);

    std::atomic<juce::int64> generation { 7 };
    // The counter holds 7 and the caller passes 7, so the work counts as current. Below, a null
    // counter also runs to the end, and passing 6 gives the empty report.
    const auto fromReader = detectDiscontinuities (*reader, reader->lengthInSamples, 2, rate, &generation, 7);
    const auto fromMemory = detectDiscontinuities (buffer, rate);
    EXPECT_EQ (fromMemory.totalCandidates, 5);
    expectSameReport (fromReader, fromMemory);

    expectSameReport (detectDiscontinuities (*reader, reader->lengthInSamples, 2, rate, nullptr, 0), fromMemory);
    expectEmpty (detectDiscontinuities (*reader, reader->lengthInSamples, 2, rate, &generation, 6), "stale generation");

    // Asking for one channel of a stereo file must ignore the other entirely, in thresholds and in
    // candidates.
    const auto left = detectDiscontinuities (*reader, reader->lengthInSamples, 1, rate, &generation, 7);
    EXPECT_EQ (left.thresholds.size(), 1u);
    for (const auto& c : left.candidates)
        EXPECT_EQ (c.channel, 0);
}
// A float reader over a buffer that bumps a generation counter when a given block is read.
class BumpingReader final : public juce::AudioFormatReader
{
public:
    // Both the source and the counter are held by reference and must outlive the reader. The
    // inherited fields are filled in by hand because there is no stream to parse them from.
    BumpingReader (const juce::AudioBuffer<float>& source, std::atomic<juce::int64>& counter, int bumpAtRead)
        : juce::AudioFormatReader (nullptr, "test"), buffer (source), generation (counter), bumpAt (bumpAtRead)
    {
        sampleRate = 48000.0;
        bitsPerSample = 32;
        lengthInSamples = source.getNumSamples();
        numChannels = (unsigned int) source.getNumChannels();
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* dest, int numDest, int startOffset, juce::int64 start, int count) override
    {
        // The change happens inside the read, which still delivers its block and reports success.
        // An empty report can then come only from the generation check, not from a failed read.
        if (++reads == bumpAt)
            ++generation;
        // JUCE passes float samples through int pointers when usesFloatingPointData is set, hence
        // the cast. Null entries stand for channels the caller does not want.
        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                std::memcpy (reinterpret_cast<float*> (dest[c]) + startOffset, buffer.getReadPointer (c, (int) start),
                             sizeof (float) * (size_t) count);
        return true;
    }

    // Public so that a test can tell how many blocks were read before the work stopped.
    int reads = 0;

private:
    const juce::AudioBuffer<float>& buffer;
    std::atomic<juce::int64>& generation;
    int bumpAt;
};

TEST (ClickDetector, readerFormStopsWhenTheGenerationChangesDuringThePass)
{
    auto buffer = silence (2, 100000); // 4 blocks in each pass
    buffer.setSample (0, 70000, 0.5f);
    // The changes hit the first pass, the start of the second and its third block. The value 100
    // is never reached, since a full run takes 8 reads, and so serves as the control.
    for (int bumpAt : { 2, 5, 7, 100 })
    {
        std::atomic<juce::int64> generation { 3 };
        BumpingReader reader (buffer, generation, bumpAt);
        const auto report = detectDiscontinuities (reader, 100000, 2, 48000.0, &generation, 3);
        if (bumpAt <= 7) // the block after the change is never read
        {
            expectEmpty (report, "changed at read " + std::to_string (bumpAt));
            EXPECT_EQ (reader.reads, bumpAt);
        }
        else
        {
            EXPECT_EQ (samplesOf (report), (std::vector<juce::int64> { 70000 }));
            EXPECT_EQ (reader.reads, 8);
        }
    }
}
} // namespace
