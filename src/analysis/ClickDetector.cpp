/*
 * Finds isolated jumps between neighbouring samples by reading the signal twice through a block
 * source. The first pass turns each channel's RMS first difference into a threshold; the second
 * rereads overlapping windows and keeps a jump only if it also stands out from the largest jump
 * around it. The source must therefore return the same samples on both passes and allow going
 * back. Cancellation or a failed read discards all results. The buffer and reader overloads supply
 * the source and share the same detection.
 */
#include "analysis/ClickDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lab
{
namespace discontinuity
{
// At 48000 Hz and with enough frames this gives a context of 2400, a guard of 48 and a
// deduplication distance of 24 samples. The guard stays below the context, so the window on each
// side spans at least one position.
Windows windowsFor (double sampleRate, juce::int64 frames)
{
    Windows w;
    // Clamp in double first so that huge rates cannot overflow the rounding.
    const auto roundClamped = [] (double value, juce::int64 low, juce::int64 high) {
        const double limited = std::min (std::max (value, (double) low - 1.0), (double) high + 1.0);
        return std::clamp ((juce::int64) std::llround (limited), low, high);
    };
    w.context = (int) roundClamped (0.05 * sampleRate, 4, 65536);
    w.guard = (int) roundClamped (0.001 * sampleRate, 2, w.context - 1);
    const juce::int64 dedupHigh = std::max<juce::int64> (2, frames);
    // Rounds down, unlike the other two: 22.05 samples at 44100 Hz become 22. Limiting comes
    // before the cast, as converting an out-of-range double to an integer is undefined.
    const double dedup = std::floor (std::min (std::max (0.0005 * sampleRate, 0.0), (double) dedupHigh));
    w.deduplication = std::clamp ((juce::int64) dedup, (juce::int64) 2, dedupHigh);
    return w;
}
} // namespace discontinuity

namespace
{
inline bool isFiniteSample (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) != 0x7f800000u;
}

// Indices into a jump array kept in decreasing jump order, so the front is the window's maximum.
class SlidingMaximum
{
public:
    // Keeps a pointer to the caller's array, which must stay in place during the walk. capacity
    // must cover all pushes until the next reset, since the indices never wrap round.
    void reset (const double* jumpsToUse, int capacity)
    {
        jumps = jumpsToUse;
        if ((int) indices.size() < capacity)
            indices.resize ((size_t) capacity);
        head = tail = 0;
    }

    // Indices must arrive in ascending order. Earlier entries that are no larger can be removed,
    // because the new one stays in the window longer: jumps 3, 1, 2 leave 3, 2.
    void push (int index) noexcept
    {
        const double value = jumps[index];
        while (tail > head && jumps[indices[(size_t) tail - 1]] <= value)
            --tail;
        indices[(size_t) tail++] = index;
    }

    void dropBefore (int lowest) noexcept
    {
        while (tail > head && indices[(size_t) head] < lowest)
            ++head;
    }

    double maximum() const noexcept { return tail > head ? jumps[indices[(size_t) head]] : 0.0; }

private:
    const double* jumps = nullptr;
    std::vector<int> indices;
    int head = 0, tail = 0;
};

struct PositionRecord
{
    double ratio = 0.0;
    juce::int64 sample = 0;
    int channel = 0;
    double delta = 0.0;
    double background = 0.0;
};
} // namespace

DiscontinuityReport detectDiscontinuities (juce::int64 frames, int channels, double sampleRate,
                                           const DiscontinuityBlockSource& source,
                                           const DiscontinuityCancellation& isCancelled)
{
    using namespace discontinuity;

    if (frames < 2 || channels < 1 || ! std::isfinite (sampleRate) || ! (sampleRate > 0.0) || ! source)
        return {};

    const auto cancelled = [&isCancelled] { return isCancelled && isCancelled(); };
    const auto windows = windowsFor (sampleRate, frames);
    const int C = windows.context;
    const int G = windows.guard;
    const juce::int64 D = windows.deduplication;
    // A window spans up to C + 1 samples before the block and C after it, so at most 2 * C +
    // blockLength + 1 are read.
    const int scratchLength = 2 * C + blockLength + 2;

    juce::AudioBuffer<float> scratch (channels, scratchLength);

    // Pass 1: RMS first difference per channel over finite neighbours.
    std::vector<double> sums ((size_t) channels, 0.0);
    std::vector<juce::int64> pairs ((size_t) channels, 0);
    // The last sample of each block is carried over so that the jump across a block boundary
    // counts too.
    std::vector<float> previous ((size_t) channels, 0.0f);
    std::vector<char> previousFinite ((size_t) channels, 0);

    for (juce::int64 start = 0; start < frames; start += blockLength)
    {
        const int count = (int) std::min<juce::int64> (blockLength, frames - start);
        if (cancelled() || ! source (scratch, start, count))
            return {};

        for (int c = 0; c < channels; ++c)
        {
            const float* x = scratch.getReadPointer (c);
            double sum = sums[(size_t) c]; // one running sum, in sample order
            juce::int64 n = pairs[(size_t) c];
            float prev = previous[(size_t) c];
            bool prevFinite = previousFinite[(size_t) c] != 0;
            for (int i = 0; i < count; ++i)
            {
                const float sample = x[i];
                const bool finite = isFiniteSample (sample);
                if (finite && prevFinite)
                {
                    const double d = (double) sample - (double) prev;
                    sum += d * d;
                    ++n;
                }
                prev = sample;
                // A nonfinite sample is remembered as such, so both differences that touch it are
                // left out.
                prevFinite = finite;
            }
            sums[(size_t) c] = sum;
            pairs[(size_t) c] = n;
            previous[(size_t) c] = prev;
            previousFinite[(size_t) c] = prevFinite ? 1 : 0;
        }
    }

    DiscontinuityReport report;
    report.thresholds.resize ((size_t) channels);
    for (int c = 0; c < channels; ++c)
    {
        // With a factor of 8 and a floor of 0.05, an RMS difference of 0.01 gives 0.08, while
        // 0.002 gives 0.016 and is raised to 0.05. A channel without finite pairs gets the floor.
        const double t = pairs[(size_t) c] > 0 ? globalFactor * std::sqrt (sums[(size_t) c] / (double) pairs[(size_t) c]) : 0.0;
        report.thresholds[(size_t) c] = t > amplitudeFloor ? t : amplitudeFloor;
    }

    // Pass 2: suspects against the local context, block by block.
    std::vector<double> jumps ((size_t) scratchLength, 0.0);
    std::vector<PositionRecord> records ((size_t) blockLength);
    SlidingMaximum left, right;
    std::vector<int> above;
    above.reserve ((size_t) blockLength);
    left.reset (jumps.data(), scratchLength);
    right.reset (jumps.data(), scratchLength);
    // Starts far enough back for a suspect at sample 1 to count, and lives outside the loop so
    // that deduplication works across blocks.
    juce::int64 lastCounted = -D - 1;

    for (juce::int64 u = 1; u < frames; u += blockLength)
    {
        const int n = (int) std::min<juce::int64> (blockLength, frames - u);
        // The window begins one sample before the context, since the jump at u - C needs its
        // predecessor. It is cut off at both ends of the capture.
        const juce::int64 s = std::max<juce::int64> (u - C - 1, 0);
        const juce::int64 e = std::min<juce::int64> (u + n + C, frames);
        const int count = (int) (e - s);
        if (cancelled() || ! source (scratch, s, count))
            return {};

        const int last = count - 1;
        const int firstPosition = (int) (u - s);
        const int endPosition = firstPosition + n; // one past the block's last local position
        bool anyRecord = false;
        std::fill (records.begin(), records.begin() + n, PositionRecord {});

        for (int c = 0; c < channels; ++c)
        {
            const float* x = scratch.getReadPointer (c);
            const double threshold = report.thresholds[(size_t) c];
            double* m = jumps.data();
            m[0] = 0.0;
            for (int k = 1; k <= last; ++k)
            {
                const float a = x[k - 1], b = x[k];
                // A jump touching a nonfinite sample becomes 0, so it is neither a suspect nor
                // raises the background.
                const double jump = (isFiniteSample (a) && isFiniteSample (b)) ? std::abs ((double) b - (double) a) : 0.0;
                m[k] = jump;
            }

            // Only a jump above the threshold can be a suspect, as the limit is never below it.
            above.clear();
            for (int k = firstPosition; k < endPosition; ++k)
                if (m[k] > threshold)
                    above.push_back (k);
            if (above.empty())
                continue;

            // With a background of 0.1, a factor of 1.5 and a threshold of 0.05 the limit is 0.15,
            // and a jump of 0.3 has ratio 2. Only a larger ratio replaces a record, so on a tie
            // the lower channel stays.
            const auto consider = [&] (int k, double background) {
                const double limit = std::max (backgroundFactor * background, threshold);
                if (m[k] > limit)
                {
                    const double ratio = m[k] / limit;
                    auto& record = records[(size_t) (k - firstPosition)];
                    if (ratio > record.ratio)
                    {
                        record = { ratio, s + k, c, m[k], background };
                        anyRecord = true;
                    }
                }
            };

            // Both branches find the same maxima; this only compares their cost. With n = 65536
            // and C = 2400, up to 54 jumps are scanned directly.
            if ((juce::int64) above.size() * (juce::int64) (2 * C) <= (juce::int64) n * 4)
            {
                // Few jumps to judge: scan each one's context directly.
                for (const int k : above)
                {
                    double background = 0.0;
                    // With C = 2400 and G = 48 the left side covers k - 2400 to k - 49, and the
                    // loop after it mirrors this to the right. The guard keeps the jump and its
                    // closest neighbours out of its own background.
                    for (int j = std::max (1, k - C), end = std::min (last, k - G - 1); j <= end; ++j)
                        background = std::max (background, m[j]);
                    for (int j = std::max (1, k + G + 1), end = std::min (last, k + C); j <= end; ++j)
                        background = std::max (background, m[j]);
                    consider (k, background);
                }
                continue;
            }

            // Many: walk the block with the two sliding maxima.
            left.reset (jumps.data(), scratchLength);
            // Both must start empty, because indices left from another channel were ordered by
            // jumps that have since been overwritten.
            right.reset (jumps.data(), scratchLength);
            int nextRight = std::max (1, firstPosition + G + 1);
            int nextLeft = std::max (1, firstPosition - C);
            for (int k = firstPosition; k < endPosition; ++k)
            {
                const int rightHigh = std::min (last, k + C);
                while (nextRight <= rightHigh)
                    right.push (nextRight++);
                right.dropBefore (std::max (1, k + G + 1));

                const int leftHigh = std::min (last, k - G - 1);
                while (nextLeft <= leftHigh)
                    left.push (nextLeft++);
                left.dropBefore (std::max (1, k - C));

                // The windows advance at every k, not only at suspects, because each index must be
                // pushed once and in order.
                if (m[k] > threshold)
                    consider (k, std::max (left.maximum(), right.maximum()));
            }
        }

        if (! anyRecord)
            continue;
        for (int p = 0; p < n; ++p)
        {
            // Distance is measured from the last counted suspect, so the earliest of a cluster
            // wins, not the strongest. With D = 24, suspects at 100, 110, 124 and 125 count as 100
            // and 125.
            const auto& record = records[(size_t) p];
            if (! (record.ratio > 0.0) || record.sample - lastCounted <= D)
                continue;
            ++report.totalCandidates;
            lastCounted = record.sample;
            // Past the limit only the total keeps growing, so the list holds the earliest
            // suspects.
            if ((int) report.candidates.size() < retainedCandidateLimit)
                report.candidates.push_back ({ record.sample, record.channel, record.delta, record.background, record.ratio });
        }
    }

    report.valid = true;
    return report;
}

DiscontinuityReport detectDiscontinuities (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int channels = buffer.getNumChannels();
    const auto source = [&buffer, channels] (juce::AudioBuffer<float>& scratch, juce::int64 start, int count) {
        if (start < 0 || count < 0 || start + count > buffer.getNumSamples() || count > scratch.getNumSamples())
            return false;
        for (int c = 0; c < channels; ++c)
        {
            // Zeros are written explicitly so that samples of the preceding block do not remain in
            // scratch.
            if (buffer.hasBeenCleared())
                scratch.clear (c, 0, count);
            else
                scratch.copyFrom (c, 0, buffer, c, (int) start, count);
        }
        return true;
    };
    return detectDiscontinuities (buffer.getNumSamples(), channels, sampleRate, source, {});
}

DiscontinuityReport detectDiscontinuities (juce::AudioFormatReader& reader, juce::int64 frames, int channels,
                                           double sampleRate, const std::atomic<juce::int64>* generationCounter,
                                           juce::int64 generation)
{
    // The reader fills at most a left and a right channel.
    channels = std::min (channels, 2);
    const auto source = [&reader, channels] (juce::AudioBuffer<float>& scratch, juce::int64 start, int count) {
        return reader.read (&scratch, 0, count, start, true, channels > 1);
    };
    const auto cancelled = [generationCounter, generation] {
        // Detection stops once the counter differs from the given generation; a null counter turns
        // this off. The check runs before each block is read, so a change during a block takes
        // effect at the next one.
        return generationCounter != nullptr && generationCounter->load() != generation;
    };
    return detectDiscontinuities (frames, channels, sampleRate, source, cancelled);
}
} // namespace lab
