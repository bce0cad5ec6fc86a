#pragma once

#include <juce_core/juce_core.h>

namespace lab::audition
{
// The MIDI timeline that goes with a recorded signal: for "null.wav" the reference copy's
// timeline of a saved-test comparison when it exists, else the online pass's; for any other WAV
// its sibling "midi-timeline.json"; none for no selection (the empty file).
juce::File timelineFileFor (const juce::File& wavFile);

// The play cursor of a transport position: seconds x rate limited to 0 .. the last sample
// (length - 1, or 0 for a recording shorter than two samples); -1 when the rate is not above 0.
double cursorSample (double positionSeconds, double sampleRate, juce::int64 length) noexcept;
} // namespace lab::audition
