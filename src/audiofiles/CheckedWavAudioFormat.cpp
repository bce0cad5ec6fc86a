/*
 * Puts the chunk check in front of both ways of opening a WAV file and calls JUCE's parser only
 * when it passes.
 */
#include "audiofiles/CheckedWavAudioFormat.h"

#include "audiofiles/WavChunkCheck.h"

namespace lab
{
juce::AudioFormatReader* CheckedWavAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                                 bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;
    if (! wavChunksAreSound (*sourceStream))
    {
        // Without the flag the stream stays with the caller, even on refusal.
        if (deleteStreamIfOpeningFails)
            delete sourceStream;
        return nullptr;
    }
    // The check has put the stream back where it was, so the parser starts at the header.
    return juce::WavAudioFormat::createReaderFor (sourceStream, deleteStreamIfOpeningFails);
}

juce::MemoryMappedAudioFormatReader* CheckedWavAudioFormat::createMemoryMappedReader (juce::FileInputStream* stream)
{
    // The framework's reader takes the stream in every case.
    if (stream == nullptr)
        return nullptr;
    if (! stream->openedOk() || ! wavChunksAreSound (*stream))
    {
        delete stream;
        return nullptr;
    }
    return juce::WavAudioFormat::createMemoryMappedReader (stream);
}
} // namespace lab
