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

// A periodic 4-term Blackman-Harris window; immutable once built and shared.
struct BlackmanHarrisWindow
{
    int size = 0;
    double sum = 0.0;                // sum of the stored float coefficients, in double
    std::vector<float> coefficients; // size values
};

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
            const double* w = twiddles.data() + (size_t) p * (size_t) bins * 2;
            for (int k = 0; k < bins; ++k)
            {
                const double yr = y[2 * k], yi = y[2 * k + 1];
                const double wr = w[2 * k], wi = w[2 * k + 1];
                spectrum[2 * k] += wr * yr - wi * yi;
                spectrum[2 * k + 1] += wr * yi + wi * yr;
            }
        }

        for (int k = 0; k < bins; ++k)
        {
            const double re = spectrum[2 * k], im = spectrum[2 * k + 1];
            // bin N/2 never falls inside the low bins
            accumulator[k] += (k == 0 ? edgeWeight : innerWeight) * (re * re + im * im);
        }
    }

private:
    int size = 0, bins = 0, subSize = 0, order = 0, blocks = 0;
    bool worthwhile = false;
    std::vector<double> twiddles; // blocks x bins complex values (re, im)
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
