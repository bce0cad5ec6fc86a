// The cue points (MARK) and notes (COMT) of AIFF files as the program's formats read them: a
// normal file keeps them all, and a chunk's count is believed only as far as the chunk holds
// entries (the framework's reader looped over a count of up to 65535 whatever the chunk held).
#include "audiofiles/AudioFormats.h"
#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// AIFF stores its integers big-endian, so the high byte goes first. The value is an int so that a
// count of 65535 passes as it is and is written as ff ff; bits above the low 16 are dropped.
void put16 (std::string& s, int v)
{
    s += (char) ((v >> 8) & 0xff);
    s += (char) (v & 0xff);
}

void put32 (std::string& s, juce::uint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += (char) ((v >> shift) & 0xff);
}

// A chunk whose size field says declaredSize (its own size when negative), padded to an even size.
std::string chunk (const char* id, const std::string& body, juce::int64 declaredSize = -1)
{
    // The id must have at least four characters: exactly four are copied, without the terminator.
    std::string s (id, 4);
    // declaredSize is 64 bits wide so that 0xfffffff0 arrives as a positive number and is not
    // taken for the negative default; the cast then keeps its 32 bits unchanged.
    put32 (s, (juce::uint32) (declaredSize >= 0 ? declaredSize : (juce::int64) body.size()));
    s += body;
    // The pad byte follows the body but is not counted in the size field.
    if ((body.size() & 1) != 0)
        s += '\0';
    return s;
}

// A mono 16-bit AIFF of 4 frames at 8000 Hz followed by the given chunks.
std::string aiffWith (const std::string& extraChunks)
{
    std::string comm;
    put16 (comm, 1);
    put32 (comm, 4);
    put16 (comm, 16);
    // The rate is an 80-bit extended float: exponent 0x400b - 16383 = 12 and mantissa 0xfa / 0x80
    // = 1.953125, so 1.953125 * 4096 = 8000. The explicit length keeps the zero bytes, at which a
    // plain literal would end.
    comm += std::string ("\x40\x0b\xfa\0\0\0\0\0\0\0", 10);
    std::string ssnd;
    // Offset and block size, both zero: the samples start right after these 8 bytes.
    put32 (ssnd, 0);
    put32 (ssnd, 0);
    for (int i = 0; i < 4; ++i)
        put16 (ssnd, 1000 * i);
    // The extra chunks come after the sound, so the last of them ends with the file. A case that
    // declares more than it holds depends on that.
    const auto body = "AIFF" + chunk ("COMM", comm) + chunk ("SSND", ssnd) + extraChunks;
    std::string file ("FORM");
    // The FORM size is the real one, even when an extra chunk's own size field is not. With no
    // extra chunks it is 4 + 26 + 24 = 54.
    put32 (file, (juce::uint32) body.size());
    return file + body;
}

// A count followed by entries of 8 bytes each (cues or notes with no text).
std::string countedEntries (int count, int entries)
{
    // count and entries are independent, so the count can claim more or fewer entries than follow:
    // (65535, 2) gives 2 + 2 * 8 = 18 bytes.
    std::string s;
    put16 (s, count);
    for (int i = 0; i < entries; ++i)
    {
        // The same 8 bytes parse as either kind. A cue is a 16-bit identifier, a 32-bit position
        // and an empty name with its pad; a note is a 32-bit time stamp, a 16-bit cue identifier
        // and a zero text length.
        put16 (s, i + 1);
        put32 (s, (juce::uint32) (10 * i));
        put16 (s, 0);
    }
    return s;
}

// Null when no registered format accepts the file. The reader holds its own stream, so it outlives
// the local format manager.
std::unique_ptr<juce::AudioFormatReader> openAiff (const juce::File& file)
{
    juce::AudioFormatManager formats;
    lab::registerAudioFormats (formats);
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}
} // namespace

// A round trip: the framework's own writer makes the file and the program's formats read it back,
// so a bound on the counts that dropped genuine entries would show here.
TEST (AiffMarkers, ANormalFileKeepsItsCuePointsAndNotes)
{
    const auto file = lab::test::makeTempFolder ("aiff-markers").getChildFile ("cues.aiff");
    juce::StringPairArray metadata;
    metadata.set ("NumCuePoints", "3");
    metadata.set ("NumCueLabels", "3");
    // The lengths 5, 4 and 28 cover names with and without a pad byte: with its length byte,
    // "intro" takes 6 bytes, while "drop" takes 5 and needs one.
    const char* labels[] = { "intro", "drop", "a longer label for the outro" };
    for (int i = 0; i < 3; ++i)
    {
        // Identifiers start at 1 because AIFF marker ids are positive. A label belongs to the cue
        // with the same identifier, so both must be set alike.
        metadata.set ("Cue" + juce::String (i) + "Identifier", juce::String (i + 1));
        metadata.set ("Cue" + juce::String (i) + "Offset", juce::String (100 * i + 7));
        metadata.set ("CueLabel" + juce::String (i) + "Identifier", juce::String (i + 1));
        metadata.set ("CueLabel" + juce::String (i) + "Text", labels[i]);
    }
    metadata.set ("NumCueNotes", "2");
    const char* notes[] = { "first take", "noisy" };
    for (int i = 0; i < 2; ++i)
    {
        metadata.set ("CueNote" + juce::String (i) + "TimeStamp", juce::String (1000 + i));
        metadata.set ("CueNote" + juce::String (i) + "Identifier", juce::String (i + 1));
        metadata.set ("CueNote" + juce::String (i) + "Text", notes[i]);
    }
    {
        // The writer owns the stream and completes the file when it is deleted, so this scope must
        // close before the file is opened for reading.
        juce::AiffAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (file), 8000.0, 1, 16, metadata, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> samples (1, 400);
        for (int i = 0; i < samples.getNumSamples(); ++i)
            samples.setSample (0, i, 0.001f * (float) (i % 100));
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
    }

    const auto reader = openAiff (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 400);
    const auto& read = reader->metadataValues;
    EXPECT_EQ (read["NumCuePoints"], juce::String ("3"));
    EXPECT_EQ (read["NumCueLabels"], juce::String ("3"));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (read["Cue" + juce::String (i) + "Identifier"], juce::String (i + 1)) << i;
        EXPECT_EQ (read["Cue" + juce::String (i) + "Offset"], juce::String (100 * i + 7)) << i;
        EXPECT_EQ (read["CueLabel" + juce::String (i) + "Text"], juce::String (labels[i])) << i;
    }
    EXPECT_EQ (read["NumCueNotes"], juce::String ("2"));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (read["CueNote" + juce::String (i) + "TimeStamp"], juce::String (1000 + i)) << i;
        EXPECT_EQ (read["CueNote" + juce::String (i) + "Text"], juce::String (notes[i])) << i;
    }
}

TEST (AiffMarkers, ACountIsBelievedOnlyAsFarAsItsChunkHoldsEntries)
{
    struct Case
    {
        const char* what;
        std::string chunks;
        // The metadata key to look up and its expected value, which is text because the reader's
        // metadata holds strings.
        const char* countKey;
        const char* count;
    };
    // The expected number is the smaller of the count and the entries present: 65535 over two
    // entries gives 2, and 1 over three gives 1. With a declared size of 4 GiB the chunk's size
    // field bounds nothing useful, so the end of the file has to.
    const std::vector<Case> cases {
        { "a MARK chunk counting 65535 cues and holding none", chunk ("MARK", countedEntries (65535, 0)), "NumCuePoints", "0" },
        { "a MARK chunk counting 65535 cues and holding two", chunk ("MARK", countedEntries (65535, 2)), "NumCuePoints", "2" },
        { "a COMT chunk counting 65535 notes and holding one", chunk ("COMT", countedEntries (65535, 1)), "NumCueNotes", "1" },
        { "a last MARK chunk declaring 4 GiB and holding two cues",
          chunk ("MARK", countedEntries (65535, 2), 0xfffffff0), "NumCuePoints", "2" },
        { "a count below what the chunk holds", chunk ("MARK", countedEntries (1, 3)), "NumCuePoints", "1" },
    };
    const auto folder = lab::test::makeTempFolder ("aiff-marker-counts");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = aiffWith (c.chunks);
        const auto file = folder.getChildFile ("f.aiff");
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        const auto reader = openAiff (file);
        ASSERT_NE (reader, nullptr);
        // The sound is still read in full, whatever the marker chunk claims.
        EXPECT_EQ (reader->lengthInSamples, 4);
        // A missing key reads as an empty string, so expecting "0" also requires that the count
        // was stored.
        EXPECT_EQ (reader->metadataValues[c.countKey], juce::String (c.count));
    }

    // Repeated chunks add nothing: the first one's cues stay, the others are not walked.
    const auto bytes = aiffWith (chunk ("MARK", countedEntries (1, 1)) + chunk ("MARK", countedEntries (2, 2))
                                 + chunk ("COMT", countedEntries (65535, 0)) + chunk ("COMT", countedEntries (65535, 1)));
    const auto file = folder.getChildFile ("repeated.aiff");
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    const auto reader = openAiff (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->metadataValues["NumCuePoints"], juce::String ("1"));
    // The first COMT chunk holds no notes, yet it still counts as the first: the note in the
    // second must not turn this into 1.
    EXPECT_EQ (reader->metadataValues["NumCueNotes"], juce::String ("0"));
    // Cue keys are numbered from 0, so Cue1 would be a second cue. Walking the second MARK chunk
    // would have set it to 2.
    EXPECT_EQ (reader->metadataValues["Cue1Identifier"], juce::String());
}
