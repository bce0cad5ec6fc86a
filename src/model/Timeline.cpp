/*
 * Turns a tempo configuration into a sorted list of points and converts between beats, seconds and
 * samples over it. The constructor validates and sorts the points, then accumulates their start
 * times, so each later query finds its segment by binary search and works from that segment's
 * start. Ramps use a closed-form logarithm one way and its exponential inverse the other.
 * getPosition combines these conversions with the current sample position, which has to be set
 * before the call.
 */
#include "model/Timeline.h"

#include "model/Json.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lab
{
namespace
{
bool isValidBpm (double bpm)
{
    return std::isfinite (bpm) && bpm >= 10.0 && bpm <= 600.0;
}

juce::int64 roundToSample (double value)
{
    return static_cast<juce::int64> (std::llround (value));
}

// Tempo slope of the ramp that starts at point i, in BPM per beat.
double rampSlope (const Timeline::Point& from, const Timeline::Point& to)
{
    const auto span = to.beat - from.beat;
    return span > 0.0 ? (to.bpm - from.bpm) / span : 0.0;
}
} // namespace

double rampSeconds (double db, double B, double bpm0, double bpm1)
{
    // The negated test also turns a NaN length into 0.
    if (! (db > 0.0))
        return 0.0;

    // x is the relative tempo change reached after db beats. From 120 to 60 BPM over 4 beats, the
    // full ramp gives x = -0.5 and log1p (-0.5) * 240 / -60, about 2.77 seconds. Near x = 0 the
    // series replaces the logarithm, since equal tempos would otherwise divide 0 by 0.
    const auto x = (db / B) * (bpm1 - bpm0) / bpm0;
    if (std::abs (x) < 1.0e-7)
        return (1.0 - x / 2.0 + x * x / 3.0 - x * x * x / 4.0) * 60.0 * db / bpm0;

    return std::log1p (x) * 60.0 * B / (bpm1 - bpm0);
}

Timeline::Timeline (const juce::var& configuration, double rate)
    : sampleRate (rate)
{
    const auto tempo = jsonProperty (configuration, "tempo", juce::var());

    const auto mode = jsonString (tempo, "mode", "steady");
    if (mode != "steady" && mode != "variable")
        throw std::runtime_error ("Tempo mode must be steady or variable");

    const auto bpm = jsonNumber (tempo, "bpm", 120.0);
    if (! isValidBpm (bpm))
        throw std::runtime_error ("BPM must be 10-600");

    // This base point guarantees that the list is never empty and starts at beat 0, which front()
    // and the segment lookups depend on.
    points.push_back ({ 0.0, bpm, false, 0.0, 0 });

    if (mode == "variable")
    {
        for (const auto& element : jsonArray (jsonProperty (tempo, "points", juce::var())))
        {
            // The fallbacks -1 and 0 lie outside the accepted ranges, so a point that receives
            // either one is rejected below.
            const auto beat = jsonNumber (element, "beat", -1.0);
            const auto pointBpm = jsonNumber (element, "bpm", 0.0);
            const auto curve = jsonProperty (element, "curve", juce::var ("step"));

            if (! curve.isString() || (curve.toString() != "step" && curve.toString() != "linear"))
                throw std::runtime_error ("Tempo curve must be step or linear");

            // The upper bound keeps every point's sample position inside 64 bits.
            if (! (std::isfinite (beat) && beat >= 0.0 && beat <= maxPointBeat) || ! isValidBpm (pointBpm))
                throw std::runtime_error ("Invalid tempo-map point");

            points.push_back ({ beat, pointBpm, curve.toString() == "linear", 0.0, 0 });
        }

        // Stability matters for points on the same beat: they keep their listed order, so the
        // merge below lets the last one win. A listed point at beat 0 thereby replaces the base
        // point and its BPM.
        std::stable_sort (points.begin(), points.end(),
                          [] (const Point& a, const Point& b) { return a.beat < b.beat; });

        std::vector<Point> merged;
        merged.reserve (points.size());
        for (const auto& point : points)
        {
            if (! merged.empty() && merged.back().beat == point.beat)
                merged.back() = point;
            else
                merged.push_back (point);
        }
        points = std::move (merged);
    }

    points.front().seconds = 0.0;
    // Each start time builds on the previous one, so this must run in beat order, after merging. A
    // step from 120 BPM at beat 0 to a point at beat 4 puts that point at 2 seconds.
    for (size_t i = 1; i < points.size(); ++i)
    {
        const auto& previous = points[i - 1];
        const auto db = points[i].beat - previous.beat;
        points[i].seconds = previous.seconds
                          + (previous.ramp ? rampSeconds (db, db, previous.bpm, points[i].bpm)
                                           : 60.0 * db / previous.bpm);
    }

    // Samples are rounded from the accumulated seconds, not summed, so rounding errors do not
    // build up along the map.
    for (auto& point : points)
        point.sample = roundToSample (sampleRate * point.seconds);
}

Timeline::~Timeline() = default;

double Timeline::secondsAtBeat (double b) const
{
    if (! (b > 0.0))
        return 0.0;

    // upper_bound finds the first point after b, so the one before it governs; a beat exactly on a
    // point belongs to that point.
    auto next = std::upper_bound (points.begin(), points.end(), b,
                                  [] (double value, const Point& p) { return value < p.beat; });
    const auto index = next == points.begin() ? size_t (0) : size_t (next - points.begin()) - 1;
    const auto& point = points[index];

    // A ramp on the last point has no target, so its tempo is held.
    if (! point.ramp || index + 1 >= points.size())
        return point.seconds + (b - point.beat) * 60.0 / point.bpm;

    const auto& following = points[index + 1];
    return point.seconds + rampSeconds (b - point.beat, following.beat - point.beat, point.bpm, following.bpm);
}

double Timeline::beatsAtSeconds (double t) const
{
    if (! (t > 0.0))
        return 0.0;

    auto next = std::upper_bound (points.begin(), points.end(), t,
                                  [] (double value, const Point& p) { return value < p.seconds; });
    const auto index = next == points.begin() ? size_t (0) : size_t (next - points.begin()) - 1;
    const auto& point = points[index];
    const auto x = t - point.seconds;

    if (! point.ramp || index + 1 >= points.size())
        return point.beat + x * point.bpm / 60.0;

    const auto& following = points[index + 1];
    const auto span = following.beat - point.beat;
    const auto k = rampSlope (point, following);

    double db = 0.0;
    if (x > 0.0)
    {
        // Inverts rampSeconds: with k = -15 BPM per beat from 120 BPM, 2.77 seconds give e of
        // about -0.693, and -8 * expm1 (e) returns 4 beats. A tiny e uses the series, which avoids
        // dividing by a zero slope.
        const auto e = k * x / 60.0;
        if (std::abs (e) < 1.0e-7)
            db = (x * point.bpm / 60.0) * (1.0 + e / 2.0 + e * e / 6.0 + e * e * e / 24.0);
        else
            db = (point.bpm / k) * std::expm1 (e);
    }
    // Keeps rounding error from carrying the result past the next point.
    db = std::clamp (db, 0.0, span);
    return point.beat + db;
}

juce::int64 Timeline::sampleAtBeat (double beat) const
{
    return roundToSample (secondsAtBeat (beat) * sampleRate);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Timeline::getPosition() const
{
    const auto s = currentPosition;
    const auto t = static_cast<double> (s) / sampleRate;
    const auto ppq = beatsAtSeconds (t);

    // The segment is chosen by rounded sample, so a tempo change takes effect exactly on its
    // point's sample. That sample's time can fall slightly before point.seconds, in which case
    // elapsed is 0 below.
    auto next = std::upper_bound (points.begin(), points.end(), s,
                                  [] (juce::int64 value, const Point& p) { return value < p.sample; });
    const auto index = next == points.begin() ? size_t (0) : size_t (next - points.begin()) - 1;
    const auto& point = points[index];

    auto bpm = point.bpm;
    if (point.ramp && index + 1 < points.size())
    {
        const auto& following = points[index + 1];
        const auto elapsed = t < point.seconds ? 0.0
                                               : std::min (std::max (0.0, following.seconds - point.seconds),
                                                           t - point.seconds);
        if (elapsed > 0.0)
        {
            // A tempo linear in beats is exponential in time; the clamp holds it between the two
            // end tempos despite rounding.
            const auto k = rampSlope (point, following);
            bpm = std::clamp (point.bpm * std::exp (k * elapsed / 60.0),
                              std::min (point.bpm, following.bpm),
                              std::max (point.bpm, following.bpm));
        }
    }

    PositionInfo info;
    info.setTimeInSamples (s);
    info.setTimeInSeconds (t);
    info.setPpqPosition (ppq);
    // Bars are four beats counted from beat 0, so ppq 9.5 gives a bar start of 8.
    info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    info.setIsPlaying (true);
    info.setIsRecording (live);
    return info;
}
} // namespace lab
