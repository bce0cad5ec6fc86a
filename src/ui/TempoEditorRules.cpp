/*
 * Holds the decisions behind the tempo controls as stateless functions: captions, preset points,
 * which sources can carry a tempo map, and the text shown for the result. Map text goes through
 * the parser on every tempoSummary call, so the answer depends only on the arguments.
 */
#include "ui/TempoEditorRules.h"

#include "model/FactoryMidi.h"
#include "ui/ControlCatalogue.h"

namespace lab::ui
{
juce::String bpmCaptionText (int tempoModeId)
{
    return tempoModeId == lab::tempoModeChoice::variable ? "INITIAL TEMPO (BEAT 0)" : "STEADY TEMPO";
}

std::vector<TempoPoint> tempoPresetPoints (int presetId, double currentBpm)
{
    switch (presetId)
    {
        // Each point starts with its beat and then its BPM, so this preset begins at 120, goes to
        // 90 at beat 4 and to 140 at beat 8.
        case 2: return { { 0, 120 }, { 4, 90 }, { 8, 140 } };
        case 3: return { { 0, 90 }, { 2, 110 }, { 4, 130 }, { 6, 150 } };
        case 4: return { { 0, 150 }, { 2, 125 }, { 4, 100 }, { 6, 75 } };
        case 5: return { { 0, 120 }, { 4, 60 }, { 8, 240 } };
        case 6: return { { 0, 90, true }, { 8, 150 } };
        case 7: return { { 0, 150, true }, { 8, 75 } };
        case 8: return { { 0, 90, true }, { 4, 160, true }, { 8, 100 } };
        case 9: return { { 0, currentBpm } };
        default: return {};
    }
}

bool startsAtBeatZero (const std::vector<TempoPoint>& points)
{
    // An exact comparison, so a first point at beat 0.01 does not count.
    return ! points.empty() && points.front().beat == 0.0;
}

bool sourceCarriesMidi (int sourceId, bool importedMidiFileExists)
{
    if (sourceId == sourceChoice::importedMidi)
        return importedMidiFileExists;
    // Source ids count from 1 and the catalogue from 0: id 1 reads entry 0. The range check must
    // come before the index.
    const auto& catalogue = factoryMidiSequences();
    return sourceId >= 1 && sourceId <= (int) catalogue.size() && catalogue[(size_t) sourceId - 1].isEmbeddedFile();
}

juce::String midiTempoStatusText (const MidiTempoImport& import)
{
    if (! import.hasTempoEvents)
        return "Selected MIDI has no tempo events (using 120 BPM)";
    const auto count = (int) import.points.size();
    return "Loaded " + juce::String (count) + (count == 1 ? " tempo point from MIDI" : " tempo points from MIDI");
}

TempoSummary tempoSummary (int tempoModeId, const juce::String& tempoText, double bpm)
{
    // Steady mode returns before parsing, so faulty map text is not reported while it is not in
    // use.
    if (tempoModeId != lab::tempoModeChoice::variable)
        return {};
    const auto parsed = parseTempoText (tempoText);
    if (! parsed.ok)
        return { parsed.error, true };
    return { tempoSummaryText (parsed.points, bpm), false };
}
} // namespace lab::ui
