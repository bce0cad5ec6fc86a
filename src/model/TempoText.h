#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace lab
{
// One point of a variable tempo map as the tempo editor holds it.
struct TempoPoint
{
    double beat = 0.0;   // quarter-note beats
    double bpm = 120.0;
    bool ramp = false;   // linear in beats to the next point's BPM
};

struct TempoParseResult
{
    bool ok = false;
    std::vector<TempoPoint> points;
    juce::String error;
};

struct MidiTempoImport
{
    bool ok = false;
    bool hasTempoEvents = false;
    std::vector<TempoPoint> points;
    juce::String error;
};

// Parses editor text: one "beat:BPM" or "beat:BPM>" point per line; blank lines and lines
// beginning with "#" or "//" are skipped. Errors name the line (counted from 1).
TempoParseResult parseTempoText (const juce::String& text);

// Splits one line (without its ramp marker) at ":", "," or blanks into beat and BPM texts.
bool splitTempoToken (const juce::String& line, juce::String& beatText, juce::String& bpmText);

// True when the whole text is one finite number (classic locale).
bool parseTempoNumber (const juce::String& text, double& value);

// The editor's number text: integers without a decimal point, else at most 3 decimals.
juce::String tempoNumberText (double value);

// Editor text of the points, one per line, no line end after the last.
juce::String tempoPointsText (const std::vector<TempoPoint>& points);

// One-line summary shown under the tempo editor.
juce::String tempoSummaryText (const std::vector<TempoPoint>& points, double beatZeroBpm);

// The points with the first one's BPM replaced (clamped to 10-600) when it lies at beat 0.
std::vector<TempoPoint> withBeatZeroBpm (std::vector<TempoPoint> points, double bpm);

// The tempo events of a standard MIDI file as step points.
MidiTempoImport readMidiTempoMap (juce::InputStream& stream);

// Short description of a run configuration's "tempo" object for reports.
juce::String tempoDescription (const juce::var& tempo);
} // namespace lab
