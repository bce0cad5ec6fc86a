/*
 * Checks the numeric helpers behind the plots against hand-worked values: the colour scale and its
 * lookup table, the conversion between frequency and axis position, the spectrum smoothing, and
 * the filling of gaps between measured columns. Most cases are rows of a table run through one
 * function, with NaN, infinity and out-of-range input beside the ordinary values. The functions
 * are also checked against each other, as in the frequency round trips and the comparison of table
 * entries with directly computed colours.
 */
#include "analysis/ColourScale.h"
#include "analysis/FrequencyAxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lab::mobile_analysis;

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Comparing colours as text makes a mismatch print its three components as numbers.
std::string text (Rgb c)
{
    return "(" + std::to_string (c.red) + ", " + std::to_string (c.green) + ", " + std::to_string (c.blue) + ")";
}
} // namespace

TEST (ColourScale, StopsAndClamping)
{
    // The stops lie 1/6 apart with linear blending between them. At 0.25, halfway from (29, 39,
    // 84) to (68, 62, 141), the result is (48.5, 50.5, 112.5), rounded up to (49, 51, 113). Input
    // outside 0 to 1 is clamped and NaN takes the lowest colour.
    const struct { double intensity; Rgb colour; } cases[] = {
        { 0.0, { 10, 16, 28 } },     { 0.25, { 49, 51, 113 } },    { 0.5, { 30, 136, 166 } },
        { 0.75, { 147, 219, 148 } }, { 1.0, { 255, 249, 226 } },   { 1.0 / 6, { 29, 39, 84 } },
        { 2.0 / 6, { 68, 62, 141 } }, { 4.0 / 6, { 59, 211, 175 } }, { 5.0 / 6, { 234, 226, 121 } },
        { -0.5, { 10, 16, 28 } },    { 7.0, { 255, 249, 226 } },   { kNaN, { 10, 16, 28 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (intensityColour (c.intensity)), text (c.colour)) << c.intensity;
}

TEST (ColourScale, TableEntriesAndLevelLookup)
{
    std::vector<uint8_t> table (colourTableBytes);
    buildColourTable (table.data());
    for (int i = 0; i < colourTableEntries; ++i)
    {
        const auto direct = intensityColour (i / 1024.0);
        // Entry i holds the colour for i / 1024 as three consecutive bytes: red, green, blue.
        ASSERT_EQ (text ({ table[3 * i], table[3 * i + 1], table[3 * i + 2] }), text (direct)) << i;
    }

    // Level 1023 / 1024 has blue 225 and level 1 has 226, so 1023.75 / 1024 tells rounding from
    // truncation. Positive infinity goes to the top, but NaN to the bottom.
    const struct { double level; Rgb colour; } cases[] = {
        { 0.0, { 10, 16, 28 } },        { 0.25, { 49, 51, 113 } },     { 0.5, { 30, 136, 166 } },
        { 0.75, { 147, 219, 148 } },    { 1.0, { 255, 249, 226 } },    { 0.9990234375, { 255, 249, 225 } },
        { kNaN, { 10, 16, 28 } },        { -1.0, { 10, 16, 28 } },      { 2.0, { 255, 249, 226 } },
        { kInf, { 255, 249, 226 } },    { 1023.75 / 1024, { 255, 249, 226 } }, // between entries: the nearest
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (colourForLevel (c.level)), text (c.colour)) << c.level;
}

TEST (FrequencyAxis, CeilingAndShiftedLogFraction)
{
    // The ceiling is half the rate but at least 30000 Hz: 44100 gives 30000 and 96000 gives 48000.
    // A zero, negative, NaN or infinite rate falls back to 30000.
    const struct { double rate, ceiling; } ceilings[] = {
        { 44100, 30000 }, { 48000, 30000 }, { 96000, 48000 }, { 192000, 96000 }, { 0, 30000 }, { kNaN, 30000 },
        { -1, 30000 },    { kInf, 30000 },
    };
    for (const auto& c : ceilings)
        EXPECT_EQ (displayMaxFrequency (c.rate), c.ceiling) << c.rate;

    // The fraction is log(1 + f / 20) / log(1 + max / 20), which allows 0 Hz. For 20 Hz it is
    // log(2) / log(1501) = 0.0948. An unusable maximum is treated as 30000.
    const struct { double f, max, fraction, tolerance; } fractions[] = {
        { 0, 30000, 0, 0 },          { 20, 30000, 0.0948, 1e-4 }, { 1000, 30000, 0.5376, 1e-4 },
        { 30000, 30000, 1, 1e-12 },  { 90000, 30000, 1, 1e-12 },  { -50, 30000, 0, 0 },
        { 1000, 0, 0.5376, 1e-4 },   { 1000, kNaN, 0.5376, 1e-4 },
    };
    for (const auto& c : fractions)
        EXPECT_NEAR (shiftedLogFraction (c.f, c.max), c.fraction, c.tolerance) << c.f << " " << c.max;
}

TEST (FrequencyAxis, PositionsAndRoundTrips)
{
    // Position 0 is the high end. The log axis interpolates log(1 + f / 20) between its limits, so
    // the middle of 0 to 30000 is 20 * (sqrt(1501) - 1) = 754.85 Hz.
    const struct { double position, low, high; bool linear; double frequency, tolerance; } cases[] = {
        { 0.0, 0, 30000, false, 30000, 1e-6 },  { 1.0, 0, 30000, false, 0, 1e-9 },
        { 0.5, 0, 30000, false, 754.85, 0.01 }, { 0.5, 20, 20000, false, 874.87, 0.01 },
        { 0.25, 0, 1000, true, 750, 1e-9 },     { -1.0, 0, 1000, true, 1000, 1e-9 },
        { 2.0, 0, 1000, true, 0, 1e-9 },
    };
    for (const auto& c : cases)
    {
        const double f = axisToFrequency (c.position, c.low, c.high, c.linear);
        EXPECT_NEAR (f, c.frequency, c.tolerance) << c.position << " " << c.low << " " << c.high;
        // The two functions run in opposite directions: frequencyToAxis gives 1 at the high end,
        // where the position is 0.
        const double expected = std::clamp (1.0 - c.position, 0.0, 1.0);
        EXPECT_NEAR (frequencyToAxis (f, c.low, c.high, c.linear), expected, 1e-9);
    }

    for (const bool linear : { false, true })
        for (double p = 0.0; p <= 1.0; p += 0.0625)
            EXPECT_NEAR (frequencyToAxis (axisToFrequency (p, 35, 24000, linear), 35, 24000, linear), 1.0 - p, 1e-9);

    // Equal limits divide by the guard spans, not by zero.
    EXPECT_EQ (frequencyToAxis (1000, 1000, 1000, true), 0.0);
    EXPECT_EQ (frequencyToAxis (1001, 1000, 1000, true), 1.0);
    EXPECT_EQ (frequencyToAxis (1000, 1000, 1000, false), 0.0);
    EXPECT_EQ (frequencyToAxis (1001, 1000, 1000, false), 1.0);
    // The limits cancel and leave 20 * 25 = 500. The expectation repeats the logarithm and
    // exponential because their rounding may differ from 500 in the last bit.
    EXPECT_EQ (axisToFrequency (0.3, 500, 500, false), 500.0 - 500.0 + 20.0 * std::expm1 (std::log1p (25.0)));
}

TEST (SpectrumSmoothing, BoxFilterCases)
{
    // The sum is divided by the full width, 2 * radius + 1, even at the edges. For { 3, 0, 0 }
    // with radius 1, zero padding gives 3 / 3 = 1 at the start, while repeating the edge gives (3
    // + 3) / 3 = 2. Negative averages come out as 0.
    const struct { std::vector<double> in; int radius; bool zero; std::vector<double> out; } cases[] = {
        { { 0, 3, 0 }, 1, true, { 1, 1, 1 } },
        { { 0, 3, 0 }, 1, false, { 1, 1, 1 } },
        { { 3, 0, 0 }, 1, true, { 1, 1, 0 } },
        { { 3, 0, 0 }, 1, false, { 2, 1, 0 } },
        { { 6 }, 2, true, { 1.2 } },
        { { 6 }, 2, false, { 6 } },
        { { -3, -3, -3 }, 1, false, { 0, 0, 0 } },
        { { kNaN, 1, 1 }, 1, true, { 0, 0, 0 } }, // a NaN stays in the running sum
    };
    for (const auto& c : cases)
    {
        // Starting from -1 exposes an element that the filter failed to write.
        std::vector<double> out (c.in.size(), -1.0);
        boxFilter (c.in.data(), out.data(), (int) c.in.size(), c.radius, c.zero);
        for (size_t k = 0; k < out.size(); ++k)
            EXPECT_NEAR (out[k], c.out[k], 1e-12) << "case radius " << c.radius << " zero " << c.zero << " k " << k;
    }
}

TEST (SpectrumSmoothing, KernelOrBoxPassesByRadius)
{
    constexpr int n = 64;
    std::vector<double> input (n, 0.0), output (n), a (n), b (n), expected (n), e1 (n), e2 (n);
    input[20] = 10.0;
    // A value at the edge makes the two modes differ. With the kernel below, output 0 is 4 * 13 /
    // 325 = 0.16 with zero padding, but 4 * 91 / 325 = 1.12 when the edge is repeated.
    input[0] = 4.0;
    const auto original = input;

    auto threeBoxes = [&] (int box, bool zero) {
        boxFilter (input.data(), e1.data(), n, box, zero);
        boxFilter (e1.data(), e2.data(), n, box, zero);
        boxFilter (e2.data(), expected.data(), n, box, zero);
    };

    // Radius 12 with a kernel: the exact convolution (zero padding and edge clamp).
    std::vector<double> kernel (25);
    // The weights 1 to 25 add up to 325, so the kernel sums to 1. Being lopsided, it would also
    // reveal a reversed kernel.
    for (int j = 0; j < 25; ++j)
        kernel[(size_t) j] = (j + 1) / 325.0;
    for (const bool zero : { true, false })
    {
        smoothSpectrum (input.data(), n, 12, kernel.data(), zero, output.data(), a.data(), b.data());
        for (int k = 0; k < n; ++k)
        {
            double sum = 0.0;
            for (int j = -12; j <= 12; ++j)
            {
                int i = k + j;
                if (i < 0 || i >= n)
                {
                    if (zero)
                        continue;
                    i = std::clamp (i, 0, n - 1);
                }
                sum += kernel[(size_t) (j + 12)] * input[(size_t) i];
            }
            ASSERT_NEAR (output[(size_t) k], sum, 1e-12) << k;
        }
    }

    // Radius 13 ignores the kernel: three box passes of radius 3; radius 4 without one: radius 1.
    std::vector<double> wide (27, 1.0 / 27);
    smoothSpectrum (input.data(), n, 13, wide.data(), true, output.data(), a.data(), b.data());
    threeBoxes (3, true);
    // Exact equality holds because the helper makes the same box passes in the same order.
    EXPECT_EQ (output, expected);
    smoothSpectrum (input.data(), n, 4, nullptr, false, output.data(), a.data(), b.data());
    threeBoxes (1, false);
    EXPECT_EQ (output, expected);
    EXPECT_EQ (input, original);

    // In place on the output array gives the same values.
    auto inPlace = input;
    // The first 11 weights do not sum to 1, which is harmless because only the agreement of two
    // calls is compared.
    smoothSpectrum (inPlace.data(), n, 5, kernel.data(), true, inPlace.data(), a.data(), b.data());
    smoothSpectrum (input.data(), n, 5, kernel.data(), true, output.data(), a.data(), b.data());
    EXPECT_EQ (inPlace, output);
}

TEST (GapInterpolation, MapCases)
{
    // A position of -1 marks a gap. Four columns over 40 samples have centres 5, 15, 25 and 35.
    // Centre 15 lies a quarter of the way from 10 to 30, hence weight 0.25 between columns 1 and
    // 3; centres outside the known positions use the nearest one.
    const int64_t positions[] = { -1, 10, -1, 30 };
    const auto map = buildInterpolationMap (positions, 40, 4);
    const std::vector<InterpolationEntry> expected { { 1, 1, 0.0 }, { 1, 3, 0.25 }, { 1, 3, 0.75 }, { 3, 3, 0.0 } };
    ASSERT_EQ (map.size(), expected.size());
    for (size_t j = 0; j < map.size(); ++j)
    {
        EXPECT_EQ (map[j].first, expected[j].first) << j;
        EXPECT_EQ (map[j].second, expected[j].second) << j;
        EXPECT_NEAR (map[j].weight, expected[j].weight, 1e-12) << j;
    }

    const int64_t none[] = { -1, -1, -1 };
    const int64_t all[] = { 0, 5, 9 };
    // An empty map stands for nothing to interpolate: no known position, no gap, or no columns.
    EXPECT_TRUE (buildInterpolationMap (none, 30, 3).empty());
    EXPECT_TRUE (buildInterpolationMap (all, 30, 3).empty());
    EXPECT_TRUE (buildInterpolationMap (all, 30, 0).empty());

    // Positions beyond 32 bits on a long capture.
    const int64_t big = 6000000000LL;
    const int64_t far[] = { -1, big / 4, -1, big * 3 / 4 };
    const auto longMap = buildInterpolationMap (far, big, 4);
    ASSERT_EQ (longMap.size(), 4u);
    EXPECT_NEAR (longMap[1].weight, 0.25, 1e-9);
    EXPECT_NEAR (longMap[2].weight, 0.75, 1e-9);

    // Equal neighbouring positions give weight 0.
    const int64_t same[] = { 10, -1, 10, -1 };
    const auto flat = buildInterpolationMap (same, 80, 4);
    for (const auto& entry : flat)
        EXPECT_EQ (entry.weight, 0.0);
}
