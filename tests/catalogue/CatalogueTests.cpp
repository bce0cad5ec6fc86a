/*
 * Checks the catalogue of factory MIDI sequences and the embedded images and MIDI files against
 * literal expected values. The catalogue tests compare order, ids and lookups, and check that the
 * list handed out is one shared object. The resource tests go the other way, from an identifier to
 * raw bytes, and then inspect those bytes. For the MIDI sweeps a small reader in the anonymous
 * namespace turns the track into absolute-tick events without the framework, and the framework
 * then reads the same bytes as a second opinion.
 */
#include "model/FactoryMidi.h"
#include "model/Resources.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <set>
#include <thread>

namespace
{
// These three strings serve both as catalogue ids and as embedded file names, so a change of one
// comma or space breaks both kinds of lookup.
const char* const legato = "All Keys Sweep Legato, Rising velocity.mid";
const char* const portamento = "All Keys Sweep Portamento, Rising velocity.mid";
const char* const quarterNotes = "All Keys Sweep qrt notes, Rising velocity.mid";

// Reads up to four bytes, most significant first; a fifth would shift the first out of the 32
// bits. For example 03 c0 gives 3 * 256 + 192 = 960. The unsigned input matters, because a
// negative char would spread its sign bits over the higher bytes.
uint32_t bigEndian (const unsigned char* p, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

// One event of a track as stored: absolute tick and raw bytes.
struct RawEvent
{
    uint32_t tick;
    std::vector<unsigned char> bytes;
};

// A strict reader of the single track of a format-0 file: every event must carry its own status
// byte, and only note messages and meta events may occur.
std::vector<RawEvent> rawTrackEvents (const unsigned char* track, size_t length)
{
    std::vector<RawEvent> events;
    // Position and tick run through the whole track. The lambda below captures by reference and
    // moves the same position, so the order of its calls and of the manual steps decides what is
    // read.
    size_t at = 0;
    uint32_t tick = 0;
    // Reads a MIDI variable-length number: seven bits per byte, high bit set while more follow,
    // four bytes at most. For example 83 60 gives 3 * 128 + 96 = 480.
    const auto readVariable = [&]
    {
        uint32_t value = 0;
        for (int i = 0; i < 4 && at < length; ++i)
        {
            const auto b = track[at++];
            value = (value << 7) | (b & 0x7f);
            if ((b & 0x80) == 0)
                break;
        }
        return value;
    };
    while (at < length)
    {
        // The file stores the distance from the previous event; adding it up gives the absolute
        // tick that the layout checks compare.
        tick += readVariable();
        if (at >= length)
            break;
        const auto status = track[at];
        RawEvent event { tick, {} };
        if (status == 0xff)
        {
            event.bytes = { track[at], track[at + 1] };
            // The position must pass the 0xff and the type byte first, since the length of the
            // payload starts right behind them.
            at += 2;
            const auto size = readVariable();
            // The length is kept in the event, so an end of track is stored as ff 2f 00 and can be
            // compared as a whole.
            event.bytes.push_back ((unsigned char) size);
            event.bytes.insert (event.bytes.end(), track + at, track + at + size);
            at += size;
        }
        else
        {
            // With running status a note number below 0x80 would stand here and fail the check, as
            // would a channel other than the first, whose low four bits are not zero. It has to be
            // an EXPECT, because the fatal ASSERT macros work only in functions that return void.
            EXPECT_TRUE (status == 0x80 || status == 0x90) << "status " << (int) status;
            event.bytes.assign (track + at, track + at + 3);
            at += 3;
        }
        events.push_back (std::move (event));
    }
    // The last event has to end exactly at the end of the track; one that claims more bytes than
    // are left would push the position past it.
    EXPECT_EQ (at, length);
    return events;
}
} // namespace

TEST (FactoryCatalogue, entriesInTheirFixedOrder)
{
    struct Row
    {
        const char* id;
        const char* title;
        bool generated;
    };
    // The position in this table is part of the contract, because other tests address sequences by
    // index. For the three file rows the title is the common prefix followed by the id.
    const Row expected[] {
        { "envelope", "Factory MIDI / envelope", true },
        { "repeated", "Factory MIDI / repeated notes", true },
        { "polyphony", "Factory MIDI / polyphony", true },
        { "sustain", "Factory MIDI / sustain", true },
        { "performance", "Factory MIDI / chords", true },
        { "mpe_glide", "Factory MIDI / MPE pitch glide", true },
        { "mpe_expression", "Factory MIDI / MPE pressure & slide", true },
        { "mpe_polyphony", "Factory MIDI / MPE polyphony", true },
        { legato, "Factory MIDI / All Keys Sweep Legato, Rising velocity.mid", false },
        { portamento, "Factory MIDI / All Keys Sweep Portamento, Rising velocity.mid", false },
        { quarterNotes, "Factory MIDI / All Keys Sweep qrt notes, Rising velocity.mid", false },
    };

    const auto& catalogue = lab::factoryMidiSequences();
    // A fatal check, as the loop below indexes the expected rows with the catalogue's own size.
    ASSERT_EQ (catalogue.size(), std::size (expected));
    std::set<juce::String> ids;
    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        const auto& entry = catalogue[i];
        SCOPED_TRACE ("source item " + std::to_string (i + 1));
        EXPECT_EQ (entry.id, juce::String (expected[i].id));
        EXPECT_EQ (entry.title, juce::String (expected[i].title));
        EXPECT_EQ (entry.generated, expected[i].generated);
        if (entry.generated)
        {
            EXPECT_EQ (entry.data, nullptr);
            EXPECT_EQ (entry.size, 0);
            EXPECT_FALSE (entry.isEmbeddedFile());
        }
        else
        {
            EXPECT_NE (entry.data, nullptr);
            EXPECT_EQ (entry.size, 1050);
            EXPECT_TRUE (entry.isEmbeddedFile());
        }
        ids.insert (entry.id);
    }
    // A set drops duplicates, so two entries with the same id would leave it smaller than the
    // catalogue.
    EXPECT_EQ (ids.size(), catalogue.size());

    // The generated list is the first eight rows; a rebuilt catalogue is the same.
    const auto& generated = lab::generatedMidiSequences();
    ASSERT_EQ (generated.size(), 8u);
    for (size_t i = 0; i < generated.size(); ++i)
        EXPECT_EQ (generated[i].id, catalogue[i].id);
    // The rebuilt list is compared by id and by data address. Equal addresses mean that both lists
    // point at the same embedded bytes and that neither holds a copy.
    const auto rebuilt = lab::buildFactoryMidiSequences();
    ASSERT_EQ (rebuilt.size(), catalogue.size());
    for (size_t i = 0; i < rebuilt.size(); ++i)
    {
        EXPECT_EQ (rebuilt[i].id, catalogue[i].id);
        EXPECT_EQ (rebuilt[i].data, catalogue[i].data);
    }
}

TEST (FactoryCatalogue, lookupsCompareIdsExactly)
{
    EXPECT_EQ (lab::factoryMidiSequenceIndex ("envelope"), 0);
    EXPECT_EQ (lab::factoryMidiSequenceIndex ("mpe_polyphony"), 7);
    EXPECT_EQ (lab::factoryMidiSequenceIndex (legato), 8);
    EXPECT_EQ (lab::factoryMidiSequenceIndex (quarterNotes), 10);
    // Near misses: other case, a trailing space, nothing at all, the resource identifier in place
    // of the file name, and the file name in lower case. The index lookup answers -1 and the
    // pointer lookup null.
    for (const char* unknown : { "Envelope", "envelope ", "", "All_Keys_Sweep_Legato_Rising_velocity_mid",
                                 "all keys sweep legato, rising velocity.mid" })
    {
        EXPECT_EQ (lab::factoryMidiSequenceIndex (unknown), -1) << unknown;
        EXPECT_EQ (lab::findFactoryMidiSequence (unknown), nullptr) << unknown;
    }
    const auto* found = lab::findFactoryMidiSequence (portamento);
    ASSERT_NE (found, nullptr);
    // Comparing addresses shows that the lookup returns the element of the shared list itself, not
    // an equal copy.
    EXPECT_EQ (found, &lab::factoryMidiSequences()[9]);
}

TEST (FactoryCatalogue, builtOnceWhenFirstUsedFromSeveralThreads)
{
    // The vector has its full size before the threads start, and each thread writes just its own
    // element, so no lock is needed. The joins below make the results visible to the main thread.
    std::vector<const void*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &lab::factoryMidiSequences(); });
    for (auto& t : threads)
        t.join();
    // A second list built by a racing thread would show up as a different address.
    for (const auto* list : seen)
        EXPECT_EQ (list, &lab::factoryMidiSequences());
    EXPECT_EQ (lab::factoryMidiSequences().size(), 11u);
}

TEST (EmbeddedResources, identifiersAndFileNamesOfBothGroups)
{
    ASSERT_EQ (lab::resources::imageCount(), 2);
    EXPECT_STREQ (lab::resources::imageIdentifier (0), "zolvlaunchwordmark_png");
    EXPECT_STREQ (lab::resources::imageFileName (0), "zolv-launch-wordmark.png");
    EXPECT_STREQ (lab::resources::imageIdentifier (1), "kelvaro_png");
    EXPECT_STREQ (lab::resources::imageFileName (1), "kelvaro.png");
    // An index past the end and a negative one both give null; the bounds are tested at either
    // side of the two images.
    EXPECT_EQ (lab::resources::imageIdentifier (2), nullptr);
    EXPECT_EQ (lab::resources::imageFileName (-1), nullptr);

    ASSERT_EQ (lab::resources::midiFileCount(), 3);
    const char* const midiIdentifiers[] { "All_Keys_Sweep_Legato_Rising_velocity_mid",
                                          "All_Keys_Sweep_Portamento_Rising_velocity_mid",
                                          "All_Keys_Sweep_qrt_notes_Rising_velocity_mid" };
    const char* const midiNames[] { legato, portamento, quarterNotes };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ (lab::resources::midiFileIdentifier (i), midiIdentifiers[i]);
        EXPECT_STREQ (lab::resources::midiFileName (i), midiNames[i]);
        // Starts at a value that no file can have, so the check below also proves that the lookup
        // wrote the size.
        int size = -1;
        EXPECT_NE (lab::resources::namedMidiFile (midiIdentifiers[i], size), nullptr);
        EXPECT_EQ (size, 1050);
    }
    EXPECT_EQ (lab::resources::midiFileIdentifier (3), nullptr);
}

TEST (EmbeddedResources, lookupsRefuseEverythingButTheirOwnIdentifiers)
{
    struct Case
    {
        const char* identifier;
        bool image;
    };
    // The hash case works because the first two letters cancel out: "ke" gives 107 * 31 + 101 =
    // 3418 and "lF" gives 108 * 31 + 70 = 3418, with the rest equal. A lookup that trusted the
    // hash without comparing the text would return the image.
    const Case refused[] {
        { nullptr, true },
        { "", true },
        { "zolv-launch-wordmark.png", true },   // a file name is not an identifier
        { "kelvaro.png", true },
        { "KELVARO_PNG", true },
        { "lFlvaro_png", true },   // same 31-based hash as "kelvaro_png"
        { "All_Keys_Sweep_Legato_Rising_velocity_mid", true },   // the other group
        { nullptr, false },
        { "", false },
        { legato, false },
        { "kelvaro_png", false },
    };
    for (const auto& c : refused)
    {
        // A refusal must also reset the size. The start value 123 would survive if the lookup
        // returned early without touching it.
        int size = 123;
        const auto* data = c.image ? lab::resources::namedImage (c.identifier, size)
                                   : lab::resources::namedMidiFile (c.identifier, size);
        EXPECT_EQ (data, nullptr) << (c.identifier != nullptr ? c.identifier : "(null)");
        EXPECT_EQ (size, 0);
    }
}

TEST (EmbeddedResources, imagesArePngsOfTheirSizes)
{
    struct Case
    {
        const char* identifier;
        int width, height;
    };
    for (const auto& c : { Case { "zolvlaunchwordmark_png", 1944, 809 }, Case { "kelvaro_png", 987, 250 } })
    {
        SCOPED_TRACE (c.identifier);
        int size = 0;
        const auto* data = lab::resources::namedImage (c.identifier, size);
        ASSERT_NE (data, nullptr);
        // 33 bytes are the signature (8) and the whole IHDR chunk: length 4, type 4, data 13,
        // checksum 4. The fixed offsets read below all lie inside them.
        ASSERT_GT (size, 33);

        // PNG signature and IHDR: size, 8 bits per channel, colour type 6 (RGBA).
        const auto* bytes = reinterpret_cast<const unsigned char*> (data);
        // The length is given explicitly so that exactly the eight signature bytes are compared,
        // whatever they contain.
        EXPECT_EQ (std::string (data, 8), std::string ("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ (std::string (data + 12, 4), "IHDR");
        EXPECT_EQ (bigEndian (bytes + 16, 4), (uint32_t) c.width);
        EXPECT_EQ (bigEndian (bytes + 20, 4), (uint32_t) c.height);
        EXPECT_EQ (bytes[24], 8);
        EXPECT_EQ (bytes[25], 6);

        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_TRUE (image.hasAlphaChannel());

        // Something is drawn on a transparent ground.
        int opaque = 0;
        // Every fourth pixel of every fourth row is enough: the 987 by 250 image still gives 247 *
        // 63 = 15561 samples. An empty image fails the count, and one with a filled background
        // fails the corner check.
        for (int y = 0; y < image.getHeight(); y += 4)
            for (int x = 0; x < image.getWidth(); x += 4)
                opaque += image.getPixelAt (x, y).getAlpha() == 255 ? 1 : 0;
        EXPECT_GT (opaque, 100);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    }
}

TEST (EmbeddedResources, midiSweepsHaveTheirExactLayout)
{
    struct Case
    {
        const char* name;
        uint32_t noteLength, endTick;
    };
    // Notes start 60 ticks apart, so the last one starts at 127 * 60 = 7620 and the end tick is
    // that plus the note length: 7680, 7686 and 7635. Legato notes therefore touch, portamento
    // notes overlap by 6 ticks, and the third file leaves gaps of 45.
    for (const auto& c : { Case { legato, 60, 7680 }, Case { portamento, 66, 7686 }, Case { quarterNotes, 15, 7635 } })
    {
        SCOPED_TRACE (c.name);
        const auto* entry = lab::findFactoryMidiSequence (c.name);
        ASSERT_NE (entry, nullptr);
        ASSERT_EQ (entry->size, 1050);
        const auto* bytes = reinterpret_cast<const unsigned char*> (entry->data);

        // Header: format 0, one track, 960 ticks per quarter note; then the one track chunk.
        EXPECT_EQ (std::string (entry->data, 4), "MThd");
        EXPECT_EQ (bigEndian (bytes + 4, 4), 6u);
        EXPECT_EQ (bigEndian (bytes + 8, 2), 0u);
        EXPECT_EQ (bigEndian (bytes + 10, 2), 1u);
        EXPECT_EQ (bigEndian (bytes + 12, 2), 960u);
        EXPECT_EQ (std::string (entry->data + 14, 4), "MTrk");
        // The 22 bytes are the 14 of the header chunk and the 8 that open the track chunk. The
        // remaining 1028 are 256 note events and the end of track, 257 events of 4 bytes with a
        // one-byte distance each.
        ASSERT_EQ (bigEndian (bytes + 18, 4), 1050u - 22u);

        const auto events = rawTrackEvents (bytes + 22, 1050 - 22);
        ASSERT_EQ (events.size(), 257u);

        // The end of track is the last and only meta event, at the last note-off.
        EXPECT_EQ (events.back().bytes, (std::vector<unsigned char> { 0xff, 0x2f, 0x00 }));
        EXPECT_EQ (events.back().tick, c.endTick);

        int noteOns = 0, noteOffs = 0;
        uint32_t previousTick = 0;
        // Leaves out the last event, the end of track already checked above.
        for (size_t i = 0; i + 1 < events.size(); ++i)
        {
            const auto& e = events[i];
            ASSERT_EQ (e.bytes.size(), 3u);
            EXPECT_GE (e.tick, previousTick);
            previousTick = e.tick;
            const int note = e.bytes[1];
            if (e.bytes[0] == 0x90)
            {
                EXPECT_EQ (note, noteOns) << "notes rise from 0 to 127";
                EXPECT_EQ (e.tick, 60u * (uint32_t) note);
                // Velocity follows the note number but starts at 1, because a note-on with
                // velocity 0 means note-off in MIDI. Notes 55 and 56 both get 56, and from there
                // the two are equal up to 127.
                EXPECT_EQ (e.bytes[2], note <= 55 ? note + 1 : note) << "note " << note;
                ++noteOns;
            }
            else
            {
                EXPECT_EQ (e.bytes[0], 0x80);
                EXPECT_EQ (note, noteOffs);
                EXPECT_EQ (e.bytes[2], 0);
                EXPECT_EQ (e.tick, 60u * (uint32_t) note + c.noteLength);
                ++noteOffs;
            }
            // At one tick the note-off of the previous note comes before the next note-on.
            if (i > 0 && events[i - 1].tick == e.tick)
            {
                // Such ties occur in the legato file, where note 0 ends and note 1 starts at tick
                // 60. In the other two the note-offs fall 6 or 15 ticks after a multiple of 60.
                EXPECT_FALSE (events[i - 1].bytes[0] == 0x90 && e.bytes[0] == 0x80) << "at tick " << e.tick;
            }
        }
        EXPECT_EQ (noteOns, 128);
        EXPECT_EQ (noteOffs, 128);

        // The framework reads it the same way, with no tempo of its own.
        juce::MidiFile file;
        // The false makes the stream read the embedded bytes in place instead of copying them;
        // they outlive it.
        juce::MemoryInputStream in (entry->data, (size_t) entry->size, false);
        ASSERT_TRUE (file.readFrom (in));
        EXPECT_EQ (file.getTimeFormat(), 960);
        ASSERT_EQ (file.getNumTracks(), 1);
        int noteEvents = 0;
        const auto* track = file.getTrack (0);
        // Counts note events alone, since the framework's track can also hold the end-of-track
        // event.
        for (const auto* holder : *track)
            noteEvents += (holder->message.isNoteOn() || holder->message.isNoteOff()) ? 1 : 0;
        EXPECT_EQ (noteEvents, 256);
        juce::MidiMessageSequence tempo;
        file.findAllTempoEvents (tempo);
        EXPECT_EQ (tempo.getNumEvents(), 0);
    }
}
