#include "audiofiles/CheckedAiffAudioFormat.h"

#include "audiofiles/WavChunkCheck.h"

namespace lab
{
namespace
{
// A frame of at least one byte (the reader divides by its whole bytes) that fits its buffer.
bool frameFits (const juce::AudioFormatReader& reader)
{
    const auto frameBits = (juce::int64) reader.numChannels * (juce::int64) reader.bitsPerSample;
    return frameBits >= 8 && frameBits <= 8 * (juce::int64) maxWavFrameBytes;
}

// Where the framework's reader takes the first frame from: past the header of the last "SSND"
// chunk of the chunk walk, and past the block offset it declares; 0 when there is none. The chunks
// are walked as the reader walks them; the stream is left where it was.
juce::int64 soundDataStart (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    juce::int64 dataStart = 0;
    if (stream.readInt() == (int) juce::ByteOrder::littleEndianInt ("FORM"))
    {
        const auto formBytes = (juce::int64) stream.readIntBigEndian();
        const auto end = stream.getPosition() + formBytes;
        stream.readInt(); // AIFF or AIFC, which the reader checks
        while (stream.getPosition() < end && ! stream.isExhausted())
        {
            const auto type = stream.readInt();
            const auto length = (juce::int64) (juce::uint32) stream.readIntBigEndian();
            const auto chunkEnd = stream.getPosition() + length;
            if (type == (int) juce::ByteOrder::littleEndianInt ("SSND"))
            {
                const auto offset = (juce::int64) stream.readIntBigEndian();
                dataStart = stream.getPosition() + 4 + offset;
            }
            stream.setPosition (chunkEnd + (chunkEnd & 1));
        }
    }
    stream.setPosition (start);
    return dataStart;
}
} // namespace

juce::AudioFormatReader* CheckedAiffAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                                  bool deleteStreamIfOpeningFails)
{
    const auto streamBytes = sourceStream != nullptr ? sourceStream->getTotalLength() : -1;
    const auto dataStart = sourceStream != nullptr ? soundDataStart (*sourceStream) : 0;
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::AiffAudioFormat::createReaderFor (sourceStream, deleteStreamIfOpeningFails));
    if (reader == nullptr)
        return nullptr;
    if (frameFits (*reader) && streamBytes >= 0)
    {
        // The header's frame count is believed only as far as the file's bytes after the start of
        // its sound reach: a file cut short, or a count made up, must not make scans run over
        // frames that are not there.
        const auto frameBytes = juce::jmax ((juce::int64) 1, (juce::int64) reader->numChannels
                                                                 * (juce::int64) ((reader->bitsPerSample + 7) / 8));
        const auto soundBytes = streamBytes - juce::jlimit ((juce::int64) 0, streamBytes, dataStart);
        reader->lengthInSamples = juce::jlimit ((juce::int64) 0, soundBytes / frameBytes, reader->lengthInSamples);
        return reader.release();
    }
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr; // the caller keeps its stream
    return nullptr;
}

} // namespace lab
