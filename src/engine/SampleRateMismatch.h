#pragma once

#include <juce_core/juce_core.h>

namespace lab
{
// Device rules: the sample-rate mismatch of a device that runs at another rate than requested,
// and its texts. Pure functions without state, callable from any thread; none of them fails on
// non-finite input.

// A rate rounded to the nearest integer, halves away from zero, in full (a rate read from a
// damaged report may be far outside the 64-bit range: it then prints in exponent form).
juce::String roundedRate (double rate);

// A live pass that ran at another rate than requested. Both rates are 0 without a mismatch.
struct SampleRateMismatch
{
    bool mismatch = false;
    double requestedRate = 0.0;
    double actualRate = 0.0;
};

// A mismatch when both rates are finite, above 0 and at least 1 Hz apart.
SampleRateMismatch detectSampleRateMismatch (double requestedRate, double actualRate);

// "Warning: Live audio device ran at <actual> Hz instead of requested <requested> Hz (...).\n"
// for a mismatch (rates rounded, halves away from zero); empty otherwise.
juce::String rateWarningText (const SampleRateMismatch& rates);

// "<prefix> <actual> Hz (requested <requested> Hz unavailable)" and " / <suffix>" when the suffix
// is not empty; empty without a mismatch.
juce::String rateFallbackText (const SampleRateMismatch& rates, const juce::String& prefix, const juce::String& suffix);
} // namespace lab
