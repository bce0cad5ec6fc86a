#pragma once

#include <cstdint>
#include <vector>

namespace lab::mobile_analysis
{
// The shift of the shifted-log axis log1p(f / shiftedLogShiftHz).
constexpr double shiftedLogShiftHz = 20.0;

// Display frequency ceiling: the larger of 30000 Hz and half the rate (30000 for invalid rates).
double displayMaxFrequency (double sampleRate) noexcept;

// Position 0 .. 1 of a frequency on the shifted-log axis log1p(f / 20) from 0 Hz to the maximum.
double shiftedLogFraction (double frequency, double maximum) noexcept;

// Position 0 .. 1 of a frequency between the limits (0 at the low limit).
double frequencyToAxis (double frequency, double lowHz, double highHz, bool linear) noexcept;

// The frequency at a position counted from the top of a vertical axis (0 = high limit, 1 = low).
double axisToFrequency (double position, double lowHz, double highHz, bool linear) noexcept;

// One running-mean pass of radius r (width 2r + 1) over n values; zero padding or edge clamp.
// Negative and NaN means are written as 0.
void boxFilter (const double* input, double* output, int n, int radius, bool zeroPadding) noexcept;

// Smooths one spectrum column: with a kernel of 2 * radius + 1 taps and radius <= 12 the exact
// convolution, otherwise three box passes of radius max(1, lround(0.277 * radius - 0.3)) through
// the two scratch arrays. All arrays hold n values. The input stays unchanged unless it is one of
// the scratch arrays or the output.
void smoothSpectrum (const double* input, int n, int radius, const double* kernel, bool zeroPadding,
                     double* output, double* scratchA, double* scratchB) noexcept;

// The kernel smoothSpectrum takes for a radius: 2 * radius + 1 taps of a 4-term Blackman-Harris
// window divided by their sum, or empty above radius 12 (the box passes need none).
std::vector<double> smoothingKernel (int radius);

// Value of an output column: (1 - weight) * value[first] + weight * value[second].
struct InterpolationEntry
{
    int first = 0;
    int second = 0;
    double weight = 0.0;

    bool operator== (const InterpolationEntry& o) const noexcept
    {
        return first == o.first && second == o.second && weight == o.weight;
    }
};

// Gap filling for `count` raster columns spread over `length` samples: positions holds one sample
// position per column (64-bit), -1 where the column has no value. Empty when no column or every
// column has a value.
std::vector<InterpolationEntry> buildInterpolationMap (const int64_t* positions, int64_t length, int count);
} // namespace lab::mobile_analysis
