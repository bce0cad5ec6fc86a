/*
 * Reads MP3 by letting libmpg123 pull bytes from a juce::InputStream and sorting its interleaved
 * floats into JUCE's separate channels. The reader's constructor does the whole opening: it sets
 * the accepted output formats, scans for the length, walks the frames and marks the reader open
 * only at the end. readSamples then decodes block by block and keeps position in step with the
 * decoder. Reads on one reader share the decoder handle, the position and the block buffer, so
 * they must not overlap.
 */
#include "audiofiles/Mpg123AudioFormat.h"

#include <mpg123.h>

#include <climits>
#include <cstdio>
#include <vector>

namespace lab
{
namespace
{
constexpr const char* mp3FormatName = "MP3 file";
constexpr int decodeFrames = 4096;

void initialiseLibrary()
{
    // A function-local static runs the call once, even when several threads open their first
    // reader together.
    static const int result = mpg123_init();
    juce::ignoreUnused (result);
}

// libmpg123 reads the stream through these.
ssize_t readStream (void* handle, void* buffer, size_t bytes)
{
    auto* stream = static_cast<juce::InputStream*> (handle);
    // InputStream::read takes its count as an int, so a larger request is cut to INT_MAX.
    return (ssize_t) stream->read (buffer, (int) juce::jmin (bytes, (size_t) INT_MAX));
}

// Turns the three whence modes into an absolute position: offset -100 from SEEK_END in a stream of
// 1000 bytes gives 900. A negative target or an unknown mode returns -1.
off_t seekStream (void* handle, off_t offset, int whence)
{
    auto* stream = static_cast<juce::InputStream*> (handle);
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += stream->getPosition();
    else if (whence == SEEK_END)
        target += stream->getTotalLength();
    else if (whence != SEEK_SET)
        return -1;
    if (target < 0 || ! stream->setPosition (target))
        return -1;
    return (off_t) stream->getPosition();
}

// True when every frame of the stream decodes in the format it opened with: libmpg123 reports a
// new format (channels or rate) wherever the frames change mode, and such a stream is refused.
// Walks the frame headers without decoding; restores nothing (the caller seeks afterwards).
bool formatIsSteady (mpg123_handle* handle, long rate, int channels)
{
    for (;;)
    {
        const auto result = mpg123_framebyframe_next (handle);
        // A report that repeats the opening rate and channel count is no change, and the walk goes
        // on.
        if (result == MPG123_NEW_FORMAT)
        {
            long newRate = 0;
            int newChannels = 0, encoding = 0;
            if (mpg123_getformat (handle, &newRate, &newChannels, &encoding) != MPG123_OK || newRate != rate
                || newChannels != channels)
                return false;
        }
        else if (result != MPG123_OK)
        {
            // The end, or damage that decoding meets the same way (read as silence).
            return true;
        }
    }
}

class Mpg123Reader final : public juce::AudioFormatReader
{
public:
    explicit Mpg123Reader (juce::InputStream* stream) : juce::AudioFormatReader (stream, mp3FormatName)
    {
        initialiseLibrary();
        handle = mpg123_new (nullptr, nullptr);
        if (handle == nullptr)
            return;

        mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // Clears the default output formats, so that only 32-bit float at the library's own rates
        // is left and the buffer can be a plain float array.
        mpg123_format_none (handle);
        const long* rates = nullptr;
        size_t numRates = 0;
        mpg123_rates (&rates, &numRates);
        for (size_t i = 0; i < numRates; ++i)
            mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

        // The null cleanup callback leaves the stream alone when the handle closes; the base class
        // owns it through input.
        if (mpg123_replace_reader_handle (handle, readStream, seekStream, nullptr) != MPG123_OK
            || mpg123_open_handle (handle, input) != MPG123_OK || mpg123_scan (handle) != MPG123_OK)
            return;

        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1
            || channels > 2 || encoding != MPG123_ENC_FLOAT_32)
            return;
        const auto length = mpg123_length (handle);
        // The first seek starts the walk at the first frame. The second undoes the walk, so that
        // the decoder stands at frame 0, where position starts.
        if (length <= 0 || mpg123_seek (handle, 0, SEEK_SET) != 0 || ! formatIsSteady (handle, rate, channels)
            || mpg123_seek (handle, 0, SEEK_SET) != 0)
            return;

        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        lengthInSamples = (juce::int64) length;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        streamChannels = channels;
        // Room for 4096 stereo frames, which is 8192 floats; mono uses half.
        interleaved.resize ((size_t) decodeFrames * 2);
        opened = true;
    }

    ~Mpg123Reader() override
    {
        if (handle != nullptr)
        {
            // This runs before the base destructor deletes input, so the handle never outlives its
            // stream.
            mpg123_close (handle);
            mpg123_delete (handle);
        }
    }

    bool isOpen() const noexcept { return opened; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Zeroes what lies past the end and shortens numSamples to match, so the loop below asks
        // only for frames within the length.
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                           numSamples, lengthInSamples);
        if (numSamples <= 0)
            return true;

        // Reads that follow on from each other skip the seek and go on decoding where the last one
        // stopped.
        if (startSampleInFile != position)
        {
            if (mpg123_seek (handle, (off_t) startSampleInFile, SEEK_SET) < 0)
                return false;
            position = startSampleInFile;
        }

        // Counts calls that bring no frames; the 65th in a row ends the read, so a stream that
        // yields nothing cannot hold the loop forever.
        int idleCalls = 0;
        while (numSamples > 0)
        {
            // A read of 10000 stereo frames asks for 4096 first, which is 4096 * 2 * 4 = 32768
            // bytes; if each call is filled, 4096 and 1808 follow.
            const auto wanted = (size_t) juce::jmin (numSamples, decodeFrames) * (size_t) streamChannels * sizeof (float);
            size_t bytes = 0;
            const auto result = mpg123_read (handle, interleaved.data(), juce::jmin (wanted, interleaved.size() * sizeof (float)),
                                             &bytes);
            if (result != MPG123_OK && result != MPG123_DONE && result != MPG123_NEW_FORMAT)
                return false;

            // What came with a new format was decoded in the format before it.
            const int frames = juce::jmin (numSamples, (int) (bytes / ((size_t) streamChannels * sizeof (float))));
            if (result == MPG123_NEW_FORMAT)
            {
                // The opening walk refuses streams whose format changes; should one slip through
                // (a frame the walk saw as damage), a change of rate is refused and a change of
                // channels is mapped onto the reader's channels.
                long rate = 0;
                int channels = 0, encoding = 0;
                if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || channels < 1 || channels > 2
                    || (double) rate != sampleRate)
                    return false;
                if (frames == 0 && ++idleCalls > 64)
                    return false;
                // The copy must come before streamChannels changes, because this block is still
                // interleaved with the old channel count.
                copyFrames (destChannels, numDestChannels, startOffsetInDestBuffer, frames);
                streamChannels = channels;
                startOffsetInDestBuffer += frames;
                numSamples -= frames;
                position += frames;
                continue;
            }
            if (frames == 0)
            {
                // The stream ended early (the scan's count can differ from what decodes) or gives
                // nothing: the rest is silence.
                if (result == MPG123_DONE || ++idleCalls > 64)
                {
                    // position stays behind at the last decoded frame, so a read that continues
                    // after this silence seeks first.
                    for (int c = 0; c < numDestChannels; ++c)
                        if (destChannels[c] != nullptr)
                            juce::zeromem (destChannels[c] + startOffsetInDestBuffer, (size_t) numSamples * sizeof (float));
                    return true;
                }
                continue;
            }
            idleCalls = 0;

            copyFrames (destChannels, numDestChannels, startOffsetInDestBuffer, frames);
            startOffsetInDestBuffer += frames;
            numSamples -= frames;
            position += frames;
        }
        return true;
    }

private:
    // Moves the first frames of the decoded block into the caller's channels.
    void copyFrames (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, int frames) const
    {
        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;
            // JUCE passes int pointers for float data too; usesFloatingPointData tells it that the
            // samples are floats.
            auto* out = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
            // In stereo, frame 3 of channel 1 is interleaved[3 * 2 + 1], the element at 7. A
            // channel the stream lacks is zeroed, as the second one is when a stereo reader meets
            // mono frames.
            if (c < streamChannels && c < (int) numChannels)
                for (int i = 0; i < frames; ++i)
                    out[i] = interleaved[(size_t) (i * streamChannels + c)];
            else
                juce::zeromem (out, (size_t) frames * sizeof (float));
        }
    }

    mpg123_handle* handle = nullptr;
    // Set as the constructor's last step, so every early return there leaves it false.
    bool opened = false;
    // The channel count of the blocks being decoded, which can come to differ from numChannels,
    // the count the reader reports.
    int streamChannels = 1;
    // The frame the decoder delivers next, counted from the start of the file.
    juce::int64 position = 0;
    std::vector<float> interleaved;
};
} // namespace

Mpg123AudioFormat::Mpg123AudioFormat() : juce::AudioFormat (mp3FormatName, ".mp3") {}

juce::Array<int> Mpg123AudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
}

juce::Array<int> Mpg123AudioFormat::getPossibleBitDepths() { return {}; }
bool Mpg123AudioFormat::canDoStereo() { return true; }
bool Mpg123AudioFormat::canDoMono() { return true; }
bool Mpg123AudioFormat::isCompressed() { return true; }

juce::AudioFormatReader* Mpg123AudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                             bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;
    // The reader holds the stream from here on, and would delete it along with itself.
    auto reader = std::make_unique<Mpg123Reader> (sourceStream);
    if (reader->isOpen())
        return reader.release();
    // Clearing input before the reader goes leaves the stream with the caller.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}

juce::AudioFormatWriter* Mpg123AudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                             const juce::StringPairArray&, int)
{
    // No writer is made, and the output stream stays with the caller.
    return nullptr;
}
} // namespace lab
