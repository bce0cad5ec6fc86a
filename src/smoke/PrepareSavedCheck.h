#pragma once

#include <juce_core/juce_core.h>

namespace lab::smoke::prepare
{
// The prepare-saved self-check's setup: a first test with two instances on different targets, a
// per-slot MIDI channel and mix gain, serial routing, warm start, an imported MIDI file, a tempo
// ramp, one scheduled automation event and pre-edited plug-in states; the prepared copy runs
// again with one mix gain changed.

// A type 1 MIDI file with one track at 480 ticks per quarter note: note 64 on channel 2 at
// velocity 0.8 from tick 0 to tick 240, no tempo event. Throws std::runtime_error "Cannot create
// the test MIDI file" when it cannot be written.
juce::MemoryBlock testMidiFileData();

// The scheduled automation of the first run: at 0.1 s, instance 1, "gain" to 0.93.
juce::var automationEvents();

inline const char* const tempoRampText = "0:110>\n2:140";
constexpr float firstSlotEdit = 0.32f;
constexpr float secondSlotEdit = 0.67f;
constexpr double firstGain = 0.5;
constexpr double editedGain = 0.75;

// The initial states of the two runs' instances match when every parameter of the first run's
// state (a JSON object of values) is within 1e-6 of the second's (-1 when missing there). Returns
// the name of the first parameter that changed, empty when none did.
juce::String changedParameter (const juce::var& firstState, const juce::var& secondState);
} // namespace lab::smoke::prepare
