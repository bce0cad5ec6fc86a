/*
 * Maps frequencies to plot positions and back, smooths spectrum columns and plans how raster
 * columns without a value are filled from their neighbours. The axis functions share one curve,
 * log1p(f / 20), which stays finite at 0 Hz where a plain logarithm would not. A caller gets taps
 * from smoothingKernel and passes them to smoothSpectrum, which convolves with them or, for a wide
 * radius or a null kernel, chains three boxFilter passes. The functions keep no state between
 * calls, so scratch memory comes from the caller.
 */
#include "analysis/FrequencyAxis.h"

#include <algorithm>
#include <cmath>

namespace lab::mobile_analysis
{
// A rate of 44100 gives 30000, because half of it is lower, while 192000 gives 96000. The result
// is therefore finite and at least 30000 for whatever rate comes in.
double displayMaxFrequency (double sampleRate) noexcept
{
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return 30000.0;
    return std::max (30000.0, sampleRate * 0.5);
}

double shiftedLogFraction (double frequency, double maximum) noexcept
{
    if (! std::isfinite (maximum) || ! (maximum > 0.0))
        maximum = 30000.0;
    // NaN is replaced first because std::clamp would pass it through. With a maximum of 30000, 20
    // Hz lands at log1p(1) / log1p(1500), about 0.095.
    const double f = std::clamp (std::isnan (frequency) ? 0.0 : frequency, 0.0, maximum);
    return std::log1p (f / 20.0) / std::log1p (maximum / 20.0);
}

// Negative input counts as 0 Hz; below -20 the logarithm would have no real value.
static double shiftedLog (double x) noexcept
{
    return std::log1p (std::max (x, 0.0) / 20.0);
}

double frequencyToAxis (double frequency, double lowHz, double highHz, bool linear) noexcept
{
    double position;
    // The tiny lower bounds on the divisors keep equal limits from dividing by zero.
    if (linear)
        position = (frequency - lowHz) / std::max (highHz - lowHz, 1e-9);
    else
        position = (shiftedLog (frequency) - shiftedLog (lowHz))
                 / std::max (shiftedLog (highHz) - shiftedLog (lowHz), 1e-12);
    return std::clamp (position, 0.0, 1.0);
}

// Undoes frequencyToAxis after flipping the direction, so frequencyToAxis gives 1 - position for
// the result. On the log axis from 0 to 30000 Hz, position 0.5 halves log1p(1500), and expm1 turns
// that into about 755 Hz.
double axisToFrequency (double position, double lowHz, double highHz, bool linear) noexcept
{
    const double e = std::clamp (1.0 - position, 0.0, 1.0);
    if (linear)
        return lowHz + (highHz - lowHz) * e;

    const double gLow = shiftedLog (lowHz);
    const double gHigh = shiftedLog (highHz);
    return 20.0 * std::expm1 (gLow + (gHigh - gLow) * e);
}

// The running sums in boxFilter add and subtract, so rounding can leave a slightly negative rest
// where the true mean is 0.
static inline double nonNegativeMean (double sum, double width) noexcept
{
    const double mean = sum / width;
    return mean > 0.0 ? mean : 0.0; // NaN and negative means become 0
}

void boxFilter (const double* input, double* output, int n, int r, bool zeroPadding) noexcept
{
    if (n <= 0)
        return;
    r = std::max (r, 0);
    const double width = 2.0 * r + 1.0;

    if (zeroPadding)
    {
        // Before step k the sum covers input[k - r] to input[k + r], with missing values as 0. The
        // divisor stays the full width, so the ends fade: {3, 3, 3} with r = 1 becomes {2, 3, 2}.
        double sum = 0.0;
        for (int i = 0; i <= std::min (r, n - 1); ++i)
            sum += input[i];

        for (int k = 0; k < n; ++k)
        {
            // read what leaves and enters before writing, so output may alias input ahead of k
            const double leaving = k - r >= 0 ? input[k - r] : 0.0;
            const double entering = k + r + 1 < n ? input[k + r + 1] : 0.0;
            output[k] = nonNegativeMean (sum, width);
            sum += entering - leaving;
        }
        return;
    }

    // The first value counts r + 1 times, for index 0 and the r positions before it. Repeating the
    // end values this way keeps {3, 3, 3} unchanged with r = 1.
    double sum = (double) (r + 1) * input[0];
    for (int i = 1; i <= r; ++i)
        sum += input[std::min (i, n - 1)];

    for (int k = 0; k < n; ++k)
    {
        output[k] = nonNegativeMean (sum, width);
        if (k + 1 < n)
            sum += input[std::min (k + r + 1, n - 1)] - input[std::max (k - r, 0)];
    }
}

namespace
{
// Above this radius smoothSpectrum runs box passes instead of the kernel.
constexpr int largestKernelRadius = 12;
} // namespace

// The radius must not be negative, since the tap count 2 * radius + 1 becomes the vector's size.
std::vector<double> smoothingKernel (int radius)
{
    constexpr double twoPi = 6.283185307179586;
    std::vector<double> kernel;
    if (radius > largestKernelRadius)
        return kernel;
    kernel.resize ((size_t) (2 * radius + 1));
    double sum = 0.0;
    for (int j = -radius; j <= radius; ++j)
    {
        // The half turn puts the window's peak on the middle tap: j = 0 gives theta = pi, where
        // the four terms add up to 1. Radius 0 thus yields a single tap of 1.
        const double theta = ((double) j / (double) (2 * radius + 1) + 0.5) * twoPi;
        const double tap = 0.35875 - 0.48829 * std::cos (theta) + 0.14128 * std::cos (2.0 * theta)
                         - 0.01168 * std::cos (3.0 * theta);
        kernel[(size_t) (j + radius)] = tap;
        sum += tap;
    }
    // With taps that sum to 1, a flat spectrum keeps its level.
    for (auto& tap : kernel)
        tap /= sum;
    return kernel;
}

void smoothSpectrum (const double* input, int n, int radius, const double* kernel, bool zeroPadding,
                     double* output, double* scratchA, double* scratchB) noexcept
{
    if (n <= 0)
        return;

    if (radius > largestKernelRadius || kernel == nullptr)
    {
        // Radius 20 gives 5.24 and so a box radius of 5. Small radii, which get here only without
        // a kernel, are raised to 1.
        const int box = std::max (1, (int) std::lround (0.277 * radius - 0.3));
        boxFilter (input, scratchA, n, box, zeroPadding);
        boxFilter (scratchA, scratchB, n, box, zeroPadding);
        boxFilter (scratchB, output, n, box, zeroPadding);
        return;
    }

    const double* x = input;
    // Each output needs neighbours on both sides, so writing in place would feed smoothed values
    // back in. The copy goes to whichever scratch array is not the input itself.
    if (input == output)
    {
        double* copy = scratchA != input ? scratchA : scratchB;
        std::copy (input, input + n, copy);
        x = copy;
    }

    const int R = std::max (radius, 0);
    for (int k = 0; k < n; ++k)
    {
        double sum = 0.0;
        for (int j = -R; j <= R; ++j)
        {
            int i = k + j;
            double value;
            if (i < 0 || i >= n)
            {
                // A skipped tap counts as a zero sample; the remaining taps are not rescaled, so
                // levels drop towards the ends.
                if (zeroPadding)
                    continue;
                i = std::clamp (i, 0, n - 1);
            }
            value = x[i];
            sum += kernel[R + j] * value;
        }
        output[k] = sum;
    }
}

std::vector<InterpolationEntry> buildInterpolationMap (const int64_t* positions, int64_t length, int count)
{
    std::vector<InterpolationEntry> map;
    if (count <= 0 || positions == nullptr)
        return map;

    std::vector<int> valid;
    valid.reserve ((size_t) count);
    for (int j = 0; j < count; ++j)
        if (positions[j] >= 0)
            valid.push_back (j);

    if (valid.empty() || (int) valid.size() == count)
        return map;

    map.resize ((size_t) count);
    size_t cursor = 0;

    for (int j = 0; j < count; ++j)
    {
        // This is the sample position at the column's centre. With 4 columns over 400 samples and
        // positions {50, -1, -1, 350}, column 1 sits at 150 and gets { 0, 3, 1/3 }.
        const double x = ((double) j + 0.5) * (double) length / (double) count;
        // The cursor only moves forward, which relies on the valid positions rising with the
        // column index.
        while (cursor + 1 < valid.size() && (double) positions[valid[cursor + 1]] <= x)
            ++cursor;

        const int current = valid[cursor];
        if (x <= (double) positions[valid.front()])
        {
            map[(size_t) j] = { valid.front(), valid.front(), 0.0 };
        }
        else if (cursor + 1 < valid.size())
        {
            const int next = valid[cursor + 1];
            const double from = (double) positions[current];
            const double to = (double) positions[next];
            // Two columns with the same position would divide by zero, so the earlier one is taken
            // whole.
            const double w = to > from ? std::clamp ((x - from) / (to - from), 0.0, 1.0) : 0.0;
            map[(size_t) j] = { current, next, w };
        }
        else
        {
            map[(size_t) j] = { current, current, 0.0 };
        }
    }

    return map;
}
} // namespace lab::mobile_analysis
