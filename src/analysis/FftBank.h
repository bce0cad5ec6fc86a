#pragma once

#include <algorithm>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace lab::mobile_analysis
{
// FFT order for whole-signal analysis: 13 (8192 points) up to 48 kHz, growing with the rate to 16.
int fftOrderForSampleRate (double sampleRate);

// FFT order for a shown frequency span: narrower spans get longer transforms; 13 .. 17.
int fftOrderForSpan (double sampleRate, double lowHz, double highHz);

namespace detail
{
// The FFT engines of one worker, one juce::dsp::FFT per order, created on first request.
// Not thread-safe: one thread at a time uses a set.
class FftEngineSet
{
public:
    FftEngineSet() = default;
    FftEngineSet (FftEngineSet&&) noexcept = default;
    FftEngineSet& operator= (FftEngineSet&&) noexcept = default;

    juce::dsp::FFT* engine (int order);

private:
    std::array<std::unique_ptr<juce::dsp::FFT>, 20> fixed;
    std::unordered_map<int, std::unique_ptr<juce::dsp::FFT>> others;
};

// A fixed list of engine sets behind one mutex, held only while an engine is found or created.
// Each worker asks for the set whose index is its worker index, so an engine is never shared.
class FftBank
{
public:
    explicit FftBank (int bankCount);

    // The engine of an order in one set; the index is clamped to 0 .. size() - 1. The engine
    // stays owned by the bank.
    juce::dsp::FFT* fft (int bankIndex, int order);

    int size() const noexcept { return (int) sets.size(); }

private:
    std::mutex mutex;
    std::vector<FftEngineSet> sets;
};

// Real forward transforms straight through FFTW: out of place on aligned buffers, which lets it
// choose a plan without the copies an in-place, unaligned transform needs (juce::dsp::FFT runs
// in place on the caller's buffer). One plan per size for the process, made on first request and
// executed on each worker's own buffers from AlignedFloats, aligned like the planning buffers.
// Thread-safe: any number of threads may execute the same plan on their own buffers.
class RealTransformPlan
{
public:
    // The process-wide plan of a size (a power of two >= 2); throws std::bad_alloc when FFTW
    // cannot make it.
    static const RealTransformPlan& forSize (int size);

    int size() const noexcept { return n; }

    // in: size() aligned floats (preserved); out: size() / 2 + 1 aligned complex values as
    // (re, im) pairs, unnormalised like juce::dsp::FFT's real-only forward transform.
    void forward (float* in, float* out) const noexcept;

    RealTransformPlan (const RealTransformPlan&) = delete;
    RealTransformPlan& operator= (const RealTransformPlan&) = delete;

private:
    explicit RealTransformPlan (int size);

    int n = 0;
    void* plan = nullptr; // fftwf_plan
};

// An FFTW-aligned float buffer that grows on request; one per worker.
class AlignedFloats
{
public:
    AlignedFloats() = default;
    AlignedFloats (AlignedFloats&& other) noexcept;
    AlignedFloats& operator= (AlignedFloats&& other) noexcept;
    AlignedFloats (const AlignedFloats&) = delete;
    AlignedFloats& operator= (const AlignedFloats&) = delete;
    ~AlignedFloats();

    // At least count floats, zeroed when (re)allocated; earlier contents are kept otherwise.
    // Throws std::bad_alloc.
    float* reserve (size_t count);

    float* data() const noexcept { return values; }
    size_t size() const noexcept { return capacity; }

private:
    float* values = nullptr;
    size_t capacity = 0;
};

// A periodic 4-term Blackman-Harris window; immutable once built and shared.
struct BlackmanHarrisWindow
{
    int size = 0;
    double sum = 0.0;                // sum of the stored float coefficients, in double
    std::vector<float> coefficients; // size values
};

// The spectrograms' window family: the smallest window is the power of two nearest
// smallestWindowSeconds at the rate (512 samples at 44.1 and 48 kHz), from 2^8 to 2^13 samples;
// the largest is windowFamilyOctaves above it, at most 2^17.
constexpr double smallestWindowSeconds = 0.0106666666666667; // 512 samples at 48 kHz, about 10.67 ms
constexpr int windowFamilyOctaves = 6;
constexpr int largestWindowExponentLimit = 17;
// A row's long window spans about 26 cycles of its centre frequency, its short window (the
// envelope, which keeps attacks sharp) 2.
constexpr double longWindowCycles = 26.0;
constexpr double shortWindowCycles = 2.0;

inline int smallestWindowExponent (double sampleRate) noexcept
{
    return (int) std::clamp<long> (std::lround (std::log2 (sampleRate) + std::log2 (smallestWindowSeconds)), 8, 13);
}

inline int largestWindowExponent (int smallestExponent) noexcept
{
    return std::min (smallestExponent + windowFamilyOctaves, largestWindowExponentLimit);
}

// Computes a window without caching it (size <= 0 gives an empty window).
BlackmanHarrisWindow makeBlackmanHarrisWindow (int size);

// The process-wide cached window of a size; every caller gets the same object per size.
// Empty pointer when size <= 0.
std::shared_ptr<const BlackmanHarrisWindow> getBlackmanHarrisWindow (int size);

// Fills buffer[0 .. window.size) with the windowed samples of one channel from frameStart on
// (positions outside 0 .. numFrames - 1 and nonfinite samples give 0; others float(s * gain) * w[k]),
// and zeroes buffer[window.size .. transformSize) (the zero padding; the second half of a 2N-float
// transform buffer is the transform's own). Returns the nonfinite samples met.
int64_t fillWindowedFrame (const float* channel, int64_t numFrames, int64_t frameStart,
                           const BlackmanHarrisWindow& window, double gain,
                           float* buffer, int transformSize) noexcept;

// The frame power spectrum of one analysis frame: for each channel fill, transform (real-only,
// non-negative frequencies) and add weight * (re^2 + im^2) of bins lo .. hi into accumulator[k - lo]
// (edgeWeight at bin 0 and bin N/2, innerWeight elsewhere). buffer holds 2 * fft.getSize() floats.
// Returns the nonfinite samples met on the first channel.
int64_t accumulateFramePower (const float* const* channels, int numChannels, int64_t numFrames,
                              int64_t frameStart, const BlackmanHarrisWindow& window, double gain,
                              const juce::dsp::FFT& fft, double innerWeight, double edgeWeight,
                              int lo, int hi, float* buffer, double* accumulator) noexcept;
// The same through a RealTransformPlan, out of place: input holds plan.size() aligned floats whose
// zero padding [window.size, plan.size()) the caller cleared once (it is left as it is: only the
// window's samples are written); output holds plan.size() + 2 aligned floats.
int64_t accumulateFramePower (const float* const* channels, int numChannels, int64_t numFrames,
                              int64_t frameStart, const BlackmanHarrisWindow& window, double gain,
                              const RealTransformPlan& plan, double innerWeight, double edgeWeight,
                              int lo, int hi, float* input, float* output, double* accumulator) noexcept;

// The lowest bins of a long zero-padded real transform, computed exactly (up to float rounding)
// from short transforms: with N = P * Q, bin k < Q / 2 of the N-point transform is
// sum over p of exp(-2 pi i p k / N) * Y_p[k], where Y_p is the Q-point transform of the
// samples p, p + P, p + 2P, ... Long analysis windows that only feed low bands need a few dozen
// bins of a 32768- or 65536-point transform; P transforms of Q = 1024 points cost about a third.
class LowBinTransform
{
public:
    // binCount bins 0 .. binCount - 1 of a transformSize-point transform (powers of two).
    LowBinTransform (int transformSize, int binCount);

    // True when the split is available and cheaper than the full transform.
    bool isWorthwhile() const noexcept { return worthwhile; }
    int subOrder() const noexcept { return order; }
    int scratchFloats() const noexcept { return 2 * subSize; }

    int subTransformSize() const noexcept { return subSize; }

    // frame holds frameLength windowed samples (the rest of the transform is zero padding).
    // Adds innerWeight * |X[k]|^2 (edgeWeight at bin 0) into accumulator[k]. subFft has order
    // subOrder(); scratch holds scratchFloats() floats and spectrum 2 * binCount doubles.
    void accumulatePower (const float* frame, int frameLength, const juce::dsp::FFT& subFft, float* scratch,
                          double* spectrum, double innerWeight, double edgeWeight, double* accumulator) const noexcept;

    // The same with any short real transform: transform (row) turns the subTransformSize() samples
    // in row into bins and returns them interleaved (re, im), at least binCount of them.
    template <typename ShortTransform>
    void accumulatePowerWith (const float* frame, int frameLength, float* row, ShortTransform&& transform,
                              double* spectrum, double innerWeight, double edgeWeight, double* accumulator) const noexcept
    {
        frameLength = std::min (frameLength, size);
        std::fill (spectrum, spectrum + 2 * bins, 0.0);
        for (int p = 0; p < blocks; ++p)
        {
            // samples p, p + P, ... of the frame; positions past the frame are the zero padding
            int q = 0;
            for (int j = p; j < frameLength; j += blocks, ++q)
                row[q] = frame[j];
            std::fill (row + q, row + subSize, 0.0f);

            const float* y = transform (row);
            addShortTransform (p, y, spectrum);
        }

        addLowBinPower (spectrum, innerWeight, edgeWeight, accumulator);
    }

    // Floats of the grouped buffer accumulatePowerGrouped needs: all short transforms' inputs,
    // groupedPitch() floats apart (a multiple of 16, so every row keeps the buffer's alignment).
    int groupedPitch() const noexcept { return subSize + 16; }
    int groupedFloats() const noexcept { return blocks * groupedPitch(); }

    // The same as accumulatePowerWith, with the frame regrouped into all its short rows at once
    // (a blocked transpose, far cheaper than one strided pass over the frame per row): grouped
    // holds groupedFloats() floats, row p at grouped + p * groupedPitch(); transform (row)
    // may read, but must not change, its row.
    template <typename ShortTransform>
    void accumulatePowerGrouped (const float* frame, int frameLength, float* grouped, ShortTransform&& transform,
                                 double* spectrum, double innerWeight, double edgeWeight, double* accumulator) const noexcept
    {
        frameLength = std::min (frameLength, size);
        const size_t pitch = (size_t) groupedPitch();
        const int usedRows = (frameLength + blocks - 1) / blocks; // q values that can hold samples
        // Frame row q (samples q * P .. q * P + P - 1) becomes column q of the grouped rows, 16
        // frame rows at a time: the 16 source lines stay in the first-level cache while each
        // grouped row gets one whole cache line; the padded pitch keeps the P rows from sharing
        // cache sets.
        const int fullRows = frameLength / blocks; // frame rows without padding
        for (int q0 = 0; q0 < fullRows; q0 += 16)
        {
            const int q1 = std::min (q0 + 16, fullRows);
            for (int p = 0; p < blocks; ++p)
            {
                const float* source = frame + p;
                float* target = grouped + (size_t) p * pitch;
                for (int q = q0; q < q1; ++q)
                    target[q] = source[(size_t) q * (size_t) blocks];
            }
        }
        if (fullRows < usedRows) // the last frame row, partly padding
        {
            const float* source = frame + (size_t) fullRows * (size_t) blocks;
            const int count = frameLength - fullRows * blocks;
            float* target = grouped + fullRows;
            for (int p = 0; p < count; ++p)
                target[(size_t) p * pitch] = source[p];
            for (int p = count; p < blocks; ++p)
                target[(size_t) p * pitch] = 0.0f;
        }
        for (int p = 0; p < blocks; ++p)
            std::fill (grouped + (size_t) p * pitch + usedRows, grouped + (size_t) p * pitch + subSize, 0.0f);

        std::fill (spectrum, spectrum + 2 * bins, 0.0);
        for (int p = 0; p < blocks; ++p)
        {
            const float* y = transform (grouped + (size_t) p * pitch);
            addShortTransform (p, y, spectrum);
        }

        addLowBinPower (spectrum, innerWeight, edgeWeight, accumulator);
    }

private:
    // Adds the twiddled bins of short transform p (interleaved re, im) into the long spectrum.
    void addShortTransform (int p, const float* y, double* spectrum) const noexcept
    {
        const double* w = twiddles.data() + (size_t) p * (size_t) bins * 2;
        for (int k = 0; k < bins; ++k)
        {
            const double yr = y[2 * k], yi = y[2 * k + 1];
            const double wr = w[2 * k], wi = w[2 * k + 1];
            spectrum[2 * k] += wr * yr - wi * yi;
            spectrum[2 * k + 1] += wr * yi + wi * yr;
        }
    }

    // Adds the weighted power of the long spectrum's low bins (bin N/2 never falls among them).
    void addLowBinPower (const double* spectrum, double innerWeight, double edgeWeight, double* accumulator) const noexcept
    {
        for (int k = 0; k < bins; ++k)
        {
            const double re = spectrum[2 * k], im = spectrum[2 * k + 1];
            accumulator[k] += (k == 0 ? edgeWeight : innerWeight) * (re * re + im * im);
        }
    }

    int size = 0, bins = 0, subSize = 0, order = 0, blocks = 0;
    bool worthwhile = false;
    std::vector<double> twiddles; // blocks x bins complex values (re, im)
};

// Bins 0 .. binCount - 1 of a long zero-padded real transform through LowBinTransform's split,
// its short transforms run straight through FFTW (one process-wide plan per short size, out of
// place on aligned buffers). isAvailable() is false when the split does not pay (too few short
// transforms), and the caller then takes the full transform.
class LowBinPlan
{
public:
    LowBinPlan (int transformSize, int binCount);

    bool isAvailable() const noexcept { return plan != nullptr; }
    int outputComplex() const noexcept { return q / 2 + 1; }
    int subSize() const noexcept { return q; }
    int groupedFloats() const noexcept { return split.groupedFloats(); }

    // frame: frameLength windowed samples (the rest of the transform being zero); row:
    // groupedFloats() aligned floats (every short transform's input); output: outputComplex() aligned complex values; spectrum: 2 * binCount doubles.
    // Adds innerWeight * |X[k]|^2 (edgeWeight at bin 0) into accumulator[k].
    void accumulatePower (const float* frame, int frameLength, float* row, float* output, double* spectrum,
                          double innerWeight, double edgeWeight, double* accumulator) const noexcept;

private:
    LowBinTransform split; // the split and its twiddle factors
    int q = 0;
    void* plan = nullptr; // fftwf_plan, shared by every LowBinPlan of the same short size
};

// 10 log10(max(power, 1e-12)). The transforms call this for every needed bin of every frame, so
// it uses its own logarithm: exponent plus the atanh series of the mantissa reduced to
// [sqrt(1/2), sqrt(2)), accurate to about 1e-12 dB (std::log10 is several times slower here).
inline double powerToDecibels (double power) noexcept
{
    double x = power > 1e-12 ? power : 1e-12;
    if (! (x < 1e300)) // infinity; never met for finite frames
        return 10.0 * std::log10 (x);

    uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    int exponent = (int) ((bits >> 52) & 0x7ff) - 1023;
    bits = (bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL; // mantissa in [1, 2)
    double m;
    std::memcpy (&m, &bits, sizeof (m));
    if (m > 1.4142135623730951)
    {
        m *= 0.5;
        ++exponent;
    }

    const double z = (m - 1.0) / (m + 1.0);
    const double z2 = z * z;
    const double series = 1.0 + z2 * (1.0 / 3 + z2 * (1.0 / 5 + z2 * (1.0 / 7 + z2 * (1.0 / 9 + z2 * (1.0 / 11 + z2 * (1.0 / 13))))));
    const double ln = (double) exponent * 0.6931471805599453 + 2.0 * z * series;
    return ln * 4.3429448190325183; // 10 / ln(10)
}
} // namespace detail
} // namespace lab::mobile_analysis
