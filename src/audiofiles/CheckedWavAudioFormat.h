#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace lab
{
// The framework's WAV format behind wavChunksAreSound: a file that fails the chunk check gets no
// reader (as an unreadable file does), so no caller of a format manager reaches the framework's
// WAV parser with it. Writing is the framework's own.
class CheckedWavAudioFormat final : public juce::WavAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;
    using juce::WavAudioFormat::createMemoryMappedReader;
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream* stream) override;
};
} // namespace lab
