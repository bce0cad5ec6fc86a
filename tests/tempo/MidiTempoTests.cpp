/*
 * Feeds MIDI files built in memory to readMidiTempoMap and checks the points it returns, often in
 * their text form. midiFileBytes turns a list of tempo events into file bytes, importBytes reads
 * them through a stream and pointsText prints the outcome. The tests cover how ticks become beats,
 * how events are merged and clamped, which files are refused, and that an accepted map survives a
 * trip through the tempo text.
 */
#include "model/TempoText.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

namespace
{
struct TempoEvent
{
    int track;
    double tick;
    double bpm;
};

// A ticksPerQuarter of 0 or less selects SMPTE timing. Events whose track is not in 0 to tracks -
// 1 are left out.
juce::MemoryBlock midiFileBytes (const std::vector<TempoEvent>& events, int ticksPerQuarter, int tracks = 1)
{
    juce::MidiFile file;
    if (ticksPerQuarter > 0)
        file.setTicksPerQuarterNote (ticksPerQuarter);
    else
        file.setSmpteTimeFormat (25, 40);

    for (int t = 0; t < tracks; ++t)
    {
        juce::MidiMessageSequence track;
        for (const auto& e : events)
        {
            if (e.track != t)
                continue;
            // MIDI stores a tempo as whole microseconds per quarter note, so 140 BPM becomes
            // 428571 and reads back as about 140.0001.
            auto message = juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / e.bpm));
            message.setTimeStamp (e.tick);
            // addEvent keeps equal time stamps in insertion order, which the case with two tempos
            // on one tick depends on.
            track.addEvent (message);
        }
        // A note four quarters long gives each track ordinary events too, even when it has no
        // tempo.
        auto note = juce::MidiMessage::noteOn (1, 60, 0.8f);
        note.setTimeStamp (0.0);
        track.addEvent (note);
        auto off = juce::MidiMessage::noteOff (1, 60);
        off.setTimeStamp (4.0 * juce::jmax (1, ticksPerQuarter));
        track.addEvent (off);
        track.updateMatchedPairs();
        file.addTrack (track);
    }

    juce::MemoryOutputStream out;
    EXPECT_TRUE (file.writeTo (out, 1));
    return out.getMemoryBlock();
}

lab::MidiTempoImport importBytes (const juce::MemoryBlock& bytes)
{
    // false makes the stream read the caller's block without copying it; bytes outlives the
    // stream.
    juce::MemoryInputStream in (bytes, false);
    return lab::readMidiTempoMap (in);
}

juce::String pointsText (const lab::MidiTempoImport& import)
{
    return lab::tempoPointsText (import.points);
}

TEST (MidiTempoImport, TakesTempoEventsAsStepPoints)
{
    struct Case
    {
        std::vector<TempoEvent> events;
        int ppq;
        int tracks;
        bool hasTempo;
        const char* points;
    };
    // Without a tempo event at beat 0 the map starts at 120: tick 960 at 480 ticks a quarter is
    // beat 2, which gives 0:120 and 2:100. In the last case the event at beat 0.1 repeats that 120
    // and is merged away, yet hasTempo is true because an event was there.
    const Case cases[] = {
        { {}, 480, 1, false, "0:120" },
        { { { 0, 960, 100 } }, 480, 1, true, "0:120\n2:100" },
        { { { 0, 0, 100 }, { 0, 4 * 96, 100 } }, 96, 1, true, "0:100" },
        // Several events across two tracks, in time order; a repeat of the same tempo is merged,
        // the later of two events on one tick wins, and the resolution sets the beats.
        { { { 0, 0, 90 }, { 1, 240, 140 }, { 0, 720, 140 }, { 0, 960, 75 }, { 0, 960, 60 }, { 1, 2880, 200 } }, 240, 2, true,
          "0:90\n1:140\n4:60\n12:200" },
        // Tempos outside 10-600 are clamped.
        { { { 0, 0, 5 }, { 0, 480, 900 } }, 480, 1, true, "0:10\n1:600" },
        { { { 0, 100, 120.0 } }, 1000, 1, true, "0:120" },
    };

    for (const auto& c : cases)
    {
        const auto import = importBytes (midiFileBytes (c.events, c.ppq, c.tracks));
        EXPECT_TRUE (import.ok);
        EXPECT_EQ (import.hasTempoEvents, c.hasTempo);
        EXPECT_TRUE (import.error.isEmpty());
        EXPECT_EQ (pointsText (import), c.points);
        for (const auto& p : import.points)
            EXPECT_FALSE (p.ramp);
    }
}

TEST (MidiTempoImport, RefusesSmpteTimingAndUndecodableFiles)
{
    const auto smpte = importBytes (midiFileBytes ({ { 0, 0, 100 } }, 0));
    EXPECT_FALSE (smpte.ok);
    EXPECT_EQ (smpte.error, "SMPTE MIDI timing is not supported.");
    EXPECT_TRUE (smpte.points.empty());

    // JUCE's MIDI reader also accepts a RIFF wrapper, so this text begins plausibly but holds no
    // MThd header.
    const char garbage[] = "RIFF not a midi file at all";
    const auto broken = importBytes (juce::MemoryBlock (garbage, sizeof (garbage)));
    EXPECT_FALSE (broken.ok);
    EXPECT_EQ (broken.error, "Cannot decode MIDI file.");
    EXPECT_TRUE (broken.points.empty());
}

TEST (MidiTempoImport, ItsTextParsesBackToTheSamePointsOrTheFileIsRefused)
{
    // Compares without tolerance, so the importer has to return beats and tempos already rounded
    // to what the text shows.
    const auto parsesBack = [] (const lab::MidiTempoImport& import)
    {
        const auto parsed = lab::parseTempoText (lab::tempoPointsText (import.points));
        EXPECT_TRUE (parsed.ok) << parsed.error;
        ASSERT_EQ (parsed.points.size(), import.points.size());
        for (size_t i = 0; i < parsed.points.size(); ++i)
        {
            EXPECT_EQ (parsed.points[i].beat, import.points[i].beat) << i;
            EXPECT_EQ (parsed.points[i].bpm, import.points[i].bpm) << i;
        }
    };

    // At 32767 ticks a quarter, events 1 tick apart print on one beat: the later tempo wins there.
    const auto close = importBytes (midiFileBytes ({ { 0, 0, 100 }, { 0, 1, 140 } }, 32767));
    ASSERT_TRUE (close.ok);
    EXPECT_EQ (pointsText (close), "0:140");
    parsesBack (close);

    // Fine ticks and tempos of many decimals, an event every 17 ticks (about 0.52 thousandths of a
    // beat): about one point for each thousandth of a beat they span.
    std::vector<TempoEvent> fine;
    // The 399 gaps of 17 ticks span 6783 ticks, about 0.207 beats starting at beat 3. That leaves
    // roughly 207 distinct thousandths for 400 events, hence the lower bound of 200.
    for (int i = 0; i < 400; ++i)
        fine.push_back ({ 0, 17.0 * i + 32767.0 * 3, 60.0 + i * 0.37 + (i % 3) * 0.0001 });
    const auto many = importBytes (midiFileBytes (fine, 32767));
    ASSERT_TRUE (many.ok);
    EXPECT_GT (many.points.size(), 200u);
    parsesBack (many);

    // Beats up to the editor's 100000 are taken; a tempo map reaching past them is refused.
    struct Case
    {
        int ppq;
        double tick;
        bool accepted;
    };
    // At 480 ticks a quarter, one more tick is beat 100000.002 and already too far. 268435455 is
    // the largest delta time a MIDI file can hold.
    for (const auto& c : { Case { 480, 480.0 * 100000, true }, Case { 480, 480.0 * 100000 + 1, false },
                           Case { 1, 268435455, false } })
    {
        SCOPED_TRACE (c.tick);
        const auto import = importBytes (midiFileBytes ({ { 0, 0, 120 }, { 0, c.tick, 90 } }, c.ppq));
        EXPECT_EQ (import.ok, c.accepted);
        if (c.accepted)
            parsesBack (import);
        else
            EXPECT_EQ (import.error, "MIDI tempo events past beat 100000 are not supported.");
    }
}

TEST (MidiTempoImport, KeepsAtMostTenThousandPoints)
{
    std::vector<TempoEvent> events;
    // One event a beat with alternating tempos, so none are merged. The first 10000 are kept,
    // ending at beat 9999, and the rest are left out without an error.
    for (int i = 0; i < 10050; ++i)
        events.push_back ({ 0, double (i) * 48, i % 2 == 0 ? 100.0 : 110.0 });
    const auto import = importBytes (midiFileBytes (events, 48));
    ASSERT_TRUE (import.ok);
    ASSERT_EQ (import.points.size(), 10000u);
    EXPECT_EQ (import.points.back().beat, 9999.0);
}
} // namespace
