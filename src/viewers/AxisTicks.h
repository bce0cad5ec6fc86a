#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace lab
{
// Axis ticks and the short value labels of the evidence viewers. Pure functions: no state, any
// thread.

// Ticks of a frequency axis from lowHz to highHz: on a linear axis evenly spaced (about 6), on the
// shifted-log axis the fixed list of round frequencies that fall inside, never closer than 7.5 % of
// the axis (evenly spaced when fewer than two of them fit). Ascending.
std::vector<double> frequencyTicks (double lowHz, double highHz, bool linear);

// About `wanted` ticks from low to high on 1, 2 or 5 times a power of ten; at most 17, ascending,
// an exact 0 where the axis crosses zero. Empty when the span is not above 0 or not finite.
std::vector<double> linearTicks (double low, double high, int wanted);

// "12k", "12.5k", "1.50k", "250", "31.5", "5.00".
juce::String formatFrequencyLabel (double hz);

// "5.00 ms", "50.0 ms", "0.250 s", "12.50 s".
juce::String formatTimeLabel (double seconds);
} // namespace lab
