#pragma once

#include "engine/SampleRateMismatch.h"

#include <juce_core/juce_core.h>

namespace lab
{
// The timing reference of a pass result (the sample-rate mismatch record and its texts are the
// engine's device rules, included here for the run documents that print them).
// Pure functions without state, callable from any thread; none of them fails on missing,
// mistyped or non-finite input.

// The value unchanged when it is a JSON number (int, int64 or double), finite, not negative, not
// zero when rejectZero is set and whole when requireIntegral is set; otherwise void (null).
juce::var sanitisedNumber (const juce::var& value, bool rejectZero, bool requireIntegral);

// The timing reference of a pass ("timing_reference" of result.json): where the sample timeline
// starts and ends, the block period and, for a pass through the audio device ("mode" "live"),
// the device buffering and latencies taken from the device record (void when there is none)
// and the result. Every number is sanitised and null when unusable; keys in a fixed order.
juce::var deviceContext (const juce::var& passResult, const juce::var& deviceRecord);

} // namespace lab
