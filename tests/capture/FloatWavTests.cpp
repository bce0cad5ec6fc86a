/*
 * Tests a writer of 32-bit float WAV files by writing buffers to temporary folders and reading
 * them back in two independent ways, through JUCE and through the soxi command. Samples are
 * compared by bit pattern, so the values must pass through without any conversion. The remaining
 * tests look at the target file itself: a successful write replaces it completely, and a refused
 * or failed one leaves its bytes unchanged. Running the tests needs soxi on the path.
 */
#include "analysis/FloatWav.h"
#include "model/AtomicFile.h"
#include "CaptureTestSignals.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <limits>
#include <stdexcept>

using namespace capture_test;
using lab::writeFloatWav;

namespace
{
// The defaults describe a file that could not be opened, so tests check ok before trusting the
// other fields.
struct ReadBack
{
    bool ok = false;
    int channels = 0;
    juce::int64 frames = 0;
    double rate = 0;
    unsigned int bits = 0;
    bool floating = false;
    // Sized from the file's own header, so a wrong channel or frame count shows up as a shape
    // mismatch.
    juce::AudioBuffer<float> samples;
};

ReadBack readBack (const juce::File& file)
{
    ReadBack r;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return r;
    r.ok = true;
    r.channels = (int) reader->numChannels;
    r.frames = reader->lengthInSamples;
    r.rate = reader->sampleRate;
    r.bits = reader->bitsPerSample;
    r.floating = reader->usesFloatingPointData;
    r.samples.setSize (r.channels, (int) r.frames);
    reader->read (r.samples.getArrayOfWritePointers(), r.channels, 0, (int) r.frames);
    return r;
}

// Comparing floats with == would not do: NaN differs from itself and -0.0f equals 0.0f. Copying
// the bytes gives an integer that tells all of these apart.
std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// Every frame below `frames` equal bit for bit (NaN payloads and signed zeros included).
void expectSameSamples (const juce::AudioBuffer<float>& written, const juce::AudioBuffer<float>& read, int frames)
{
    // The shape comes first because the loop indexes both buffers with the same channel and frame.
    ASSERT_EQ (read.getNumChannels(), written.getNumChannels());
    ASSERT_EQ (read.getNumSamples(), frames);
    for (int c = 0; c < written.getNumChannels(); ++c)
        for (int i = 0; i < frames; ++i)
            if (bitsOf (written.getSample (c, i)) != bitsOf (read.getSample (c, i)))
            {
                // Reports the first mismatch and stops, since a shifted or misread file would
                // otherwise fail once per sample.
                ADD_FAILURE() << "channel " << c << " frame " << i;
                return;
            }
}

// Gives an empty string when soxi cannot be started. The caller treats that as a failure, not as a
// reason to skip.
juce::String soxInfo (const juce::File& file)
{
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "soxi", file.getFullPathName() }))
        return {};
    // The output is drained before the wait, because a child that fills the pipe would block and
    // not finish.
    auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return text;
}

juce::String soxField (const juce::String& info, const juce::String& field)
{
    // Takes the text after the first colon only, so a value with colons of its own stays whole:
    // "Duration : 00:00:01.04 = 50000 samples" yields everything from 00:00 on. An unknown field
    // gives an empty string.
    for (const auto& line : juce::StringArray::fromLines (info))
        if (line.startsWith (field))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return {};
}

// Turns the outcome into text so that one comparison checks both that something was thrown and
// what it said. Exceptions outside std::runtime_error pass through and fail the test.
std::string thrownBy (const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "nothing thrown";
}

juce::AudioBuffer<float> awkwardSamples (int channels, int frames)
{
    // Each channel gets its own frequency, 997, 1097 and 1197 Hz for the first three, so swapped
    // or repeated channels do not compare equal.
    auto buffer = makeBuffer (channels, frames, [] (int c, int i) { return sine (0.7, 997.0 + 100 * c, 48000.0, i); });
    // Short buffers keep the plain sine, as there is no room for the special values. They go into
    // channel 0 only.
    if (frames > 8)
    {
        buffer.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (0, 2, std::numeric_limits<float>::infinity());
        buffer.setSample (0, 3, -0.0f);
        buffer.setSample (0, 4, std::numeric_limits<float>::denorm_min());
        buffer.setSample (0, 5, 3.5f); // beyond full scale survives as float
    }
    return buffer;
}

TEST (FloatWav, filesReadBackSampleExactAndSoxAgrees)
{
    // The count to write is separate from the buffer's length, so a writer that ignored its frame
    // argument would be caught by the rows where they differ. The last row writes a header with no
    // samples.
    struct Case { int channels, bufferFrames, frames; double rate; };
    const Case cases[] = {
        { 2, 50000, 50000, 48000.0 },
        { 1, 10000, 4410, 44100.0 }, // the first frames only
        { 3, 40000, 33333, 96000.0 },
        { 2, 100, 0, 48000.0 },
    };
    const auto folder = lab::test::makeTempFolder ("wav");
    for (const auto& c : cases)
    {
        const auto buffer = awkwardSamples (c.channels, c.bufferFrames);
        const auto file = folder.getChildFile ("out-" + juce::String (c.channels) + "-" + juce::String (c.frames) + ".wav");
        writeFloatWav (file, buffer, c.frames, c.rate);

        const auto r = readBack (file);
        ASSERT_TRUE (r.ok) << c.channels;
        EXPECT_EQ (r.channels, c.channels);
        EXPECT_EQ (r.frames, c.frames);
        EXPECT_EQ (r.rate, c.rate);
        EXPECT_EQ (r.bits, 32u);
        EXPECT_TRUE (r.floating);
        // Holds just the part that should have been written, so the helper can demand equal
        // shapes.
        juce::AudioBuffer<float> head (c.channels, c.frames);
        for (int ch = 0; ch < c.channels; ++ch)
            head.copyFrom (ch, 0, buffer, ch, 0, c.frames);
        expectSameSamples (head, r.samples, c.frames);
        EXPECT_TRUE (lab::test::temporaryFilesIn (file.getParentDirectory()).isEmpty());

        const auto info = soxInfo (file);
        ASSERT_TRUE (info.isNotEmpty()) << "soxi did not run";
        EXPECT_EQ (soxField (info, "Channels"), juce::String (c.channels)) << info;
        EXPECT_EQ (soxField (info, "Sample Rate"), juce::String ((int) c.rate)) << info;
        EXPECT_EQ (soxField (info, "Sample Encoding"), "32-bit Floating Point PCM") << info;
        if (c.frames > 0) // soxi shows no duration for an empty file
        {
            EXPECT_TRUE (soxField (info, "Duration").contains ("= " + juce::String (c.frames) + " samples")) << info;
        }
        // A fixed 104-byte header and the samples, nothing after them.
        EXPECT_EQ (file.getSize(), 104 + (juce::int64) c.frames * c.channels * 4);
    }
}

TEST (FloatWav, aBufferWithoutChannelsBecomesOneSilentChannel)
{
    // The buffer has a length but no channels, and that length must survive in the file.
    const auto file = lab::test::makeTempFolder ("wav").getChildFile ("silent.wav");
    writeFloatWav (file, juce::AudioBuffer<float> (0, 40000), 40000, 48000.0);
    const auto r = readBack (file);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.channels, 1);
    EXPECT_EQ (r.frames, 40000);
    EXPECT_EQ (r.samples.getMagnitude (0, 0, 40000), 0.0f);
}

TEST (FloatWav, anExistingTargetIsReplacedWhole)
{
    const auto folder = lab::test::makeTempFolder ("wav");
    const auto target = folder.getChildFile ("output.wav");
    const auto fresh = folder.getChildFile ("fresh.wav");
    const auto small = awkwardSamples (1, 300);

    // The first file is far longer than the second and differs in channels and rate, so any part
    // of it that survived would show. The same small buffer written to a new name gives the bytes
    // to compare with.
    writeFloatWav (target, awkwardSamples (2, 96000), 96000, 48000.0);
    writeFloatWav (target, small, 300, 44100.0);
    writeFloatWav (fresh, small, 300, 44100.0);

    juce::MemoryBlock replaced, expected;
    ASSERT_TRUE (target.loadFileAsData (replaced));
    ASSERT_TRUE (fresh.loadFileAsData (expected));
    EXPECT_EQ (replaced, expected); // nothing of the longer old file is left behind
    const auto r = readBack (target);
    EXPECT_EQ (r.channels, 1);
    EXPECT_EQ (r.frames, 300);

    // A stale temporary from an interrupted write, or a link planted at a temporary's name, is
    // neither written through nor taken into the new file.
    const auto outside = lab::test::makeTempFolder ("wav-outside").getChildFile ("kept.txt");
    ASSERT_TRUE (outside.replaceWithText ("kept"));
    const auto stale = folder.getChildFile ("output.wav.tmp");
    // The link is created at stale and points to the outside file; writing through it would change
    // a file in another folder.
    ASSERT_TRUE (outside.createSymbolicLink (stale, true));
    writeFloatWav (target, small, 300, 44100.0);
    juce::MemoryBlock rewritten; // loadFileAsData appends to a block
    ASSERT_TRUE (target.loadFileAsData (rewritten));
    EXPECT_EQ (rewritten, expected);
    EXPECT_EQ (outside.loadFileAsString(), "kept");
    // The planted link is still there and is the only temporary left, so the writer cleaned up its
    // own file and touched no other.
    EXPECT_EQ (lab::test::temporaryFilesIn (folder), juce::Array<juce::File> { stale });
}

TEST (FloatWav, refusedWritesLeaveTheTargetAsItWas)
{
    const auto folder = lab::test::makeTempFolder ("wav");
    const auto target = folder.getChildFile ("output.wav");
    const auto buffer = awkwardSamples (2, 1000);
    writeFloatWav (target, buffer, 1000, 48000.0);
    juce::MemoryBlock before;
    ASSERT_TRUE (target.loadFileAsData (before));

    // One below the valid range, one above it for a buffer of 1000 frames, and the largest int,
    // where a size calculation in int would overflow.
    for (int frames : { -1, 1001, std::numeric_limits<int>::max() })
    {
        EXPECT_EQ (thrownBy ([&] { writeFloatWav (target, buffer, frames, 48000.0); }), "WAV write failed") << frames;
        juce::MemoryBlock after;
        ASSERT_TRUE (target.loadFileAsData (after));
        EXPECT_EQ (after, before) << frames;
    }

    // The parent is a regular file: no stream can be opened.
    const auto notAFolder = folder.getChildFile ("plain");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    // A different message from the one above, which lets a caller tell a file that could not be
    // created from one that could not be completed.
    EXPECT_EQ (thrownBy ([&] { writeFloatWav (notAFolder.getChildFile ("x.wav"), buffer, 1000, 48000.0); }), "Cannot create WAV");
}

TEST (FloatWav, aFailedWriteOrFlushIsReportedAndNeverReplacesTheTarget)
{
    const auto folder = lab::test::makeTempFolder ("wav");
    const auto target = folder.getChildFile ("output.wav");
    // The target is small, 104 + 10 x 4 = 144 bytes, and is written before any limit applies.
    writeFloatWav (target, awkwardSamples (1, 10), 10, 48000.0);
    juce::MemoryBlock before;
    ASSERT_TRUE (target.loadFileAsData (before));

    struct Case { const char* name; int frames; rlim_t limit; };
    // The first case needs about 1.6 MB against 64 KB and fails while samples are written. The
    // second needs 8104 bytes against 4096 and can fail as late as the flush, so an unchecked
    // flush would pass for success.
    const Case cases[] = {
        { "data writes fail", 200000, 65536 },
        { "only the final flush fails", 1000, 4096 }, // all 8 KB stay in the stream's buffer until the end
    };
    for (const auto& c : cases)
    {
        const auto buffer = awkwardSamples (2, c.frames);
        std::string message;
        {
            lab::test::FileSizeLimit limit (c.limit);
            // If the limit were not in force, the write would succeed and the case would prove
            // nothing.
            ASSERT_TRUE (limit.isActive());
            message = thrownBy ([&] { writeFloatWav (target, buffer, c.frames, 48000.0); });
        }
        EXPECT_EQ (message, "WAV write failed") << c.name;
        juce::MemoryBlock after;
        ASSERT_TRUE (target.loadFileAsData (after));
        EXPECT_EQ (after, before) << c.name;
        EXPECT_TRUE (lab::test::temporaryFilesIn (folder).isEmpty()) << c.name;
    }
    // And without the limit the same write succeeds.
    writeFloatWav (target, awkwardSamples (2, 1000), 1000, 48000.0);
    EXPECT_EQ (readBack (target).frames, 1000);
}
} // namespace
