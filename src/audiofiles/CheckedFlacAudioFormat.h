// The framework's FLAC format with a frame count bounded by the file's size, so that scans over a
// file whose header declares far more frames than it holds end with the file.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace lab
{
// A FLAC frame of one constant subframe per channel holds at most 65,535 samples in about a dozen
// bytes; no file decodes more frames than this many per byte of its length.
constexpr juce::int64 maxFlacFramesPerByte = 8192;

// The framework's FLAC reader takes the total from the stream's header; this format cuts it to
// maxFlacFramesPerByte for every byte of the stream. Everything else is the framework's own.
class CheckedFlacAudioFormat final : public juce::FlacAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;
};
} // namespace lab
