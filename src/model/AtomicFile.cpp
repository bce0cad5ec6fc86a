/*
 * File primitives for replacing a document without exposing a half-written one. A writer creates a
 * temporary sibling, fills it with the flushing write, then renames it over the target; that order
 * matters, as the rename publishes whatever the temporary holds.
 */
#include "model/AtomicFile.h"

#include "model/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace lab
{
bool replaceFileAtomically (const juce::File& source, const juce::File& target)
{
    if (! source.existsAsFile())
        return false;
    return std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

juce::File createTemporarySibling (const juce::File& target)
{
    constexpr int attempts = 16;
    for (int i = 0; i < attempts; ++i)
    {
        const auto candidate = target.getSiblingFile (target.getFileName() + "." + juce::Uuid().toString().substring (0, 8)
                                                      + ".tmp");
        const auto fd = ::open (candidate.getFullPathName().toRawUTF8(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            ::close (fd);
            return candidate;
        }
        // Only a taken name is worth another try; other errors, such as a missing folder, would
        // just repeat.
        if (errno != EEXIST)
            break;
    }
    return {};
}

bool writeFileContent (const juce::File& file, const void* data, size_t numBytes)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    auto ok = true;
    auto* bytes = static_cast<const char*> (data);
    while (numBytes > 0)
    {
        const auto written = ::write (fd, bytes, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        // Zero progress counts as failure, since retrying could loop forever.
        if (written <= 0)
        {
            ok = false;
            break;
        }
        // A write may be partial: if 4 of 10 bytes go out, the next round starts at byte 4 with 6
        // left.
        bytes += written;
        numBytes -= (size_t) written;
    }

    // The bytes must be on the disk before a rename makes them the document.
    if (ok && ::fsync (fd) != 0)
        ok = false;
    // Runs after a failure too, so the descriptor is released; close itself can report a late
    // write error.
    if (::close (fd) != 0)
        ok = false;
    return ok;
}

bool readFileContent (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    const auto fd = openRegularFileForReading (file);
    if (fd < 0)
        return false;

    // The extra byte reveals an oversized file: with maxBytes 100, a result of 101 bytes means
    // over the limit. A negative maximum counts as 0.
    const auto limit = (size_t) juce::jmax ((juce::int64) 0, maxBytes) + 1;
    juce::MemoryOutputStream out (bytes, false);
    char buffer[65536];
    auto ok = true;
    while (out.getDataSize() < limit)
    {
        const auto wanted = juce::jmin (sizeof (buffer), limit - out.getDataSize());
        const auto got = ::read (fd, buffer, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        out.write (buffer, (size_t) got);
    }
    // The stream may grow the block ahead of its data; flushing trims it to the bytes read.
    out.flush();
    ::close (fd);
    return ok;
}
} // namespace lab
