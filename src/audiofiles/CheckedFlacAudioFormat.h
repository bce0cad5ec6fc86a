// The framework's FLAC format with the frame count the stream really holds, so that reads and scans
// over a file whose header declares more frames than it holds end with its last frame.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace lab
{
// The frames libFLAC finds in the stream from its position to the end of the stream (each frame's
// block size, found by walking the frames without decoding their samples); the stream is left
// where the walk ended. -1 when the stream holds no FLAC metadata or the walk cannot run.
juce::int64 countFlacStreamFrames (juce::InputStream& stream);

// The framework's FLAC reader takes the total from the stream's header (cut to 32 bits), and reads
// past the frames the stream holds as silence; this format cuts it to the frames the stream really
// holds (countFlacStreamFrames), whatever the header claims. Everything else is the framework's
// own.
class CheckedFlacAudioFormat final : public juce::FlacAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;
};
} // namespace lab
