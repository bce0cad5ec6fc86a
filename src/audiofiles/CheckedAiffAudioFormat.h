#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace lab
{
// The framework's AIFF format without the files its reader cannot read: a frame larger than the
// reader's temporary buffer (maxWavFrameBytes, the same as the WAV reader's) would make every read
// loop forever without progress, so such a file gets no reader, as an unreadable file does. The
// length is cut to the frames the file's bytes can hold (a header may declare far more).
// Memory-mapped reading and writing are the framework's own.
class CheckedAiffAudioFormat final : public juce::AiffAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;
};
} // namespace lab
