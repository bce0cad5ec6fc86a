/*
 * Chooses tick positions for linear and logarithmic axes and formats frequencies and times as
 * short labels. Logarithmic ticks come from a fixed table thinned by axis distance, and fall back
 * to the linear stepping when the visible band holds too few of them.
 */
#include "viewers/AxisTicks.h"

#include "analysis/FrequencyAxis.h"

#include <algorithm>
#include <cmath>

namespace lab
{
namespace
{
constexpr int maxLinearTicks = 17;
constexpr double minimumLogTickSpacing = 0.075;

// Must stay ascending: frequencyTicks measures each entry only against the last one accepted.
constexpr double logTickFrequencies[] = {
    0,     5,     10,    20,    30,    50,    75,     100,    150,    200,    300,    500,
    750,   1000,  1500,  2000,  3000,  5000,  7500,   10000,  15000,  20000,  24000,  30000,
    40000, 48000, 60000, 80000, 96000, 120000, 150000, 192000, 250000, 300000, 384000,
};

// Thousands with a "k": the whole number when within 0.05 of one, else `decimals` decimals.
juce::String kilo (double hz, int decimals)
{
    const double k = hz / 1000.0;
    const double whole = std::round (k);
    // 1999 Hz is 1.999 thousand, so it reads "2k" rather than "2.00k".
    if (std::abs (k - whole) < 0.05)
        return juce::String ((juce::int64) whole) + "k";
    return juce::String (k, decimals) + "k";
}
} // namespace

std::vector<double> linearTicks (double low, double high, int wanted)
{
    std::vector<double> ticks;
    const double span = high - low;
    if (! std::isfinite (span) || ! (span > 0.0))
        return ticks;

    // The step is rounded down to 1, 2 or 5 times a power of ten, so more ticks than wanted can
    // result. For 0 to 20000 with 6 wanted, raw is 3333, base 1000 and step 2000, giving 11 ticks.
    const double raw = span / std::max (wanted, 1);
    const double base = std::pow (10.0, std::floor (std::log10 (raw)));
    const double ratio = raw / base;
    const double step = ratio >= 5.0 ? 5.0 * base : (ratio >= 2.0 ? 2.0 * base : base);

    // The slack keeps an end tick that floating-point error has pushed just past the range.
    const double eps = step * 1e-6;
    for (double t = std::ceil ((low - eps) / step) * step; t <= high + eps; t += step)
    {
        ticks.push_back (std::abs (t) < step * 1e-4 ? 0.0 : t);
        if ((int) ticks.size() >= maxLinearTicks)
            break;
    }
    return ticks;
}

std::vector<double> frequencyTicks (double lowHz, double highHz, bool linear)
{
    if (linear)
        return linearTicks (lowHz, highHz, 6);

    std::vector<double> ticks;
    double lastPosition = 0.0;
    for (const double f : logTickFrequencies)
    {
        if (f < lowHz - 0.5 || f > highHz + 0.5)
            continue;
        const double position = lab::mobile_analysis::frequencyToAxis (f, lowHz, highHz, false);
        if (ticks.empty() || position - lastPosition >= minimumLogTickSpacing)
        {
            ticks.push_back (f);
            lastPosition = position;
        }
    }
    // A band of 1100 to 1400 Hz contains no table entry, so linearTicks steps it by 50 instead.
    if (ticks.size() >= 2)
        return ticks;
    return linearTicks (lowHz, highHz, 5);
}

juce::String formatFrequencyLabel (double hz)
{
    if (hz >= 10000.0)
        return kilo (hz, 1);
    if (hz >= 1000.0)
        return kilo (hz, 2);
    if (hz >= 100.0)
        return juce::String ((juce::int64) std::round (hz));
    if (hz >= 10.0)
        return juce::String (hz, 1);
    return juce::String (hz, 2);
}

juce::String formatTimeLabel (double seconds)
{
    // The unit follows the magnitude, so negative times switch at the same points: 0.15 gives
    // "150.0 ms", -0.25 gives "-0.250 s".
    const double a = std::abs (seconds);
    if (a < 0.01)
        return juce::String (seconds * 1000.0, 2) + " ms";
    if (a < 0.2)
        return juce::String (seconds * 1000.0, 1) + " ms";
    if (a < 10.0)
        return juce::String (seconds, 3) + " s";
    return juce::String (seconds, 2) + " s";
}
} // namespace lab
