#pragma once

#include "model/ControlBoxIds.h"
#include "model/TempoText.h"
#include "widgets/LabColourScheme.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The rules of the tempo controls (steady tempo slider, variable tempo map text, presets and the
// tempo map of a MIDI source) as functions over plain values; the main screen applies them.
namespace lab::ui
{
// Summary line colours: a summary and a parse error.
const juce::Colour tempoSummaryColour { lab::colours::tempoSummaryText };
const juce::Colour tempoErrorColour { lab::colours::tempoErrorText };

// The caption of the BPM slider in a tempo mode.
juce::String bpmCaptionText (int tempoModeId);

// The points of a preset id (2-9); id 9 is one point at beat 0 with the current slider value.
// Any other id gives no points.
std::vector<TempoPoint> tempoPresetPoints (int presetId, double currentBpm);

// True when the points start exactly at beat 0 (then the slider shows that point's BPM).
bool startsAtBeatZero (const std::vector<TempoPoint>& points);

// True when a source box id stands for MIDI that can hold tempo events: imported MIDI when its
// file exists, or a factory row that is an embedded MIDI file with data.
bool sourceCarriesMidi (int sourceId, bool importedMidiFileExists);

// The status line after reading a MIDI file's tempo map that succeeded.
juce::String midiTempoStatusText (const MidiTempoImport& import);

// The summary line: empty in steady mode, else the summary of the parsed text (with the slider
// value before the first point) or the parser's error; `isError` says which colour it takes.
struct TempoSummary
{
    juce::String text;
    bool isError = false;
};
TempoSummary tempoSummary (int tempoModeId, const juce::String& tempoText, double bpm);
} // namespace lab::ui
