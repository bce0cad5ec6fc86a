#pragma once

#include <juce_core/juce_core.h>

// Limits and pure rules of the engine's source MIDI, note and automation scheduling; the
// scheduling itself is made of lab::Engine members (see Engine.h).
namespace lab::detail
{
// Source events a schedule may hold (the 32 end-of-take events come on top).
constexpr size_t maxScheduledSourceEvents = 100000;
// Entries of a "notes" source.
constexpr int maxScheduledNotes = 10000;
// Entries of a configuration's "parameters".
constexpr int maxAutomationEvents = 10000;
// Longest MIDI message (SysEx included) taken from a file.
constexpr int maxScheduledMessageBytes = 256;

// llround of a sample position; positions beyond 64 bits saturate (NaN gives the lowest value),
// so they land outside every take instead of wrapping round.
juce::int64 samplePositionOf (double position);

// A number truncated towards zero; non-finite or out-of-range values give INT_MIN.
int truncatedInt (double value);

// The MIDI velocity of a note-on for a velocity above 0 (up to 1): the nearest of v x 127, at
// least 1, so a quiet note never turns into a note-off.
juce::uint8 noteOnVelocity (float velocity);

// The 14-bit pitch-wheel value of a bend from -1 to 1 (0 is the centre 8192).
int pitchWheelValueOf (double value);
} // namespace lab::detail
