#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace lab
{
// MP3 reading through the system's libmpg123, the maintained and fuzzed decoder, in place of the
// framework's own MP3 reader. Reads only (32-bit float, mono or stereo at the file's rate); the
// length is exact, from a scan of the whole stream when the reader opens. A stream libmpg123
// cannot open or that has no frames gives no reader.
class Mpg123AudioFormat final : public juce::AudioFormat
{
public:
    Mpg123AudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;
    using juce::AudioFormat::createWriterFor;
};
} // namespace lab
