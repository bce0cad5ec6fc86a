/*
 * Checks the conversions between beats, seconds and sample positions that lab::Timeline derives
 * from a JSON tempo description, and the play-head values it reports. A test wraps tempo text into
 * a config, builds a Timeline for a sample rate and compares its answers with closed-form results,
 * so the expected values do not depend on the class's own arithmetic. The play-head tests set a
 * sample position first and then ask for the position at it. The construction tests cover the
 * order of points, the defaults and the exact messages of refused input.
 */
#include "model/Timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace
{
// Puts the tempo text under the "tempo" key of a config object. The text is pasted in unchecked,
// so it must be one complete JSON value; juce::JSON::parse returns a void var for malformed text
// instead of throwing.
juce::var configWithTempo (const char* tempoJson)
{
    return juce::JSON::parse (juce::String ("{\"tempo\": ") + tempoJson + "}");
}

const char* const steady120 = R"({"mode": "steady", "bpm": 120})";
// 120 BPM up to beat 4, which is reached at 2 s, then 60 BPM: beat 6 falls at 2 + 2 = 4 s.
const char* const stepDown = R"({"mode": "variable", "bpm": 120, "points": [{"beat": 4, "bpm": 60}]})";
// The curve belongs to the point where a segment starts, so "linear" at beat 0 shapes beats 0 to 8
// and the tempo stays at 240 afterwards.
const char* const rampUp = R"({"mode": "variable", "bpm": 120, "points": [{"beat": 0, "bpm": 120, "curve": "linear"}, {"beat": 8, "bpm": 240}]})";
// There is no base bpm here, so the four beats before the point run at the default 120.
const char* const rampAtLast = R"({"mode": "variable", "points": [{"beat": 4, "bpm": 60, "curve": "linear"}]})";
const char* const rampLastPoint = R"({"mode": "variable", "points": [{"beat": 0, "bpm": 120, "curve": "linear"}, {"beat": 4, "bpm": 60}]})";

struct BeatCase
{
    const char* tempo;
    double beat;
    double seconds;
};

// Checks beat to seconds, beat to sample and seconds to beat from one table. On a linear ramp the
// time is the integral of 60 / bpm over the beats, which gives the logarithms below.
TEST (TimelineConversion, SecondsAtBeatMatchClosedForms)
{
    // Doubling or halving the tempo at 15 BPM per beat takes 60 / 15 * ln 2 = 4 ln 2 seconds, in
    // either direction.
    const auto ln2 = std::log (2.0);
    const BeatCase cases[] = {
        { steady120, 8.0, 4.0 },
        { steady120, 0.5, 0.25 },
        { steady120, -1.0, 0.0 },
        { stepDown, 4.0, 2.0 },
        { stepDown, 6.0, 4.0 },
        { stepDown, 3.0, 1.5 },
        // 120 -> 240 over 8 beats: t(b) = 4 ln (1 + b / 8)
        { rampUp, 8.0, 4.0 * ln2 },
        { rampUp, 4.0, 4.0 * std::log (1.5) },
        { rampUp, 10.0, 4.0 * ln2 + 2.0 * 60.0 / 240.0 },
        // A ramp flag on the last point holds its tempo.
        { rampAtLast, 6.0, 2.0 + 2.0 },
        // 120 -> 60 over 4 beats, then 60 steady.
        { rampLastPoint, 4.0, 4.0 * ln2 },
        { rampLastPoint, 6.0, 4.0 * ln2 + 2.0 },
        { rampLastPoint, 2.0, -4.0 * std::log (1.0 - 0.25) },
    };

    for (const auto& c : cases)
    {
        lab::Timeline map (configWithTempo (c.tempo), 48000.0);
        EXPECT_NEAR (map.secondsAtBeat (c.beat), c.seconds, 1.0e-9) << c.tempo << " beat " << c.beat;
        // The sample has to be the rounded one: truncation would be one too low whenever the
        // fraction is a half or more.
        EXPECT_EQ (map.sampleAtBeat (c.beat), std::llround (c.seconds * 48000.0)) << c.tempo << " beat " << c.beat;
        // Beat -1 is clamped to 0 seconds, so it cannot be recovered by the inverse and is left
        // out of the return check.
        if (c.beat > 0.0)
            EXPECT_NEAR (map.beatsAtSeconds (c.seconds), c.beat, 1.0e-9) << c.tempo << " beat " << c.beat;
    }
}

TEST (TimelineConversion, PointsCarrySecondsAndSamples)
{
    lab::Timeline map (configWithTempo (rampUp), 44100.0);
    const auto& points = map.getPoints();
    ASSERT_EQ (points.size(), 2u);
    EXPECT_TRUE (points[0].ramp);
    EXPECT_NEAR (points[1].seconds, 2.7725887222, 1.0e-9);
    // With d beats between tempos a and 2a the ramp lasts d * 60 / a * ln 2, here 4 ln 2 seconds,
    // and the stored sample is that time rounded at 44100 Hz.
    EXPECT_EQ (points[1].sample, std::llround (44100.0 * 8.0 * 60.0 / 120.0 * std::log (2.0)));
    EXPECT_DOUBLE_EQ (map.beatsAtSeconds (points[1].seconds), 8.0);
    // Just before the boundary the ramp formula still applies, and its rounding must not carry the
    // beat past the end of the segment, or beats would run backwards at the point.
    EXPECT_LE (map.beatsAtSeconds (std::nextafter (points[1].seconds, 0.0)), 8.0);
    EXPECT_EQ (map.beatsAtSeconds (0.0), 0.0);
    EXPECT_EQ (map.beatsAtSeconds (-3.0), 0.0);
}

// A ramp between equal tempos has slope 0, and the logarithmic form divides by the slope. The
// result must equal that of a steady tempo instead of becoming NaN.
TEST (TimelineConversion, EqualTempoRampMatchesStep)
{
    lab::Timeline ramp (configWithTempo (R"({"mode": "variable", "points": [{"beat": 0, "bpm": 120, "curve": "linear"}, {"beat": 8, "bpm": 120}]})"), 48000.0);
    lab::Timeline step (configWithTempo (steady120), 48000.0);
    for (double beat : { 0.25, 3.0, 8.0, 12.5 })
    {
        EXPECT_NEAR (ramp.secondsAtBeat (beat), step.secondsAtBeat (beat), 1.0e-12);
        EXPECT_NEAR (ramp.beatsAtSeconds (beat / 2.0), beat, 1.0e-12);
    }
    // The arguments are the beats into the ramp, its length in beats and the two tempos: 4 beats
    // at 120 BPM take 2 s.
    EXPECT_NEAR (lab::rampSeconds (4.0, 8.0, 120.0, 120.0), 2.0, 1.0e-15);
    // A nearly flat ramp is the harder case, as a tiny logarithm divided by a tiny slope loses
    // digits.
    EXPECT_NEAR (lab::rampSeconds (4.0, 8.0, 120.0, 120.0 * (1.0 + 1.0e-9)), 2.0, 1.0e-8);
    EXPECT_EQ (lab::rampSeconds (0.0, 8.0, 120.0, 240.0), 0.0);
    EXPECT_EQ (lab::rampSeconds (-1.0, 8.0, 120.0, 240.0), 0.0);
}

TEST (TimelineConversion, BeatSampleBeatRoundTripsWithinHalfASample)
{
    // The last map adds the extremes: 10 to 600 BPM within 3 beats, a fall to 45, a step to 300
    // and an almost flat ramp. The beats tried run to 40, well past its last point.
    const char* maps[] = {
        steady120, stepDown, rampUp, rampLastPoint,
        R"({"mode": "variable", "points": [{"beat": 0, "bpm": 10, "curve": "linear"}, {"beat": 3, "bpm": 600, "curve": "linear"}, {"beat": 7.5, "bpm": 45}, {"beat": 9, "bpm": 300, "curve": "linear"}, {"beat": 30, "bpm": 299.9999}]})",
    };
    for (const auto* tempo : maps)
    {
        for (double rate : { 44100.0, 96000.0 })
        {
            lab::Timeline map (configWithTempo (tempo), rate);
            for (double beat = 0.0; beat < 40.0; beat += 0.37)
            {
                const auto sample = map.sampleAtBeat (beat);
                // Rounding to a sample moves the time by at most half a sample. At 600 BPM, or 10
                // beats per second, that is 10 * 0.5 / 44100, about 0.00011 beats.
                const auto back = map.beatsAtSeconds (static_cast<double> (sample) / rate);
                // Half a sample at the fastest possible tempo, in beats.
                EXPECT_NEAR (back, beat, 600.0 / 60.0 * 0.5 / rate + 1.0e-9) << tempo << " beat " << beat;
            }
        }
    }
}

TEST (TimelinePlayHead, ReportsSteadyPosition)
{
    lab::Timeline map (configWithTempo (steady120), 48000.0);
    // 96000 samples at 48 kHz are 2 s, so 4 beats at 120 BPM, exactly the start of the second 4/4
    // bar.
    map.setCurrentPosition (96000);
    const auto position = map.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (*position->getTimeInSamples(), 96000);
    EXPECT_DOUBLE_EQ (*position->getTimeInSeconds(), 2.0);
    EXPECT_DOUBLE_EQ (*position->getPpqPosition(), 4.0);
    EXPECT_DOUBLE_EQ (*position->getPpqPositionOfLastBarStart(), 4.0);
    EXPECT_DOUBLE_EQ (*position->getBpm(), 120.0);
    EXPECT_EQ (position->getTimeSignature()->numerator, 4);
    EXPECT_EQ (position->getTimeSignature()->denominator, 4);
    EXPECT_TRUE (position->getIsPlaying());
    EXPECT_FALSE (position->getIsRecording());
    EXPECT_FALSE (position->getLoopPoints().hasValue());
    EXPECT_FALSE (position->getBarCount().hasValue());
    EXPECT_FALSE (position->getFrameRate().hasValue());
    EXPECT_FALSE (position->getHostTimeNs().hasValue());
    EXPECT_FALSE (position->getEditOriginTime().hasValue());

    // A beat lasts 24000 samples, so this is just past beat 7, the last beat of the bar that began
    // at beat 4.
    map.setCurrentPosition (7 * 24000 + 100);
    EXPECT_DOUBLE_EQ (*map.getPosition()->getPpqPositionOfLastBarStart(), 4.0);

    map.setLive (true);
    EXPECT_TRUE (map.getPosition()->getIsRecording());
}

TEST (TimelinePlayHead, FollowsRampAcrossBlockEdges)
{
    // 120 -> 240 over 8 beats (slope 15 BPM per beat): bpm (t) = 120 exp (t / 4), ppq (t) = 8 (exp (t / 4) - 1).
    lab::Timeline map (configWithTempo (rampUp), 48000.0);
    const auto rampEnd = map.getPoints()[1].sample;
    // Runs four blocks past the ramp, whose end at sample 133084 lies inside a block, so both
    // formulas and the change between them are covered.
    for (juce::int64 blockStart = 0; blockStart < rampEnd + 4 * 512; blockStart += 512)
    {
        map.setCurrentPosition (blockStart);
        const auto position = map.getPosition();
        const auto t = static_cast<double> (blockStart) / 48000.0;
        const auto inRamp = t < 4.0 * std::log (2.0);
        const auto bpm = inRamp ? 120.0 * std::exp (t / 4.0) : 240.0;
        const auto ppq = inRamp ? 8.0 * (std::exp (t / 4.0) - 1.0) : 8.0 + (t - 4.0 * std::log (2.0)) * 4.0;
        EXPECT_NEAR (*position->getBpm(), bpm, 1.0e-9) << blockStart;
        EXPECT_NEAR (*position->getPpqPosition(), ppq, 1.0e-9) << blockStart;
        // Exact limits without tolerance: rounding must not push the reported tempo outside the
        // ramp's end values.
        EXPECT_GE (*position->getBpm(), 120.0);
        EXPECT_LE (*position->getBpm(), 240.0);
    }

    // Half of the ramp's time gives 120 * sqrt (2), about 169.7 BPM, not the 180 found at half of
    // its beats. The wider tolerance allows for rounding the position to a whole sample.
    map.setCurrentPosition (std::llround (48000.0 * 2.0 * std::log (2.0)));
    EXPECT_NEAR (*map.getPosition()->getBpm(), 120.0 * std::sqrt (2.0), 1.0e-3);
}

TEST (TimelineConstruction, SortsAndMergesPoints)
{
    // Of the two points at beat 4 the one listed later wins, with its curve, and the point at beat
    // 0 replaces the base tempo of 100.
    lab::Timeline sorted (configWithTempo (R"({"mode": "variable", "bpm": 100, "points": [{"beat": 8, "bpm": 90}, {"beat": 4, "bpm": 100}, {"beat": 4, "bpm": 110, "curve": "linear"}, {"beat": 0, "bpm": 70}]})"), 48000.0);
    const auto& points = sorted.getPoints();
    ASSERT_EQ (points.size(), 3u);
    EXPECT_EQ (points[0].beat, 0.0);
    EXPECT_EQ (points[0].bpm, 70.0);
    EXPECT_EQ (points[1].beat, 4.0);
    EXPECT_EQ (points[1].bpm, 110.0);
    EXPECT_TRUE (points[1].ramp);
    EXPECT_EQ (points[2].beat, 8.0);
    EXPECT_NEAR (points[1].seconds, 4.0 * 60.0 / 70.0, 1.0e-12);

    // Steady mode ignores listed points; a missing tempo object is steady 120.
    lab::Timeline steady (configWithTempo (R"({"bpm": 90, "points": [{"beat": 4, "bpm": 200}]})"), 48000.0);
    EXPECT_EQ (steady.getPoints().size(), 1u);
    EXPECT_DOUBLE_EQ (steady.secondsAtBeat (3.0), 2.0);
    lab::Timeline absent (juce::JSON::parse ("{}"), 48000.0);
    ASSERT_EQ (absent.getPoints().size(), 1u);
    EXPECT_EQ (absent.getPoints()[0].bpm, 120.0);
}

TEST (TimelineConstruction, RefusesBadTempoObjects)
{
    struct Case
    {
        const char* tempo;
        const char* message; // nullptr: accepted
    };
    // The rows with several faults pin the order of the checks: mode before bpm, curve before beat
    // and bpm within a point, and an earlier point before a later one. For the far beats, 2e16
    // beats at the default 120 BPM are 1e16 s or 4.8e20 samples at 48 kHz, beyond the 64-bit limit
    // of about 9.2e18.
    const Case cases[] = {
        { R"({"mode": "Steady"})", "Tempo mode must be steady or variable" },
        { R"({"mode": 3})", "Tempo mode must be steady or variable" },
        { R"({"bpm": 600})", nullptr },
        { R"({"bpm": 10})", nullptr },
        { R"({"bpm": 600.5})", "BPM must be 10-600" },
        { R"({"bpm": 9.99})", "BPM must be 10-600" },
        { R"({"mode": "bogus", "bpm": 5})", "Tempo mode must be steady or variable" },
        { R"({"mode": "variable", "points": [{"beat": 4, "bpm": 90, "curve": 1}]})", "Tempo curve must be step or linear" },
        { R"({"mode": "variable", "points": [{"beat": 4, "bpm": 90, "curve": "cubic"}]})", "Tempo curve must be step or linear" },
        { R"({"mode": "variable", "points": [{"beat": -4, "bpm": 700, "curve": "cubic"}]})", "Tempo curve must be step or linear" },
        { R"({"mode": "variable", "points": [{"beat": 4, "bpm": 90}, {"beat": 8, "bpm": 700}, {"curve": "x"}]})", "Invalid tempo-map point" },
        { R"({"mode": "variable", "points": [{"bpm": 90}]})", "Invalid tempo-map point" },
        { R"({"mode": "variable", "points": [{"beat": 4}]})", "Invalid tempo-map point" },
        { R"({"mode": "variable", "points": [7]})", "Invalid tempo-map point" },
        { R"({"mode": "variable", "points": [{"beat": 4, "bpm": 600.01}]})", "Invalid tempo-map point" },
        { R"({"mode": "variable", "points": "none"})", nullptr },
        // A beat this far out would overflow the 64-bit sample position of the point.
        { R"({"mode": "variable", "points": [{"beat": 1e300, "bpm": 10}]})", "Invalid tempo-map point" },
        { R"({"mode": "variable", "points": [{"beat": 2e16, "bpm": 10}]})", "Invalid tempo-map point" },
        { R"({"mode": "variable", "points": [{"beat": 100000, "bpm": 10}]})", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto config = configWithTempo (c.tempo);
        if (c.message == nullptr)
        {
            EXPECT_NO_THROW (lab::Timeline (config, 48000.0)) << c.tempo;
            continue;
        }
        // ADD_FAILURE records a failure without throwing, so an accepted bad config is not
        // mistaken for a refusal by the handler.
        try
        {
            lab::Timeline map (config, 48000.0);
            ADD_FAILURE() << "accepted " << c.tempo;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), c.message) << c.tempo;
        }
    }
}

TEST (TimelineConstruction, LargestAcceptedBeatKeepsSamplesOrdered)
{
    // Ten million beats at 10 BPM are 6e7 s, or 4.608e13 samples at 768 kHz. That needs 64 bits
    // but is still exact in a double, so one sample to either side of the point must select a
    // different tempo.
    lab::Timeline map (configWithTempo (R"({"mode": "variable", "points": [{"beat": 0, "bpm": 10}, {"beat": 10000000, "bpm": 600}]})"), 768000.0);
    const auto& points = map.getPoints();
    ASSERT_EQ (points.size(), 2u);
    EXPECT_GT (points[1].sample, 0);
    map.setCurrentPosition (points[1].sample + 1);
    EXPECT_DOUBLE_EQ (*map.getPosition()->getBpm(), 600.0);
    map.setCurrentPosition (points[1].sample - 1);
    EXPECT_DOUBLE_EQ (*map.getPosition()->getBpm(), 10.0);
}
} // namespace
