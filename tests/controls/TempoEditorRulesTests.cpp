// The tempo controls' rules: presets, the summary line, which sources carry MIDI and the status
// line after reading a MIDI file's tempo map.
#include "ui/TempoEditorRules.h"

#include "model/ControlBoxIds.h"
#include "model/FactoryMidi.h"

#include <gtest/gtest.h>

// Ids 2 to 9 are presets. Id 9 writes the tempo passed in, 133, as a single point at beat 0; ids
// 0, 1 and 10 give no points and so an empty text.
TEST (TempoEditorRules, presetsWriteTheirPoints)
{
    const struct { int id; const char* text; } cases[] = {
        { 2, "0:120\n4:90\n8:140" },       { 3, "0:90\n2:110\n4:130\n6:150" }, { 4, "0:150\n2:125\n4:100\n6:75" },
        { 5, "0:120\n4:60\n8:240" },       { 6, "0:90>\n8:150" },               { 7, "0:150>\n8:75" },
        { 8, "0:90>\n4:160>\n8:100" },     { 9, "0:133" },                      { 1, "" },
        { 10, "" },                         { 0, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::tempoPointsText (lab::ui::tempoPresetPoints (c.id, 133.0)), c.text) << c.id;
}

TEST (TempoEditorRules, summaryLineOfTheText)
{
    // In mode 1 the summary stays empty even though the text is a valid map.
    EXPECT_EQ (lab::ui::tempoSummary (1, "0:120>\n4:90\n8:140", 120.0).text, "");

    const auto ramped = lab::ui::tempoSummary (2, "0:120>\n4:90\n8:140", 120.0);
    EXPECT_FALSE (ramped.isError);
    // Compared with the formatter's output for the same points, so a change of wording there does
    // not break this test.
    EXPECT_EQ (ramped.text, lab::tempoSummaryText (lab::parseTempoText ("0:120>\n4:90\n8:140").points, 120.0));

    // A map that starts later shows the slider's tempo before its first point.
    const auto later = lab::ui::tempoSummary (2, "4:90\n8:140", 133.0);
    EXPECT_FALSE (later.isError);
    EXPECT_TRUE (later.text.startsWith ("Beat 0: 133 BPM")) << later.text;

    // Four ways to fail: a line that is no point, beats going backwards, a repeated beat and no
    // text at all.
    for (const auto* text : { "0:120\nfast", "8:140\n4:90", "4:90\n4:100", "" })
    {
        const auto summary = lab::ui::tempoSummary (2, text, 120.0);
        EXPECT_TRUE (summary.isError) << text;
        EXPECT_EQ (summary.text, lab::parseTempoText (text).error) << text;
        EXPECT_TRUE (summary.text.isNotEmpty()) << text;
    }
}

TEST (TempoEditorRules, sourcesThatCarryMidi)
{
    const auto& catalogue = lab::factoryMidiSequences();
    // Source ids count from 1, so 0 can stand for not found. The loop keeps the last entry of each
    // kind.
    int generated = 0, embedded = 0;
    for (int i = 0; i < (int) catalogue.size(); ++i)
        (catalogue[(size_t) i].isEmbeddedFile() ? embedded : generated) = i + 1;
    // Without both kinds, a case below would run with id 0, the unknown id, and test something
    // else.
    ASSERT_GT (generated, 0);
    ASSERT_GT (embedded, 0);

    // Whether the file exists matters for imported MIDI alone: an embedded sequence carries MIDI
    // without one, and a generated sequence does not even with one. The last two ids lie just
    // outside the catalogue.
    const struct { int id; bool fileExists, expected; } cases[] = {
        { lab::sourceChoice::importedMidi, true, true }, { lab::sourceChoice::importedMidi, false, false },
        { embedded, false, true },                       { generated, true, false },
        { lab::sourceChoice::none, true, false },        { lab::sourceChoice::importedAudio, true, false },
        { lab::sourceChoice::liveInput, true, false },   { lab::sourceChoice::savedNotes, true, false },
        { 0, true, false },       { (int) catalogue.size() + 1, true, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::ui::sourceCarriesMidi (c.id, c.fileExists), c.expected) << c.id << " " << c.fileExists;
}

TEST (TempoEditorRules, midiTempoStatusAndCaption)
{
    lab::MidiTempoImport import;
    import.ok = true;
    import.points = { { 0, 120 } };
    // The point at 120 is present, but with no tempo events it counts as the assumed tempo, not as
    // a loaded point.
    EXPECT_EQ (lab::ui::midiTempoStatusText (import), "Selected MIDI has no tempo events (using 120 BPM)");
    import.hasTempoEvents = true;
    EXPECT_EQ (lab::ui::midiTempoStatusText (import), "Loaded 1 tempo point from MIDI");
    import.points.push_back ({ 4, 90 });
    EXPECT_EQ (lab::ui::midiTempoStatusText (import), "Loaded 2 tempo points from MIDI");

    EXPECT_EQ (lab::ui::bpmCaptionText (2), "INITIAL TEMPO (BEAT 0)");
    EXPECT_EQ (lab::ui::bpmCaptionText (1), "STEADY TEMPO");
    // Id 0, a box without selection, reads as steady tempo.
    EXPECT_EQ (lab::ui::bpmCaptionText (0), "STEADY TEMPO");
}
