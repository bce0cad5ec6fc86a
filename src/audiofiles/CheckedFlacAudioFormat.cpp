#include "audiofiles/CheckedFlacAudioFormat.h"

#include <limits>
#include <memory>

namespace lab
{
juce::AudioFormatReader* CheckedFlacAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                                  bool deleteStreamIfOpeningFails)
{
    const auto streamBytes = sourceStream != nullptr ? sourceStream->getTotalLength() : -1;
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::FlacAudioFormat::createReaderFor (sourceStream, deleteStreamIfOpeningFails));
    if (reader == nullptr)
        return nullptr;
    if (streamBytes < 0)
    {
        if (! deleteStreamIfOpeningFails)
            reader->input = nullptr; // the caller keeps its stream
        return nullptr;
    }
    const auto bound = streamBytes > std::numeric_limits<juce::int64>::max() / maxFlacFramesPerByte
                           ? std::numeric_limits<juce::int64>::max()
                           : streamBytes * maxFlacFramesPerByte;
    reader->lengthInSamples = juce::jlimit ((juce::int64) 0, bound, reader->lengthInSamples);
    return reader.release();
}
} // namespace lab
