#include "audiofiles/CheckedAiffAudioFormat.h"

#include "audiofiles/WavChunkCheck.h"

namespace lab
{
namespace
{
bool frameFits (const juce::AudioFormatReader& reader)
{
    return (juce::int64) reader.numChannels * (juce::int64) reader.bitsPerSample <= 8 * (juce::int64) maxWavFrameBytes;
}
} // namespace

juce::AudioFormatReader* CheckedAiffAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                                  bool deleteStreamIfOpeningFails)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::AiffAudioFormat::createReaderFor (sourceStream, deleteStreamIfOpeningFails));
    if (reader == nullptr || frameFits (*reader))
        return reader.release();
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr; // the caller keeps its stream
    return nullptr;
}

} // namespace lab
