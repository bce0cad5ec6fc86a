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
} // namespace

juce::AudioFormatReader* CheckedAiffAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                                  bool deleteStreamIfOpeningFails)
{
    const auto streamBytes = sourceStream != nullptr ? sourceStream->getTotalLength() : -1;
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::AiffAudioFormat::createReaderFor (sourceStream, deleteStreamIfOpeningFails));
    if (reader == nullptr)
        return nullptr;
    if (frameFits (*reader) && streamBytes >= 0)
    {
        // The header's frame count is believed only as far as the file's bytes reach: a file cut
        // short, or a count made up, must not make scans run over frames that are not there.
        const auto frameBytes = juce::jmax ((juce::int64) 1, (juce::int64) reader->numChannels
                                                                 * (juce::int64) ((reader->bitsPerSample + 7) / 8));
        reader->lengthInSamples = juce::jlimit ((juce::int64) 0, streamBytes / frameBytes, reader->lengthInSamples);
        return reader.release();
    }
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr; // the caller keeps its stream
    return nullptr;
}

} // namespace lab
