/*
 * Subtracts one capture from another sample by sample and returns an object that says whether they
 * were identical, different or invalid. Shape and rate facts are recorded first, so a refused pair
 * still explains itself. A usable pair then goes through one loop that fills the caller's
 * residual, feeds the per-channel levels and counts nonfinite, overflowing and differing samples.
 * The final status is derived from those counts alone, with invalid taking precedence over
 * different.
 */
#include "analysis/NullResidual.h"

#include "analysis/CaptureSummary.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace lab
{
namespace
{
constexpr const char* residualInterpretation =
    "The residual is online minus offline with no alignment, gain matching, or normalization. Differences can "
    "reflect randomness, free-running state, mode changes, or scheduling; they are not automatically defects. "
    "Equal finite samples are exact cancellation, not a device-delivery certificate.";

// An exponent field of all ones means infinity or NaN. Testing the bits still works in builds
// where the compiler may assume that all maths is finite.
inline bool isFiniteSample (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) != 0x7f800000u;
}
} // namespace

juce::var nullResidual (const juce::AudioBuffer<float>& online, const juce::AudioBuffer<float>& offline,
                        double sampleRate, juce::AudioBuffer<float>& residual)
{
    const int channels = online.getNumChannels();
    const int frames = online.getNumSamples();
    const bool sameShape = channels > 0 && frames > 0 && offline.getNumChannels() == channels
                           && offline.getNumSamples() == frames;
    const bool rateValid = std::isfinite (sampleRate) && sampleRate > 0.0;
    // Widened before the multiplication, since 65536 x 65536 would overflow an int. A product
    // equal to the limit passes, for example 2 channels of 33554432 frames.
    const bool overBudget = (juce::int64) channels * (juce::int64) frames > nullResidualSampleLimit;

    auto* evidence = new juce::DynamicObject();
    // The var holds the reference count that keeps the object alive, so the raw pointer is usable
    // as long as result exists.
    juce::var result (evidence);
    evidence->setProperty ("schema_version", 1);
    evidence->setProperty ("method", "samplewise-online-minus-offline-v1");
    // A NaN or infinite rate is stored as an empty value because JSON has no number for it.
    evidence->setProperty ("sample_rate", std::isfinite (sampleRate) ? juce::var (sampleRate) : juce::var());
    evidence->setProperty ("online_frames", frames);
    evidence->setProperty ("offline_frames", offline.getNumSamples());
    evidence->setProperty ("channels", channels);
    evidence->setProperty ("length_mismatch", frames != offline.getNumSamples());
    evidence->setProperty ("channel_mismatch", channels != offline.getNumChannels());
    evidence->setProperty ("residual_memory_limit_exceeded", overBudget);
    evidence->setProperty ("interpretation", residualInterpretation);

    // The reason names the first failing test in the order shape, rate, size, even when several
    // fail.
    if (! sameShape || ! rateValid || overBudget)
    {
        residual.setSize (0, 0);
        evidence->setProperty ("status", "invalid");
        evidence->setProperty ("exact_match", false);
        evidence->setProperty ("compared_frames", 0);
        evidence->setProperty ("frames", 0);
        evidence->setProperty ("reason", ! sameShape ? "Captures must have the same nonempty channel/frame shape."
                                         : ! rateValid ? "Sample rate must be finite and positive."
                                                       : "Residual exceeds the 256 MiB memory budget.");
        return result;
    }

    // The new memory is not cleared, so the loop below has to write every sample, including those
    // it cannot subtract.
    residual.setSize (channels, frames, false, false, false);
    residual.setNotClear();

    // The difference of two finite floats can reach about 6.8e38, beyond what a float holds.
    constexpr double largestFloat = 3.4028234663852886e38;
    const float quietNaN = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();

    std::vector<mobile_analysis::ChannelLevels> levels ((size_t) channels);
    juce::int64 nonfiniteOnline = 0, nonfiniteOffline = 0, nonfiniteSamples = 0;
    juce::int64 overflowSamples = 0, differentSamples = 0;
    int firstDifference = -1;

    for (int c = 0; c < channels; ++c)
    {
        const float* a = online.getReadPointer (c);
        const float* b = offline.getReadPointer (c);
        float* out = residual.getWritePointer (c);
        auto& record = levels[(size_t) c];
        for (int i = 0; i < frames; ++i)
        {
            const float x = a[i], y = b[i];
            const bool xFinite = isFiniteSample (x), yFinite = isFiniteSample (y);
            // A pair with two nonfinite sides counts once here but once on each side too, so the
            // two input counts can add up to more than the total. The pair stays out of the levels
            // and leaves a NaN at its position.
            if (! xFinite || ! yFinite)
            {
                ++nonfiniteSamples;
                nonfiniteOnline += xFinite ? 0 : 1;
                nonfiniteOffline += yFinite ? 0 : 1;
                out[i] = quietNaN;
                continue;
            }
            const double d = (double) x - (double) y;
            record.add (d);
            if (x != y)
            {
                ++differentSamples;
                // Channels are scanned one after another, so a later channel can hold the earlier
                // difference: 500 in channel 0 and 20 in channel 1 gives 20.
                if (firstDifference < 0 || i < firstDifference)
                    firstDifference = i;
            }
            // For example, 3e38 minus -3e38 is 6e38 and becomes +infinity. The levels have already
            // taken the double value, and the sample also counts as different.
            if (std::abs (d) > largestFloat)
            {
                out[i] = d > 0.0 ? infinity : -infinity;
                ++overflowSamples;
            }
            else
            {
                out[i] = (float) d;
            }
        }
    }

    mobile_analysis::addLevelMetrics (*evidence, levels, "peak_abs_difference", "rms_difference");
    {
        auto* inputs = new juce::DynamicObject();
        juce::var inputsVar (inputs);
        inputs->setProperty ("online", (juce::int64) nonfiniteOnline);
        inputs->setProperty ("offline", (juce::int64) nonfiniteOffline);
        evidence->setProperty ("nonfinite_inputs", inputsVar);
    }
    evidence->setProperty ("nonfinite_samples", (juce::int64) nonfiniteSamples);
    evidence->setProperty ("residual_overflow_samples", (juce::int64) overflowSamples);
    evidence->setProperty ("different_samples", (juce::int64) differentSamples);
    evidence->setProperty ("first_difference_sample", firstDifference >= 0 ? juce::var (firstDifference) : juce::var());
    evidence->setProperty ("compared_frames", frames);
    evidence->setProperty ("frames", frames);
    evidence->setProperty ("exact_match", nonfiniteSamples == 0 && overflowSamples == 0 && differentSamples == 0);
    // Unlike the early return, an invalid status here comes without a reason and leaves the
    // residual at full size.
    evidence->setProperty ("status", (nonfiniteSamples > 0 || overflowSamples > 0) ? "invalid"
                                     : differentSamples > 0                        ? "different"
                                                                                   : "identical");
    return result;
}
} // namespace lab
