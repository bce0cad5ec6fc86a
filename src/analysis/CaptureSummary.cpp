/*
 * Measures one capture buffer and returns the results as a tree of juce::var objects.
 * summarizeCapture runs accumulateChannel over each channel for levels and nonfinite counts, then
 * accumulateStereo over the first pair, then the discontinuity detector, and picks the status
 * last. Nonfinite samples stay out of the level and stereo sums, since one NaN would turn a whole
 * total into NaN. Quantities that have no value, such as the decibels of silence, become void
 * vars, which JSON writes as null.
 */
#include "analysis/CaptureSummary.h"

#include "analysis/ClickDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lab::mobile_analysis
{
namespace
{
constexpr const char* interpretationText =
    "Levels and stereo measurements describe the retained samples. Nonfinite samples are excluded from level "
    "estimates and reported separately. Finite audio is not a click-free, musical-quality, or device-delivery "
    "certificate. Silence dB and unavailable correlation are JSON null.";

constexpr const char* findingMessage =
    "Isolated amplitude transition; a valid transient can also cause this. Not a confirmed phase discontinuity.";

inline std::uint32_t floatBits (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

// A float whose eight exponent bits are all ones is an infinity or a NaN, and no finite value has
// that pattern: 1.0f is 0x3f800000 and fails the test.
inline bool isNonfinite (float x) noexcept
{
    return (floatBits (x) & 0x7f800000u) == 0x7f800000u;
}

struct NonfiniteCounts
{
    juce::int64 nan = 0, positiveInf = 0, negativeInf = 0;
    juce::int64 total() const noexcept { return nan + positiveInf + negativeInf; }
};

// Expects a sample that isNonfinite has accepted, because the last branch takes whatever is left
// as negative infinity. NaN is tested first: it is not greater than 0 and would otherwise land in
// that branch.
void countNonfinite (float x, NonfiniteCounts& counts) noexcept
{
    if (std::isnan (x))
        ++counts.nan;
    else if (x > 0.0f)
        ++counts.positiveInf;
    else
        ++counts.negativeInf;
}

// One channel's levels; nonfinite samples are counted and left out.
ChannelLevels accumulateChannel (const float* data, int frames, NonfiniteCounts& nonfinite) noexcept
{
    ChannelLevels levels;
    juce::int64 count = 0;
    double peak = 0.0, sum = 0.0, sumSquares = 0.0;
    for (int i = 0; i < frames; ++i)
    {
        const float sample = data[i];
        if (isNonfinite (sample))
        {
            countNonfinite (sample, nonfinite);
            continue;
        }
        // Squares are taken in double: a finite float near 3.4e38 squares to about 1.2e77, which
        // overflows float but not double.
        const double x = sample;
        ++count;
        peak = std::max (peak, std::abs (x));
        sum += x;
        sumSquares += x * x;
    }
    levels.count = count;
    levels.peak = peak;
    levels.sum = sum;
    levels.sumSquares = sumSquares;
    return levels;
}

// midSquares and sideSquares are plain sums of squares, while sll, srr and slr sum products of
// deviations from the channel means, so a DC offset does not count as correlation.
struct StereoStatistics
{
    juce::int64 pairs = 0;
    double midSquares = 0.0, sideSquares = 0.0, midPeak = 0.0, sidePeak = 0.0;
    double sll = 0.0, srr = 0.0, slr = 0.0;
};

// Updates means and deviation sums together in a single pass (Welford's method), so the means need
// not be known beforehand.
StereoStatistics accumulateStereo (const float* left, const float* right, int frames) noexcept
{
    StereoStatistics s;
    double meanL = 0.0, meanR = 0.0;
    juce::int64 k = 0;
    for (int i = 0; i < frames; ++i)
    {
        const float l = left[i], r = right[i];
        // Drops the pair when either side is nonfinite, so pairs can be smaller than both
        // channels' own finite counts.
        if (isNonfinite (l) || isNonfinite (r))
            continue;
        ++k;
        const double L = l, R = r;
        const double mid = (L + R) * 0.5;
        const double side = (L - R) * 0.5;
        s.midPeak = std::max (s.midPeak, std::abs (mid));
        s.sidePeak = std::max (s.sidePeak, std::abs (side));
        s.midSquares += mid * mid;
        s.sideSquares += side * side;

        const double kd = (double) k;
        const double nextMeanR = meanR + (R - meanR) / kd;
        const double nextMeanL = meanL + (L - meanL) / kd;
        // Each product takes one deviation from the old mean and one from the new, so the means
        // may be replaced only after all three sums. For left samples 1 and 3 the means go 1, 2
        // and sll gains 0, then (3 - 2) * (3 - 1) = 2, the same as (1 - 2)^2 + (3 - 2)^2.
        s.srr += (R - meanR) * (R - nextMeanR);
        s.slr += (L - meanL) * (R - nextMeanR);
        s.sll += (L - nextMeanL) * (L - meanL);
        meanR = nextMeanR;
        meanL = nextMeanL;
    }
    s.pairs = k;
    return s;
}

juce::var numberArray (const std::vector<double>& values)
{
    juce::Array<juce::var> array;
    array.ensureStorageAllocated ((int) values.size());
    for (auto v : values)
        array.add (v);
    return array;
}

juce::var countArray (const std::vector<ChannelLevels>& levels)
{
    juce::Array<juce::var> array;
    for (const auto& l : levels)
        array.add ((juce::int64) l.count);
    return array;
}

// The sample index stays zero-based while the channel is reported from 1. At 48000 Hz sample 24000
// gives 0.5 seconds; the rate must be positive, which holds because candidates are searched for
// only with a valid rate.
juce::var findingFor (const DiscontinuityReport::Candidate& candidate, double sampleRate)
{
    auto* finding = new juce::DynamicObject();
    juce::var result (finding);
    finding->setProperty ("severity", "suspect");
    finding->setProperty ("kind", "click_candidate");
    finding->setProperty ("sample", (juce::int64) candidate.sample);
    finding->setProperty ("channel", candidate.channel + 1);
    finding->setProperty ("time_seconds", (double) candidate.sample / sampleRate);
    finding->setProperty ("delta_amplitude", candidate.delta);
    finding->setProperty ("local_background_peak_delta", candidate.background);
    finding->setProperty ("message", findingMessage);
    return result;
}
} // namespace

juce::var decibelsOrNull (double value)
{
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // values. A value of 0.5 passes and gives about -6.02 dB.
    if (! (value > 0.0))
        return {};
    const double db = 20.0 * std::log10 (value);
    return std::isfinite (db) ? juce::var (db) : juce::var();
}

void addLevelMetrics (juce::DynamicObject& target, const std::vector<ChannelLevels>& levels,
                      const char* peakKey, const char* rmsKey)
{
    juce::Array<juce::var> peak, peakDb, rms, rmsDb, dc;
    for (const auto& l : levels)
    {
        peak.add (l.peak);
        peakDb.add (decibelsOrNull (l.peak));
        // A channel without finite samples gets a linear RMS and DC of 0 and null decibels, just
        // like silence, so its count is what tells the two apart.
        const double channelRms = l.count > 0 ? std::sqrt (l.sumSquares / (double) l.count) : 0.0;
        rms.add (channelRms);
        rmsDb.add (l.count > 0 ? decibelsOrNull (channelRms) : juce::var());
        dc.add (l.count > 0 ? l.sum / (double) l.count : 0.0);
    }
    target.setProperty (peakKey, peak);
    target.setProperty ("peak_dbfs", peakDb);
    target.setProperty (rmsKey, rms);
    target.setProperty ("rms_dbfs", rmsDb);
    target.setProperty ("dc", dc);
    target.setProperty ("finite_samples_per_channel", countArray (levels));
    target.setProperty ("finite_samples", countArray (levels));
}

juce::var summarizeCapture (const juce::AudioBuffer<float>& capture, double sampleRate)
{
    const int channels = capture.getNumChannels();
    const int frames = capture.getNumSamples();
    const bool rateValid = std::isfinite (sampleRate) && sampleRate > 0.0;

    auto* summary = new juce::DynamicObject();
    juce::var result (summary);
    summary->setProperty ("schema_version", 1);
    summary->setProperty ("method", "ios-full-capture-v1");
    summary->setProperty ("sample_rate", std::isfinite (sampleRate) ? juce::var (sampleRate) : juce::var());
    summary->setProperty ("frames", frames);
    summary->setProperty ("channels", channels);
    {
        const double duration = rateValid ? (double) frames / sampleRate : 0.0;
        // A minuscule rate can pass rateValid and still overflow the division: 48000 frames at
        // 1e-305 Hz exceed the double range, and the duration becomes null.
        summary->setProperty ("duration_seconds", rateValid && std::isfinite (duration) ? juce::var (duration) : juce::var());
    }

    // Levels and nonfinite counts.
    std::vector<ChannelLevels> levels ((size_t) channels);
    // Shared by all channels, so the counts describe the whole capture.
    NonfiniteCounts nonfinite;
    for (int c = 0; c < channels; ++c)
        levels[(size_t) c] = accumulateChannel (capture.getReadPointer (c), frames, nonfinite);
    addLevelMetrics (*summary, levels, "peak", "rms");
    {
        auto* counts = new juce::DynamicObject();
        juce::var countsVar (counts);
        counts->setProperty ("nan", (juce::int64) nonfinite.nan);
        counts->setProperty ("positive_inf", (juce::int64) nonfinite.positiveInf);
        counts->setProperty ("negative_inf", (juce::int64) nonfinite.negativeInf);
        counts->setProperty ("total", (juce::int64) nonfinite.total());
        summary->setProperty ("nonfinite", countsVar);
    }

    // Stereo and mid/side: a mono buffer pairs channel 1 with itself.
    {
        StereoStatistics s;
        // Channel 0 may be read only if it exists. With mono both pointers are equal, so mid is
        // the channel itself and side is 0.
        if (channels > 0)
            s = accumulateStereo (capture.getReadPointer (0), capture.getReadPointer (channels > 1 ? 1 : 0), frames);

        auto* stereo = new juce::DynamicObject();
        juce::var stereoVar (stereo);
        stereo->setProperty ("available", channels > 1);
        stereo->setProperty ("convention", "M=(L+R)/2; S=(L-R)/2; mono M=channel 1 and S=0");
        stereo->setProperty ("channel_pair", channels >= 2 ? juce::var (juce::Array<juce::var> { 1, 2 }) : juce::var());

        juce::var correlation;
        // A constant channel has no variance, which leaves the correlation undefined and therefore
        // null. Mono also stays null instead of reporting a trivial 1.
        if (channels >= 2 && s.sll > 0.0 && s.srr > 0.0)
        {
            const double r = s.slr / std::sqrt (s.srr * s.sll);
            // Rounding can carry the quotient slightly past 1 for identical channels, hence the
            // clamp.
            if (std::isfinite (r))
                correlation = juce::jlimit (-1.0, 1.0, r);
        }
        stereo->setProperty ("correlation", correlation);
        stereo->setProperty ("finite_pairs", (juce::int64) s.pairs);
        const double midRms = s.pairs > 0 ? std::sqrt (s.midSquares / (double) s.pairs) : 0.0;
        const double sideRms = s.pairs > 0 ? std::sqrt (s.sideSquares / (double) s.pairs) : 0.0;
        stereo->setProperty ("mid_rms", midRms);
        stereo->setProperty ("side_rms", sideRms);
        stereo->setProperty ("mid_peak", s.midPeak);
        stereo->setProperty ("side_peak", s.sidePeak);
        stereo->setProperty ("mid_rms_dbfs", decibelsOrNull (midRms));
        stereo->setProperty ("side_rms_dbfs", decibelsOrNull (sideRms));
        summary->setProperty ("stereo", stereoVar);
    }

    // Click suspects.
    const auto report = rateValid ? detectDiscontinuities (capture, sampleRate) : DiscontinuityReport {};
    // Counts every deduplicated suspect, while findings holds just the retained ones, so this
    // number can exceed the length of that array.
    summary->setProperty ("click_candidate_count", (juce::int64) report.totalCandidates);
    {
        juce::Array<juce::var> findings;
        for (const auto& candidate : report.candidates)
            findings.add (findingFor (candidate, sampleRate));
        summary->setProperty ("findings", findings);
    }
    {
        auto* detector = new juce::DynamicObject();
        juce::var detectorVar (detector);
        // False when the detector did not complete, for example with an invalid rate or fewer than
        // two frames. An empty findings array then means unmeasured, not that no suspect was
        // found.
        detector->setProperty ("available", report.valid);
        detector->setProperty ("method", "First-difference outlier with local edge-novelty gating; 0.5 ms deduplication");
        detector->setProperty ("threshold_amplitude_per_channel", numberArray (report.thresholds));
        // These descriptions are literals and do not follow the detector's constants, so a change
        // to its factors or window lengths needs a matching edit here.
        detector->setProperty ("criterion", "delta > max(0.05, 8 * global RMS first difference, 1.5 * surrounding peak difference)");
        detector->setProperty ("retained_candidate_limit", discontinuity::retainedCandidateLimit);
        detector->setProperty ("limitation",
                               "Amplitude-transition suspects, not confirmed phase errors. May miss quieter, repeated, or "
                               "slope-only discontinuities; intentional transients may be marked. Local context is 50 ms "
                               "each side excluding a 1 ms guard, capped at 65536 samples.");
        summary->setProperty ("click_detector", detectorVar);
    }

    // Invalid input takes precedence: a capture with NaN samples and a rate of 0 is
    // invalid_capture, not numerical_failure. Click suspects do not influence the status.
    const char* status = "measured";
    if (! rateValid || channels == 0 || frames == 0)
        status = "invalid_capture";
    else if (nonfinite.total() > 0)
        status = "numerical_failure";
    summary->setProperty ("status", status);
    summary->setProperty ("interpretation", interpretationText);
    return result;
}
} // namespace lab::mobile_analysis
