#pragma once

#include "analysis/RecordingDecode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace lab::evidence::detail
{
// Samples of a recording held in memory: the decoded audio (origin 0) or a loaded block (origin at
// the block start). Recording position p is index p - origin; indices outside 0 .. frames - 1 read 0.
struct MemorySamples
{
    const float* channels[2] = { nullptr, nullptr };
    int numChannels = 0;
    int64_t frames = 0;
    int64_t origin = 0;

    bool available() const noexcept { return numChannels > 0; }

    static MemorySamples of (const juce::AudioBuffer<float>& buffer, int channels, int64_t frames, int64_t origin)
    {
        MemorySamples m;
        m.numChannels = std::clamp (channels, 1, 2);
        for (int c = 0; c < m.numChannels; ++c)
            m.channels[c] = buffer.getReadPointer (c);
        m.frames = frames;
        m.origin = origin;
        return m;
    }
};

// Where a tile computation reads its samples: the decoded samples when they can serve `channels`
// channels, else a reader on the recording's file.
struct TileSamples
{
    const DecodedAudio* decoded = nullptr;
    std::unique_ptr<juce::AudioFormatReader> reader;

    bool available() const noexcept { return decoded != nullptr || reader != nullptr; }
};

inline TileSamples openTileSamples (juce::AudioFormatManager& formats, const juce::File& wavFile,
                                    const RecordingSummary& summary, int channels)
{
    TileSamples samples;
    if (hasDecodedSamples (summary, channels))
        samples.decoded = summary.decoded.get();
    else
        samples.reader = openRecordingReader (formats, wavFile);
    return samples;
}

// Mid and side of one frame (side 0 for one channel); false when a sample is not finite.
inline bool midSideOf (float left, const float* right, double& mid, double& side) noexcept
{
    if (! std::isfinite (left) || (right != nullptr && ! std::isfinite (*right)))
        return false;
    mid = right != nullptr ? ((double) left + (double) *right) * 0.5 : (double) left;
    side = right != nullptr ? ((double) left - (double) *right) * 0.5 : 0.0;
    return true;
}

enum class RangeWalk
{
    completed,
    cancelled,
    readFailed
};

// Walks the frames [start, start + length) in chunks of recordingChunkFrames, from the decoded
// samples when given, else from the reader (first `channels` channels, 1 or 2). Asks the token
// before each chunk. visit (left, right, count, offset) gets right == nullptr for one channel and
// the chunk's offset from start. A failed read ends the walk with what was visited so far.
template <typename Visit>
RangeWalk walkRange (const DecodedAudio* decoded, juce::AudioFormatReader* reader, int channels, int64_t start,
                     int64_t length, const CancelToken& cancelled, Visit&& visit)
{
    channels = std::clamp (channels, 1, 2);
    juce::AudioBuffer<float> chunk;
    if (decoded == nullptr)
        chunk.setSize (channels, (int) std::min<int64_t> (recordingChunkFrames, std::max<int64_t> (length, 1)));

    for (int64_t offset = 0; offset < length;)
    {
        if (isCancelled (cancelled))
            return RangeWalk::cancelled;

        const int count = (int) std::min<int64_t> (recordingChunkFrames, length - offset);
        const float* left = nullptr;
        const float* right = nullptr;
        if (decoded != nullptr)
        {
            left = decoded->samples.getReadPointer (0, (int) (start + offset));
            right = channels > 1 ? decoded->samples.getReadPointer (1, (int) (start + offset)) : nullptr;
        }
        else
        {
            if (! reader->read (chunk.getArrayOfWritePointers(), channels, start + offset, count))
                return RangeWalk::readFailed;
            left = chunk.getReadPointer (0);
            right = channels > 1 ? chunk.getReadPointer (1) : nullptr;
        }
        visit (left, right, count, offset);
        offset += count;
    }
    return RangeWalk::completed;
}
} // namespace lab::evidence::detail
