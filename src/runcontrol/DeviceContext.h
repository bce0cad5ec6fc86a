#pragma once

#include <juce_core/juce_core.h>

namespace lab
{
// The timing reference of a pass result and the sample-rate mismatch record with its texts.
// Pure functions without state, callable from any thread; none of them fails on missing,
// mistyped or non-finite input.

// The value unchanged when it is a JSON number (int, int64 or double), finite, not negative, not
// zero when rejectZero is set and whole when requireIntegral is set; otherwise void (null).
juce::var sanitisedNumber (const juce::var& value, bool rejectZero, bool requireIntegral);

// A rate rounded to the nearest integer, halves away from zero, in full (a rate read from a
// damaged report may be far outside the 64-bit range: it then prints in exponent form).
juce::String roundedRate (double rate);

// The timing reference of a pass ("timing_reference" of result.json): where the sample timeline
// starts and ends, the block period and, for a pass through the audio device ("mode" "live"),
// the device buffering and latencies taken from the device record (void when there is none)
// and the result. Every number is sanitised and null when unusable; keys in a fixed order.
juce::var deviceContext (const juce::var& passResult, const juce::var& deviceRecord);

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
