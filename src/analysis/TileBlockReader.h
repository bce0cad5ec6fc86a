#pragma once

#include "analysis/RecordingDecode.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

namespace lab::evidence
{
// Longest block a tile computation loads from a file up front.
constexpr int64_t maxTileBlockFrames = 2000000;

// The sample source of a tile computation when the decoded samples are absent: one block loaded
// up front, or frames read on demand through a sliding read-ahead buffer. The block, once loaded,
// may be read by several threads; the read-ahead path belongs to one thread.
class TileBlockReader
{
public:
    // No reading happens yet. The reader stays owned by the caller. At most 2 channels are kept.
    TileBlockReader (juce::AudioFormatReader& reader, int64_t totalFrames, int channels);

    // Loads [max(start, 0), min(start + length, total frames)). False for a length outside
    // 1 .. maxTileBlockFrames, an empty block, cancellation or a failed read (no block then).
    bool read (int64_t start, int64_t length, const CancelToken& cancelled);

    // Fills output with channels x n samples starting at centre - n / 2; zero outside the
    // recording and where a file read failed.
    void copyCentredFrame (int64_t centre, int n, juce::AudioBuffer<float>& output);

    int channels() const noexcept { return numChannels; }
    int64_t totalFrames() const noexcept { return total; }
    bool blockLoaded() const noexcept { return loaded; }
    int64_t blockStart() const noexcept { return start; }
    int64_t blockLength() const noexcept { return loaded ? block.getNumSamples() : 0; }
    const juce::AudioBuffer<float>& blockSamples() const noexcept { return block; }

private:
    bool readInto (juce::AudioBuffer<float>& buffer, int offset, int64_t from, int count);

    juce::AudioFormatReader* reader;
    int64_t total = 0;
    int numChannels = 1;
    bool loaded = false;
    int64_t start = 0;
    juce::AudioBuffer<float> block;
    juce::AudioBuffer<float> readAhead;
    int64_t readAheadStart = 0;
    int readAheadLength = 0;
};
} // namespace lab::evidence
