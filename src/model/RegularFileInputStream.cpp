/*
 * Serves juce::InputStream from an owned descriptor with POSIX reads. The position is counted here
 * from 0, so the descriptor must arrive at the start of its file; read and setPosition then keep
 * the count and the kernel's offset in step.
 */
#include "model/RegularFileInputStream.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace lab
{
RegularFileInputStream::RegularFileInputStream (int descriptor) : fd (descriptor)
{
}

RegularFileInputStream::~RegularFileInputStream()
{
    if (fd >= 0)
        ::close (fd);
}

juce::int64 RegularFileInputStream::getTotalLength()
{
    struct stat info {};
    return fd >= 0 && ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : -1;
}

bool RegularFileInputStream::isExhausted()
{
    // An unknown length is -1, so a stream whose length cannot be told counts as exhausted.
    return position >= getTotalLength();
}

int RegularFileInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (fd < 0 || destBuffer == nullptr || maxBytesToRead <= 0)
        return 0;

    int done = 0;
    while (done < maxBytesToRead)
    {
        const auto got = ::read (fd, static_cast<char*> (destBuffer) + done, (size_t) (maxBytesToRead - done));
        // A signal that interrupts the call is not the end of the file, so the read is tried
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += (int) got;
    }
    position += done;
    return done;
}

juce::int64 RegularFileInputStream::getPosition()
{
    return position;
}

bool RegularFileInputStream::setPosition (juce::int64 newPosition)
{
    if (fd < 0 || newPosition < 0)
        return false;
    if (newPosition == position)
        return true;
    if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
        return false;
    position = newPosition;
    return true;
}
} // namespace lab
