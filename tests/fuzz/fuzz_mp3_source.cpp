// Any bytes after the first four as an MP3 source read through libmpg123: the first four choose
// how it is read (block sizes, a start, extra destination channels), each block into channels of
// exactly its size, so a write past the caller's buffer is caught under AddressSanitizer.
#include "FuzzSupport.h"

#include "audiofiles/Mpg123AudioFormat.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int blockFrames = 1 + (data[0] | (data[1] << 8)) % 6000;
    const int extraChannels = data[2] % 3;
    const auto startFraction = data[3];

    lab::Mpg123AudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (data + 4, size - 4, false), true));
    if (reader == nullptr || reader->lengthInSamples > 2000000)
        return 0;

    const int channels = (int) reader->numChannels + extraChannels;
    std::vector<std::unique_ptr<float[]>> blocks;
    std::vector<float*> pointers;
    for (int c = 0; c < channels; ++c)
    {
        blocks.emplace_back (new float[(size_t) blockFrames]);
        pointers.push_back (blocks.back().get());
    }

    const auto length = reader->lengthInSamples;
    for (const auto start : { (juce::int64) 0, length * startFraction / 256 })
        for (auto position = start; position < length + blockFrames; position += blockFrames)
            if (! reader->read (pointers.data(), channels, position, blockFrames))
                break;
    return 0;
}
