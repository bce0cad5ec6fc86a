/*
 * Tests how an engine turns its MIDI source into the sample-stamped list scheduledMidi. Each test
 * builds an engine with schedulingEngine, calls scheduleSourceMidi or one of the lower-level
 * scheduling methods, and then reads the list directly, so no audio is rendered. The lower-level
 * calls append in call order. scheduleSourceMidi also sorts the list and closes it with 32 end
 * events, which is why expected sizes differ between the two routes. Refusals are checked by
 * comparing the exact exception text returned by thrownMessage.
 */
#include "SchedulingSupport.h"

#include "engine/EngineScheduling.h"
#include "model/FactoryMidi.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using lab::test::at;
using lab::test::midiFileBytes;
using lab::test::schedulingEngine;
using lab::test::thrownMessage;

// Collects pointers into engine.scheduledMidi, in list order. They stay valid as long as the
// engine lives and nothing more is scheduled, since growing or sorting the list would leave them
// pointing at the wrong events.
std::vector<const lab::Engine::ScheduledMidi*> noteOns (const lab::Engine& engine)
{
    std::vector<const lab::Engine::ScheduledMidi*> result;
    for (const auto& event : engine.scheduledMidi)
        if (event.message.isNoteOn())
            result.push_back (&event);
    return result;
}

// Checks the order of the whole list and the fixed block at its end. The ASSERT macros return from
// this helper alone, so the calling test carries on after a failure here.
void expectSortedWithEndEvents (const lab::Engine& engine)
{
    // Starting at 1 keeps i - 1 valid and skips the loop for an empty or single-event list.
    for (size_t i = 1; i < engine.scheduledMidi.size(); ++i)
    {
        const auto& a = engine.scheduledMidi[i - 1];
        const auto& b = engine.scheduledMidi[i];
        ASSERT_LE (a.sample, b.sample);
        if (a.sample == b.sample)
            ASSERT_LT (a.sequence, b.sequence) << "same-sample events keep their scheduling order";
    }

    // The last 32 events: sustain off and all notes off for channels 1-16 at the end of the source.
    ASSERT_GE (engine.scheduledMidi.size(), 32u);
    // The subtraction is unsigned, so the size check above has to come first: a shorter list would
    // wrap round to a huge index.
    const auto first = engine.scheduledMidi.size() - 32;
    for (int k = 0; k < 32; ++k)
    {
        // The end events come in pairs per channel: k = 0 is controller 64 on channel 1, k = 1 is
        // controller 123 on channel 1, and k = 31 is controller 123 on channel 16.
        const auto& event = engine.scheduledMidi[first + (size_t) k];
        EXPECT_EQ (event.sample, engine.sourceFrames);
        EXPECT_TRUE (event.message.isController());
        EXPECT_EQ (event.message.getChannel(), k / 2 + 1);
        EXPECT_EQ (event.message.getControllerNumber(), k % 2 == 0 ? 64 : 123);
        EXPECT_EQ (event.message.getControllerValue(), 0);
    }
}

// Both ends are included: keyRange (36, 75) holds 40 keys, one for each of the 40 notes in the
// polyphony row.
std::set<int> keyRange (int low, int high)
{
    std::set<int> keys;
    for (int k = low; k <= high; ++k)
        keys.insert (k);
    return keys;
}

// Compares each generated sequence with a fixed summary: note count, first and last onset, and the
// keys and channels used. A change to a generator's timing or pitches has to be matched in the
// table.
TEST (FactorySequences, GoldenNoteListsAt120Bpm)
{
    // 8 s at 120 BPM: L = 16 beats, one beat = 24000 samples at 48 kHz.
    struct Golden
    {
        const char* id;
        size_t notes;
        // In beats from the start of the source, converted to samples only when compared: 0.25
        // beat becomes 6000.
        double firstOnset, lastOnset;
        std::set<int> keys;
        std::set<int> channels;
    };
    // Evenly spaced onsets are written as first + step x index. The 40th polyphony note has index
    // 39, so it starts at 0.25 + 1.365 = 1.615 beats, which is sample 38760.
    const Golden table[] = {
        { "envelope", 8, 0.25, 14.25, { 60 }, { 1 } },
        { "repeated", 31, 0.25, 15.25, { 60 }, { 1 } },
        { "polyphony", 40, 0.25, 0.25 + 0.035 * 39, keyRange (36, 75), { 1 } },
        { "sustain", 21, 0.25, 15.25, { 61, 64, 67, 70 }, { 1 } },
        { "performance", 16, 0.25, 12.25, { 48, 55, 60, 64 }, { 1 } },
        { "mpe_glide", 8, 0.2, 12.2 + 0.12 * 3.2, { 60, 64 }, { 2, 3 } },
        { "mpe_expression", 8, 0.2, 12.2, { 60, 67 }, { 2, 3 } },
        { "mpe_polyphony", 8, 0.15, 0.15 + 0.06 * 15.77 * 7, { 48, 55, 60, 64, 67, 71, 72 }, { 2, 3, 4, 5, 6, 7, 8, 9 } },
    };

    for (const auto& golden : table)
    {
        SCOPED_TRACE (golden.id);
        auto engine = schedulingEngine (juce::String (R"({"kind": "factory", "factory": ")") + golden.id + "\"}", 8.0);
        engine->scheduleSourceMidi();

        const auto ons = noteOns (*engine);
        // Has to stop the test on a mismatch, because front() and back() below are undefined on an
        // empty vector.
        ASSERT_EQ (ons.size(), golden.notes);
        EXPECT_EQ (ons.front()->sample, std::llround (golden.firstOnset * 24000.0));
        EXPECT_EQ (ons.back()->sample, std::llround (golden.lastOnset * 24000.0));

        // Sets drop repeats and order, so 31 notes on key 60 compare equal to { 60 }. The count
        // above is what catches missing or extra notes.
        std::set<int> keys, channels;
        for (const auto* on : ons)
        {
            keys.insert (on->message.getNoteNumber());
            channels.insert (on->message.getChannel());
        }
        EXPECT_EQ (keys, golden.keys);
        EXPECT_EQ (channels, golden.channels);
        expectSortedWithEndEvents (*engine);
    }
}

// Covers what the golden table leaves out: where notes end, how a very short source cuts a
// sequence off, and when the sustain pedal moves.
TEST (FactorySequences, NoteLengthsAndPedals)
{
    auto envelope = schedulingEngine (R"({"kind": "factory"})", 8.0); // "envelope" is the fallback
    envelope->scheduleSourceMidi();
    std::vector<juce::int64> offs;
    for (const auto& event : envelope->scheduledMidi)
        if (event.message.isNoteOff())
            offs.push_back (event.sample);
    ASSERT_EQ (offs.size(), 8u);
    // The last note starts at beat 14.25 and lasts 1.25 beats, so it ends at beat 15.5, sample
    // 372000, still inside the 384000 samples of the source.
    EXPECT_EQ (offs.back(), std::llround ((14.25 + 1.25) * 24000.0));

    // Over 1 beat each note lasts 0.1 beat; onsets from beat 1 on lie beyond the source part.
    auto polyphony = schedulingEngine (R"({"kind": "factory", "factory": "polyphony"})", 0.5);
    polyphony->scheduleSourceMidi();
    const auto ons = noteOns (*polyphony);
    // The source is 24000 samples, exactly one beat. The next onset would be 0.25 + 0.035 x 22 =
    // 1.02 beats, past the end. Keys climb by one per note, so the 22nd is 36 + 21 = 57.
    ASSERT_EQ (ons.size(), 22u); // 0.25 + 0.035 x 21 = 0.985
    EXPECT_EQ (ons.front()->message.getNoteNumber(), 36);
    EXPECT_EQ (ons.back()->message.getNoteNumber(), 57);
    for (const auto& event : polyphony->scheduledMidi)
        if (event.message.isNoteOff() && event.message.getNoteNumber() == 36)
            EXPECT_EQ (event.sample, std::llround ((0.25 + 0.1) * 24000.0));

    auto sustain = schedulingEngine (R"({"kind": "factory", "factory": "sustain"})", 8.0);
    sustain->scheduleSourceMidi();
    // Sample and controller value of each pedal event. The channel 1 filter leaves out the
    // end-of-source sustain offs of the other 15 channels.
    std::vector<std::pair<juce::int64, int>> pedal;
    for (const auto& event : sustain->scheduledMidi)
        if (event.message.isControllerOfType (64) && event.message.getChannel() == 1)
            pedal.emplace_back (event.sample, event.message.getControllerValue());
    ASSERT_EQ (pedal.size(), 3u); // down, up, and the end-of-take sustain off
    EXPECT_EQ (pedal[0], std::make_pair (juce::int64 (0), 127));
    // The pedal lifts half a beat (12000 samples) before the source ends, so this is a separate
    // event from the closing sustain off at 384000.
    EXPECT_EQ (pedal[1], std::make_pair (juce::int64 (384000 - 12000), 0));
}

// An MPE receiver must know the zone before notes arrive on its member channels. The set-up
// messages share sample 0, so their order rests on the sequence number that breaks ties in the
// sort.
TEST (FactorySequences, MpeSetUpComesFirstInBufferOrder)
{
    // The reference zone: 15 member channels, a per-note bend range of 48 semitones and a master
    // range of 2.
    const auto setUp = juce::MPEMessages::setLowerZone (15, 48, 2);
    for (const char* id : { "mpe_glide", "mpe_expression", "mpe_polyphony" })
    {
        SCOPED_TRACE (id);
        auto engine = schedulingEngine (juce::String (R"({"kind": "factory", "factory": ")") + id + "\"}", 8.0);
        engine->scheduleSourceMidi();
        size_t k = 0;
        for (const auto metadata : setUp)
        {
            ASSERT_LT (k, engine->scheduledMidi.size());
            const auto& event = engine->scheduledMidi[k++];
            EXPECT_EQ (event.sample, 0);
            const auto expected = metadata.getMessage();
            // Comparing raw bytes covers status, channel and data at once, so any difference in a
            // set-up message shows up.
            EXPECT_EQ (juce::MemoryBlock (event.message.getRawData(), (size_t) event.message.getRawDataSize()),
                       juce::MemoryBlock (expected.getRawData(), (size_t) expected.getRawDataSize()));
        }
        // Without this, an empty reference buffer would let the loop above pass without comparing
        // anything.
        EXPECT_GT (k, 0u);
    }

    // The glide on channel 2 reaches +7/48 of the wheel a quarter of the way through each note.
    auto glide = schedulingEngine (R"({"kind": "factory", "factory": "mpe_glide"})", 8.0);
    glide->scheduleSourceMidi();
    // 0 is the lowest pitch wheel value, so any wheel event on channel 2 can replace it.
    int highest = 0;
    for (const auto& event : glide->scheduledMidi)
        if (event.message.isPitchWheel() && event.message.getChannel() == 2)
            highest = std::max (highest, event.message.getPitchWheelValue());
    // With a range of 48 semitones, 7/48 of the wheel is a bend of seven semitones. The expected
    // value goes through the engine's own conversion, so this checks the height of the glide and
    // not the rounding.
    EXPECT_EQ (highest, lab::detail::pitchWheelValueOf (7.0 / 48.0));
}

// The list must be completely empty: when there is nothing to play, the 32 end events are left out
// too. The first two sources fail on length, the other three on their kind.
TEST (FactorySequences, ShortTestsAndSilentSourcesScheduleNothing)
{
    const char* sources[] = {
        R"({"kind": "factory", "factory": "envelope"})", // 0.5 beat: 0.25 is not below 0.2
        R"({"kind": "factory", "factory": "repeated"})",
        R"({"kind": "audio_file", "path": "/nowhere.wav"})",
        R"({"kind": "live_audio"})",
        R"({"kind": "none"})",
    };
    for (const auto* source : sources)
    {
        auto engine = schedulingEngine (source, 0.25);
        engine->scheduleSourceMidi();
        EXPECT_TRUE (engine->scheduledMidi.empty()) << source;
    }
}

// Runs every non-generated catalogue entry through scheduling. The notes themselves are not
// pinned: each file must give at least one note on within 30 s and a well-formed list.
TEST (FactorySequences, EmbeddedFilesAreScheduled)
{
    for (const auto& entry : lab::factoryMidiSequences())
    {
        if (entry.generated)
            continue;
        SCOPED_TRACE (entry.id);
        auto source = juce::JSON::parse (R"({"kind": "factory"})");
        // Set as a property rather than pasted into the text, so JSON escaping is left to the
        // writer.
        source.getDynamicObject()->setProperty ("factory", entry.id);
        auto engine = schedulingEngine (juce::JSON::toString (source), 30.0);
        engine->scheduleSourceMidi();
        EXPECT_FALSE (noteOns (*engine).empty());
        expectSortedWithEndEvents (*engine);
    }

    // A missing factory name falls back to "envelope", but a name that is present and unknown is
    // an error.
    auto unknown = schedulingEngine (R"({"kind": "factory", "factory": "waltz"})", 8.0);
    EXPECT_EQ (thrownMessage ([&] { unknown->scheduleSourceMidi(); }), "Unknown factory MIDI sequence: waltz");
}

// Pins the accepted ranges: start finite and not negative, length finite and above 0, note 0 to
// 127, velocity 0 to 1, channel 1 to 16. Each refused row breaks a single argument. The NaN row
// matters because every ordered comparison with NaN is false, so a plain "start < 0" check would
// let it through.
TEST (NoteScheduling, ChecksEveryArgument)
{
    struct Case
    {
        double start, length;
        int note;
        float velocity;
        int channel;
        const char* error; // "" when accepted
    };
    const Case cases[] = {
        { 0, 1, 60, 0.8f, 1, "" },
        { 0, 1, 0, 1.0f, 16, "" },
        { 0, 1, 127, 0.0f, 1, "" },
        { -0.1, 1, 60, 0.8f, 1, "Invalid MIDI note" },
        { std::nan (""), 1, 60, 0.8f, 1, "Invalid MIDI note" },
        { 0, 0, 60, 0.8f, 1, "Invalid MIDI note" },
        { 0, INFINITY, 60, 0.8f, 1, "Invalid MIDI note" },
        { 0, 1, 128, 0.8f, 1, "Invalid MIDI note" },
        { 0, 1, -1, 0.8f, 1, "Invalid MIDI note" },
        { 0, 1, 60, 1.2f, 1, "Invalid MIDI note" },
        { 0, 1, 60, -0.1f, 1, "Invalid MIDI note" },
        { 0, 1, 60, 0.8f, 0, "Invalid MIDI note" },
        { 0, 1, 60, 0.8f, 17, "Invalid MIDI note" },
    };
    for (const auto& c : cases)
    {
        auto engine = schedulingEngine (R"({"kind": "notes"})", 8.0);
        EXPECT_EQ (thrownMessage ([&] { engine->scheduleNote (c.start, c.length, c.note, c.velocity, c.channel); }),
                   c.error)
            << c.start << " " << c.length << " " << c.note << " " << c.velocity << " " << c.channel;
    }

    auto engine = schedulingEngine (R"({"kind": "notes"})", 8.0);
    EXPECT_EQ (thrownMessage ([&] { engine->scheduleMidiAtBeat (-1.0, juce::MidiMessage::allNotesOff (1)); }),
               "Invalid MIDI beat");
    EXPECT_EQ (thrownMessage ([&] { engine->scheduleMidiAtBeat (INFINITY, juce::MidiMessage::allNotesOff (1)); }),
               "Invalid MIDI beat");
}

// Follows a list of notes through fallbacks, truncation, sorting and the cut at the source end,
// then checks velocity rounding and the refusals.
TEST (NoteScheduling, NotesSourceUsesFallbacksAndKeepsQuietNotesAudible)
{
    // At 90 BPM one beat is 32000 samples at 48 kHz.
    auto engine = schedulingEngine (R"({"kind": "notes", "notes": [
        {"start_beat": 1, "duration_beats": 2, "note": 64.9, "velocity": 1, "channel": 3.7},
        {"start_beat": 2, "note": 62, "velocity": 0},
        "not an object",
        {"start_beat": 3, "note": 67, "velocity": 0.003},
        {"start_beat": 7, "duration_beats": 4, "note": 69}
    ]})", 8.0 * 60.0 / 90.0, R"({"bpm": 90})");
    // The source lasts 8 beats, or 256000 samples. The entry with velocity 0 leaves no trace in
    // the table below, neither a note on nor a note off.
    engine->scheduleSourceMidi();

    struct Expected
    {
        juce::int64 sample;
        bool on;
        int note, velocity, channel;
    };
    // Rows are in sorted order. At 32000 the note on for 64 precedes the note off for 60, because
    // its entry comes earlier in the list and ties keep scheduling order. A missing duration
    // counts as one beat: note 67 runs from 96000 to 128000.
    const Expected expected[] = {
        { 0, true, 60, 102, 1 },          // the non-object entry: every fallback
        { 32000, true, 64, 127, 3 },      // numbers truncate
        { 32000, false, 60, 0, 1 },
        { 96000, false, 64, 0, 3 },
        { 96000, true, 67, 1, 1 },        // velocity 0.003 still sounds: MIDI velocity 1, never 0
        { 128000, false, 67, 0, 1 },
        { 224000, true, 69, 102, 1 },     // its note off lies beyond the source part: dropped
    };
    ASSERT_EQ (engine->scheduledMidi.size(), std::size (expected) + 32);
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& event = engine->scheduledMidi[i];
        const auto& e = expected[i];
        SCOPED_TRACE (i);
        EXPECT_EQ (event.sample, e.sample);
        // JUCE treats a note on with velocity 0 as a note off, so a quiet note rounded down to 0
        // would fail here as well as in the velocity check.
        EXPECT_EQ (event.message.isNoteOn(), e.on);
        EXPECT_EQ (event.message.isNoteOff(), ! e.on);
        EXPECT_EQ (event.message.getNoteNumber(), e.note);
        EXPECT_EQ (event.message.getVelocity(), e.velocity);
        EXPECT_EQ (event.message.getChannel(), e.channel);
    }
    expectSortedWithEndEvents (*engine);

    auto velocities = schedulingEngine (R"({"kind": "notes"})", 8.0);
    // 1/254 is half a MIDI velocity step. Just below it, plain rounding would give 0, so the
    // result has to be raised to 1; just above it, rounding gives 1 anyway. 0.5 x 127 = 63.5
    // rounds up to 64.
    for (float v : { 1.0e-6f, 1.0f / 254.0f - 1.0e-6f, 1.0f / 254.0f + 1.0e-6f, 0.5f, 1.0f })
        velocities->scheduleNote (0.0, 1.0, 60, v, 1);
    std::vector<int> sent;
    for (const auto& event : velocities->scheduledMidi)
        if (event.message.isNoteOn())
            sent.push_back (event.message.getVelocity());
    EXPECT_EQ (sent, (std::vector<int> { 1, 1, 1, 64, 127 }));

    auto tooMany = juce::JSON::parse (R"({"kind": "notes"})");
    juce::Array<juce::var> notes;
    // Resizing fills the array with empty values. Non-object entries are otherwise accepted with
    // fallbacks, so the error comes from the count of 10001 alone.
    notes.resize (10001);
    tooMany.getDynamicObject()->setProperty ("notes", notes);
    auto crowded = schedulingEngine (juce::JSON::toString (tooMany), 8.0);
    EXPECT_EQ (thrownMessage ([&] { crowded->scheduleSourceMidi(); }), "Too many notes");

    auto badEntry = schedulingEngine (R"({"kind": "notes", "notes": [{"velocity": 1.2}]})", 8.0);
    EXPECT_EQ (thrownMessage ([&] { badEntry->scheduleSourceMidi(); }), "Invalid MIDI note");
    // 1e300 does not fit in an int, and converting it is undefined behaviour in C++, so the range
    // has to be checked before the number is truncated.
    auto hugeNote = schedulingEngine (R"({"kind": "notes", "notes": [{"note": 1e300}]})", 8.0);
    EXPECT_EQ (thrownMessage ([&] { hugeNote->scheduleSourceMidi(); }), "Invalid MIDI note");
}

// Bend runs from -1 to 1 around the 14-bit centre 8192. Unlike note arguments, values outside the
// range are clamped and not refused: 2.0 gives the same 16383 as 1.0.
TEST (NoteScheduling, PitchBendValues)
{
    struct Case
    {
        double value;
        int raw;
    };
    const Case cases[] = { { 0.0, 8192 }, { 1.0, 16383 }, { -1.0, 0 }, { 0.5, 12288 }, { -0.5, 4096 }, { 2.0, 16383 }, { -3.0, 0 } };
    for (const auto& c : cases)
    {
        auto engine = schedulingEngine (R"({"kind": "notes"})", 8.0);
        engine->schedulePitchBend (2.0, 5, c.value);
        // One event and no end events, since those are added by scheduleSourceMidi and not by the
        // single-event calls.
        ASSERT_EQ (engine->scheduledMidi.size(), 1u);
        EXPECT_EQ (engine->scheduledMidi[0].sample, 48000);
        EXPECT_EQ (engine->scheduledMidi[0].message.getChannel(), 5);
        EXPECT_EQ (engine->scheduledMidi[0].message.getPitchWheelValue(), c.raw) << c.value;
    }
}

TEST (MidiFileScheduling, PlacesEventsOnTheTestsTempoMap)
{
    // 96 ticks per quarter note and a file tempo of 200 BPM: tick 192 is beat 2 of the test's own
    // map (90 BPM: 4/3 s, sample 64000), not of the file's tempo.
    juce::MidiMessageSequence track;
    track.addEvent (at (juce::MidiMessage::tempoMetaEvent (300000), 0));
    track.addEvent (at (juce::MidiMessage::noteOn (2, 62, (juce::uint8) 100), 192));
    track.addEvent (at (juce::MidiMessage::noteOff (2, 62), 288));
    track.addEvent (at (juce::MidiMessage::textMetaEvent (1, "marker"), 300));
    juce::MidiMessageSequence second;
    second.addEvent (at (juce::MidiMessage::controllerEvent (1, 7, 90), 0));
    // Tick 9600 is beat 100, while 8 s at 90 BPM hold just 12 beats.
    second.addEvent (at (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 50), 96 * 100)); // beyond the source
    const auto bytes = midiFileBytes ({ track, second }, 96);

    auto engine = schedulingEngine (R"({"kind": "notes"})", 8.0, R"({"bpm": 90})");
    // The stream reads the block in place without copying it, so bytes has to outlive the stream.
    juce::MemoryInputStream in (bytes, false);
    engine->scheduleMidiFile (in);
    ASSERT_EQ (engine->scheduledMidi.size(), 3u); // meta events skipped, the late note dropped
    EXPECT_EQ (engine->scheduledMidi[0].sample, 64000);
    EXPECT_TRUE (engine->scheduledMidi[0].message.isNoteOn());
    EXPECT_EQ (engine->scheduledMidi[1].sample, 96000);
    // Tracks are appended one after another, so the second track's controller at sample 0 sits
    // behind the first track's notes. Sorting happens later, in scheduleSourceMidi.
    EXPECT_TRUE (engine->scheduledMidi[2].message.isController());
    EXPECT_EQ (engine->scheduledMidi[2].sample, 0);

    // Through the source: written to a file, scheduled, sorted, closed by the end events.
    const auto file = lab::test::makeTempFolder ("midi").getChildFile ("take.mid");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    auto source = juce::JSON::parse (R"({"kind": "midi_file"})");
    source.getDynamicObject()->setProperty ("path", file.getFullPathName());
    auto fromFile = schedulingEngine (juce::JSON::toString (source), 8.0, R"({"bpm": 90})");
    fromFile->scheduleSourceMidi();
    ASSERT_EQ (fromFile->scheduledMidi.size(), 3u + 32u);
    // The same three events after sorting: the controller at sample 0 has moved ahead of the note
    // on at 64000.
    EXPECT_TRUE (fromFile->scheduledMidi[0].message.isController());
    EXPECT_EQ (fromFile->scheduledMidi[1].sample, 64000);
    expectSortedWithEndEvents (*fromFile);
}

// Covers content that parses but is refused, data that is not MIDI, and paths that cannot be
// opened. An oversized SysEx is refused even when another track is fine.
TEST (MidiFileScheduling, RefusesBadFiles)
{
    juce::MidiMessageSequence plain;
    plain.addEvent (at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0));
    std::vector<juce::uint8> sysex (298, 0x11); // 300 bytes with F0 and F7
    juce::MidiMessageSequence large;
    large.addEvent (at (juce::MidiMessage::createSysExMessage (sysex.data(), (int) sysex.size()), 10));
    // 254 data bytes plus F0 and F7 sit exactly on the limit and are accepted, which fixes the
    // boundary as "more than 256".
    std::vector<juce::uint8> fits (254, 0x22); // exactly 256 bytes
    juce::MidiMessageSequence small;
    small.addEvent (at (juce::MidiMessage::createSysExMessage (fits.data(), (int) fits.size()), 10));
    const char garbage[] = "not a MIDI file at all";

    struct Case
    {
        juce::MemoryBlock bytes;
        const char* error;
    };
    // A resolution of 0 makes midiFileBytes write SMPTE timing instead of ticks per quarter note.
    const Case cases[] = {
        { midiFileBytes ({ plain }, 0), "SMPTE MIDI timing is not supported in this version" },
        { midiFileBytes ({ plain, large }, 480), "MIDI SysEx message exceeds supported size" },
        { midiFileBytes ({ plain, small }, 480), "" },
        { juce::MemoryBlock (garbage, sizeof (garbage)), "Cannot decode MIDI file" },
    };
    for (const auto& c : cases)
    {
        auto engine = schedulingEngine (R"({"kind": "notes"})", 8.0);
        juce::MemoryInputStream in (c.bytes, false);
        EXPECT_EQ (thrownMessage ([&] { engine->scheduleMidiFile (in); }), c.error);
    }

    for (const char* path : { "/nowhere/at/all.mid", "relative.mid", "" })
    {
        auto source = juce::JSON::parse (R"({"kind": "midi_file"})");
        source.getDynamicObject()->setProperty ("path", path);
        auto engine = schedulingEngine (juce::JSON::toString (source), 8.0);
        EXPECT_EQ (thrownMessage ([&] { engine->scheduleSourceMidi(); }), "Cannot open MIDI file") << path;
    }
}

// Tests both sides of the limit: 100000 events are accepted and one more is refused.
TEST (MidiFileScheduling, HundredThousandEventLimit)
{
    auto fileWith = [] (int events)
    {
        juce::MidiMessageSequence track;
        // A hundred events share each tick, so the last of 100000 lands on tick 999, about beat
        // 2.1. That is well inside the 16-beat source, so none is dropped for being late and the
        // count stays exact.
        for (int i = 0; i < events; ++i)
            track.addEvent (at (juce::MidiMessage::controllerEvent (1 + i % 16, 7, i % 128), i / 100));
        return midiFileBytes ({ track }, 480);
    };

    auto source = [] (const juce::File& file)
    {
        auto s = juce::JSON::parse (R"({"kind": "midi_file"})");
        s.getDynamicObject()->setProperty ("path", file.getFullPathName());
        return juce::JSON::toString (s);
    };

    const auto folder = lab::test::makeTempFolder ("limit");
    const auto full = folder.getChildFile ("full.mid");
    const auto over = folder.getChildFile ("over.mid");
    const auto fullBytes = fileWith (100000);
    const auto overBytes = fileWith (100001);
    ASSERT_TRUE (full.replaceWithData (fullBytes.getData(), fullBytes.getSize()));
    ASSERT_TRUE (over.replaceWithData (overBytes.getData(), overBytes.getSize()));

    auto accepted = schedulingEngine (source (full), 8.0);
    accepted->scheduleSourceMidi();
    // All 100000 file events plus the 32 end events, which do not count towards the limit.
    EXPECT_EQ (accepted->scheduledMidi.size(), 100032u);

    auto refused = schedulingEngine (source (over), 8.0);
    EXPECT_EQ (thrownMessage ([&] { refused->scheduleSourceMidi(); }), "MIDI sequence too large");
}
} // namespace
