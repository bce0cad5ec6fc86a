#pragma once

#include <juce_core/juce_core.h>

class MobileLab;

namespace lab::smoke
{
// The oscillogram self-check's fixtures, all at 48000 Hz: "phase-step.wav" (2 x 8192 frames, a
// sine whose phase flips at sample 4096, the right channel inverted, a final 0.95 peak on the left
// and a NaN at right sample 4110) with its "midi-timeline.json" (note on 4084, note off 4144),
// "mismatched-midi.json" (the same at 44100 Hz), and "note-on.wav" (16 frames, an onset at frame
// 8) with its "onset-midi.json" (one note on at 8).
constexpr int phaseStepFrames = 8192;
constexpr int phaseStepSample = 4096;
constexpr int phaseStepNanSample = 4110;
constexpr float phaseStepLastPeak = 0.95f;

// Left sample i of "phase-step.wav" (the right one is its negation, except at the NaN).
float phaseStepLeftSample (int i);

// Writes "phase-step.wav" and "midi-timeline.json" into the folder.
void writePhaseStepFixtures (const juce::File& folder);
// Writes "note-on.wav" and "onset-midi.json" into the folder.
void writeOnsetFixtures (const juce::File& folder);

// The sample-exact checks of the window builder on the phase-step fixture (writes
// "mismatched-midi.json"). Throws std::runtime_error with the failure text. Message thread.
void checkOscillogramWindows (const juce::File& folder);

// The success line of the oscillogram self-check.
juce::String oscillogramSuccessLine();

// Starts the screen's oscillogram on the fixtures; a step runs after each installed window,
// saves a preview, checks the MIDI-to-cursor readout and the play cursor, and reports.
void startOscillogramPreviews (MobileLab& screen, const juce::File& folder);
} // namespace lab::smoke
