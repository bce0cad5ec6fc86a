/*
 * Supplies frames of an audio file either from one block loaded up front or through a read-ahead
 * window that slides with the requests. A successful read switches copyCentredFrame to the block,
 * where it changes no members and so can serve several threads. Without a block, each call may
 * refill or shift the shared window.
 */
#include "analysis/TileBlockReader.h"

#include <algorithm>

namespace lab::evidence
{
TileBlockReader::TileBlockReader (juce::AudioFormatReader& source, int64_t totalFrames, int channels)
    : reader (&source), total (std::max<int64_t> (totalFrames, 0)), numChannels (std::clamp (channels, 1, 2))
{
}

// A failed read leaves zeros in the target part. Block loading gives up on false, whereas the
// read-ahead path ignores it and serves the zeros.
bool TileBlockReader::readInto (juce::AudioBuffer<float>& buffer, int offset, int64_t from, int count)
{
    float* destinations[2] = { buffer.getWritePointer (0, offset),
                               numChannels > 1 ? buffer.getWritePointer (1, offset) : nullptr };
    if (reader->read (destinations, numChannels, from, count))
        return true;
    for (int c = 0; c < numChannels; ++c)
        buffer.clear (c, offset, count);
    return false;
}

bool TileBlockReader::read (int64_t requestedStart, int64_t length, const CancelToken& cancelled)
{
    // Cleared first, so that a failed call cannot leave a partly overwritten block in use.
    loaded = false;
    if (length < 1 || length > maxTileBlockFrames)
        return false;

    // A start of -100 with length 300 gives first = 0 and 200 frames: the part before the
    // recording is cut off, not shifted.
    const int64_t first = std::max<int64_t> (requestedStart, 0);
    const int64_t blockFrames = std::min (requestedStart + length, total) - first;
    if (blockFrames <= 0)
        return false;

    block.setSize (numChannels, (int) blockFrames, false, false, true);
    for (int64_t done = 0; done < blockFrames;)
    {
        if (isCancelled (cancelled))
            return false;
        const int count = (int) std::min<int64_t> (recordingChunkFrames, blockFrames - done);
        if (! readInto (block, (int) done, first + done, count))
            return false;
        done += count;
    }

    start = first;
    loaded = true;
    return true;
}

void TileBlockReader::copyCentredFrame (int64_t centre, int n, juce::AudioBuffer<float>& output)
{
    n = std::max (n, 0);
    output.setSize (numChannels, n, false, false, true);
    output.clear();
    if (n == 0)
        return;

    const int64_t frameStart = centre - n / 2;

    // Once a block is loaded, positions outside it stay zero even where the recording has samples,
    // so the block must cover every frame the caller will ask for.
    if (loaded)
    {
        const int64_t blockEnd = start + block.getNumSamples();
        const int64_t s = std::max (frameStart, start), e = std::min (frameStart + n, blockEnd);
        if (s < e)
            for (int c = 0; c < numChannels; ++c)
                output.copyFrom (c, (int) (s - frameStart), block, c, (int) (s - start), (int) (e - s));
        return;
    }

    const int64_t s0 = std::max<int64_t> (frameStart, 0);
    const int64_t e0 = std::min<int64_t> (frameStart + n, total);
    if (s0 >= e0)
        return;

    const int wantedCapacity = std::max (2 * n, 65536);
    const int64_t bufferedEnd = readAheadStart + readAheadLength;
    // Refills from scratch when the buffer is too small, or when the request starts before the
    // window or past its end, since nothing can be reused from s0 onwards.
    if (readAhead.getNumSamples() < wantedCapacity || s0 < readAheadStart || s0 >= bufferedEnd)
    {
        const int capacity = std::max (4 * n, 131072);
        readAhead.setSize (numChannels, capacity, false, false, true);
        readAheadStart = s0;
        readAheadLength = (int) std::min<int64_t> (total - s0, capacity);
        readInto (readAhead, 0, s0, readAheadLength);
    }
    else if (e0 > bufferedEnd)
    {
        // Keeps the unread tail and tops up behind it. With a window of 131072 frames from 0 and
        // s0 = 130000, keep is 1072 and shift 130000. The two regions can overlap, which is why
        // memmove is used.
        const int keep = (int) (bufferedEnd - s0);
        const int shift = (int) (s0 - readAheadStart);
        for (int c = 0; c < numChannels; ++c)
        {
            auto* data = readAhead.getWritePointer (c);
            std::memmove (data, data + shift, sizeof (float) * (size_t) keep);
        }
        readAheadStart = s0;
        const int64_t fillEnd = std::min<int64_t> (s0 + readAhead.getNumSamples(), total);
        const int topUp = (int) (fillEnd - (s0 + keep));
        readAheadLength = keep;
        if (topUp > 0)
        {
            readInto (readAhead, keep, s0 + keep, topUp);
            readAheadLength = keep + topUp;
        }
    }

    const int64_t available = std::min<int64_t> (e0, readAheadStart + readAheadLength) - s0;
    if (available > 0)
        for (int c = 0; c < numChannels; ++c)
            output.copyFrom (c, (int) (s0 - frameStart), readAhead, c, (int) (s0 - readAheadStart), (int) available);
}
} // namespace lab::evidence
