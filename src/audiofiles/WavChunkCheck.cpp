#include "audiofiles/WavChunkCheck.h"

#include <cstring>

namespace lab
{
namespace
{
constexpr juce::uint32 fourCC (const char (&name)[5]) noexcept
{
    return (juce::uint32) (juce::uint8) name[0] | ((juce::uint32) (juce::uint8) name[1] << 8)
           | ((juce::uint32) (juce::uint8) name[2] << 16) | ((juce::uint32) (juce::uint8) name[3] << 24);
}

juce::uint32 littleEndian32 (const juce::uint8* p) noexcept
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

// Chunks the framework's reader loads into memory (all others it skips by seeking).
bool isLoadedMetadata (juce::uint32 id) noexcept
{
    for (auto name : { fourCC ("bext"), fourCC ("smpl"), fourCC ("inst"), fourCC ("INST"), fourCC ("cue "),
                       fourCC ("axml"), fourCC ("iXML"), fourCC ("LIST"), fourCC ("acid"), fourCC ("Trkn") })
        if (id == name)
            return true;
    return false;
}

// The speaker positions a WAVE_FORMAT_EXTENSIBLE channel mask defines (front left to top back right).
constexpr juce::uint32 knownSpeakerBits = 0x3ffff;

bool isKnownChunk (juce::uint32 id) noexcept
{
    return id == fourCC ("fmt ") || id == fourCC ("data") || isLoadedMetadata (id);
}

// Reads exactly n bytes at an absolute position.
bool readAt (juce::InputStream& stream, juce::int64 position, void* destination, int n)
{
    return stream.setPosition (position) && stream.read (destination, n) == n;
}

// Tag nesting of an XML text, counted the simple way: "<name" opens, "</" and "/>" close.
int xmlNestingOf (const juce::uint8* text, size_t size) noexcept
{
    int depth = 0, deepest = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (text[i] == '<' && i + 1 < size)
        {
            const auto next = text[i + 1];
            if (next == '/')
                --depth;
            else if (next != '?' && next != '!')
                deepest = juce::jmax (deepest, ++depth);
        }
        else if (text[i] == '/' && i + 1 < size && text[i + 1] == '>')
        {
            --depth;
        }
    }
    return deepest;
}

// The sub-chunks of a LIST "adtl" list lie inside the list (so the reader's walk through them ends)
// and hold the fields the reader takes from them.
bool adtlFits (const juce::uint8* body, juce::int64 listEnd) noexcept
{
    for (juce::int64 p = 4; p < listEnd;)
    {
        if (p + 8 > listEnd)
            return false;
        const auto id = littleEndian32 (body + p);
        const auto size = (juce::int64) littleEndian32 (body + p + 4);
        const auto end = p + 8 + size + (size & 1);
        if (end > listEnd)
            return false;
        if (((id == fourCC ("labl") || id == fourCC ("note")) && size < 4) || (id == fourCC ("ltxt") && size < 20))
            return false;
        p = end;
    }
    return true;
}

// The reader turns each LIST "INFO" item into text with a call that reads one byte past an item
// of only a UTF-8 byte-order mark. Its walk through the items depends on their types, so every
// place where such an item could start is refused: the three mark bytes after a length of 3, or
// after a length field that the list's end cuts to 3. `bytes` holds the list body and up to 4
// bytes after it (as far as the file goes).
bool infoHasMarkOnlyItem (const juce::uint8* bytes, juce::int64 available, juce::int64 listEnd) noexcept
{
    for (juce::int64 q = 8; q + 3 <= available; ++q)
    {
        if (bytes[q] != 0xef || bytes[q + 1] != 0xbb || bytes[q + 2] != 0xbf)
            continue;
        const auto length = (juce::int32) littleEndian32 (bytes + q - 4);
        if (length == 3 || (listEnd - (q - 4) == 3 && length >= 3))
            return true;
    }
    return false;
}

bool metadataChunkIsSound (juce::InputStream& stream, juce::uint32 id, juce::int64 body, juce::int64 size,
                           juce::int64 streamEnd)
{
    if (size > maxWavMetadataChunkBytes)
        return false;

    if (id == fourCC ("smpl") || id == fourCC ("cue "))
    {
        // smpl: 36 bytes, then 24 bytes per loop (count at 28); cue: a count, then 24 bytes per point.
        const bool sampler = id == fourCC ("smpl");
        const juce::int64 fixed = sampler ? 36 : 4;
        juce::uint8 count[4];
        if (size < fixed || ! readAt (stream, body + (sampler ? 28 : 0), count, 4))
            return false;
        return fixed + 24 * (juce::int64) littleEndian32 (count) <= size;
    }

    if (id == fourCC ("LIST") || id == fourCC ("axml") || id == fourCC ("iXML"))
    {
        const auto listEnd = size + (size & 1); // the reader walks to the padded end
        const auto available = juce::jmin (size + 4, streamEnd - body);
        if (id == fourCC ("LIST") && (size < 4 || listEnd > available))
            return false;

        juce::HeapBlock<juce::uint8> bytes ((size_t) available + 1, true);
        if (! readAt (stream, body, bytes.get(), (int) available))
            return false;

        if (id != fourCC ("LIST"))
            return xmlNestingOf (bytes.get(), (size_t) size) <= maxWavXmlNesting;

        const auto type = littleEndian32 (bytes.get());
        if (type == fourCC ("adtl"))
            return adtlFits (bytes.get(), listEnd);
        if (type == fourCC ("INFO") || type == fourCC ("info"))
            return ! infoHasMarkOnlyItem (bytes.get(), available, listEnd);
    }
    return true;
}

// The frame size the reader derives from a "fmt " chunk, as it derives it.
bool formatIsSound (juce::InputStream& stream, juce::int64 body, juce::int64 size)
{
    // The reader takes 16 bytes whatever the chunk says.
    juce::uint8 f[16];
    if (size < 16 || ! readAt (stream, body, f, 16))
        return false;
    const int channels = (int) ((juce::uint32) f[2] | ((juce::uint32) f[3] << 8));
    const auto rate = (juce::int32) littleEndian32 (f + 4);
    const auto bytesPerSecond = (juce::int32) littleEndian32 (f + 8);
    const int bits = (int) ((juce::uint32) f[14] | ((juce::uint32) f[15] << 8));

    // WAVE_FORMAT_EXTENSIBLE: the reader turns the channel mask into a layout through a signed
    // value whose negation overflows when the top bit is set. Masks use the 18 defined speaker
    // positions; one with other bits set is refused.
    const int tag = (int) ((juce::uint32) f[0] | ((juce::uint32) f[1] << 8));
    if (tag == 0xfffe && size >= 40)
    {
        juce::uint8 mask[4];
        if (! readAt (stream, body + 20, mask, 4) || (littleEndian32 (mask) & ~knownSpeakerBits) != 0)
            return false;
    }

    juce::int64 frameBytes = 0;
    if (bits > 64 && rate != 0)
    {
        if (rate < 0)
            return false; // and a division that can trap
        frameBytes = bytesPerSecond / rate;
    }
    else
    {
        frameBytes = (juce::int64) channels * bits / 8;
    }
    return frameBytes >= 0 && frameBytes <= maxWavFrameBytes;
}

bool walkChunks (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const auto streamEnd = stream.getTotalLength();
    if (start < 0 || streamEnd < 0)
        return false;

    juce::uint8 header[12];
    if (! readAt (stream, start, header, 12) || littleEndian32 (header + 8) != fourCC ("WAVE"))
        return false;
    const auto kind = littleEndian32 (header);
    const bool rf64 = kind == fourCC ("RF64");
    if (! rf64 && kind != fourCC ("RIFF"))
        return false;

    juce::int64 position = start + 12;
    juce::int64 riffEnd = start + 8 + (juce::int64) littleEndian32 (header + 4);
    juce::int64 rf64DataBytes = 0;
    if (rf64)
    {
        // The sizes live in a "ds64" chunk that must come first.
        juce::uint8 ds64[24];
        if (! readAt (stream, position, ds64, 24) || littleEndian32 (ds64) != fourCC ("ds64"))
            return false;
        const auto size = (juce::int64) littleEndian32 (ds64 + 4);
        juce::int64 riffBytes = 0;
        std::memcpy (&riffBytes, ds64 + 8, 8);
        std::memcpy (&rf64DataBytes, ds64 + 16, 8);
        riffBytes = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) riffBytes);
        rf64DataBytes = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) rf64DataBytes);
        // The reader takes the data size from here whatever the data chunk says: it must fit the file.
        if (size < 28 || position + 8 + size > streamEnd || riffBytes < 0 || rf64DataBytes < 0
            || rf64DataBytes > streamEnd - start)
            return false;
        riffEnd = start + 8 + riffBytes;
        position += 8 + size + (size & 1);
    }

    const auto walkEnd = juce::jmin (riffEnd, streamEnd);
    while (position < walkEnd)
    {
        juce::uint8 chunkHeader[8];
        if (! readAt (stream, position, chunkHeader, 8))
        {
            // The reader reads zeros here and stops; but a cut "data" header of an RF64 file still
            // gets the data size from "ds64".
            juce::uint8 id[4];
            return ! (rf64 && readAt (stream, position, id, 4) && littleEndian32 (id) == fourCC ("data"));
        }

        const auto id = littleEndian32 (chunkHeader);
        auto size = (juce::int64) littleEndian32 (chunkHeader + 4);
        if (rf64 && id == fourCC ("data") && rf64DataBytes > 0)
            size = rf64DataBytes;
        const auto body = position + 8;

        if (body + size > streamEnd)
            return false;
        if (id == fourCC ("fmt ") && ! formatIsSound (stream, body, size))
            return false;
        if (isLoadedMetadata (id) && ! metadataChunkIsSound (stream, id, body, size, streamEnd))
            return false;
        if (size == 0 && ! isKnownChunk (id))
            return true; // the reader stops at an empty chunk it does not know

        position = body + size + (size & 1);
    }
    return true;
}
} // namespace

bool wavChunksAreSound (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const auto sound = walkChunks (stream);
    stream.setPosition (start);
    return sound;
}
} // namespace lab
