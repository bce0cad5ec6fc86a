#pragma once

#include <juce_core/juce_core.h>

namespace lab
{
// The check every WAV file passes before the framework's WAV reader sees it: that reader spins
// forever on a LIST chunk that ends past the file, allocates whatever size a metadata chunk
// declares, and makes no progress on frames larger than its temporary buffer.
//
// Walks the RIFF (or RF64) chunks from the stream's position the way the reader will and answers
// true only when every chunk it reaches lies inside the stream (the data chunk too, so a file cut
// short is refused), every metadata chunk the reader loads is at most maxWavMetadataChunkBytes,
// the counts inside "smpl" and "cue " chunks fit their chunk, the sub-chunks of a LIST chunk fit
// inside it, XML chunks nest at most maxWavXmlNesting deep, a frame is at most maxWavFrameBytes
// and an extensible format's channel mask sets only the 18 defined speaker positions. Reads only the headers and the metadata chunks; restores the stream's position.
// A stream of unknown length is refused.
bool wavChunksAreSound (juce::InputStream& stream);

constexpr juce::int64 maxWavMetadataChunkBytes = 16 * 1024 * 1024;
constexpr int maxWavXmlNesting = 256;
// The framework's WAV reader converts through a buffer of this many bytes, a whole frame at a time.
constexpr int maxWavFrameBytes = 5760;
} // namespace lab
