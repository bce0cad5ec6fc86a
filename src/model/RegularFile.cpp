/*
 * Opens, copies and locates files through POSIX calls and refuses whatever is not a regular file.
 * The stream and the copy both go through openRegularFileForReading, and RegularFileInputStream
 * then owns the descriptor and closes it. The containment test compares resolved paths instead and
 * opens nothing.
 */
#include "model/RegularFile.h"

#include "model/RegularFileInputStream.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lab
{
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

int openRegularFileForReading (const juce::File& file)
{
    if (file == juce::File())
        return -1;
    // O_NONBLOCK keeps the open from waiting on a named pipe without a writer. It is cleared again
    // once the descriptor proves to be a regular file.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;

    struct stat info {};
    const auto flags = ::fcntl (fd, F_GETFL);
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || flags < 0
        || ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

std::unique_ptr<juce::InputStream> openRegularFileStream (const juce::File& file)
{
    const auto fd = openRegularFileForReading (file);
    if (fd < 0)
        return {};
    return std::make_unique<RegularFileInputStream> (fd);
}

bool copyRegularFile (const juce::File& source, const juce::File& target)
{
    const auto input = openRegularFileStream (source);
    // FileOutputStream appends to an existing file, so the old target has to go first. deleteFile
    // also succeeds when there is nothing to delete.
    if (input == nullptr || ! target.deleteFile())
        return false;
    auto ok = false;
    {
        juce::FileOutputStream output (target);
        if (output.openedOk())
        {
            output.writeFromInputStream (*input, -1);
            output.flush();
            // The status is read after the flush, when buffered write errors have surfaced;
            // isExhausted catches a read that stopped early.
            ok = ! output.getStatus().failed() && input->isExhausted();
        }
    }
    if (! ok)
        target.deleteFile();
    return ok;
}

juce::String realPathOf (const juce::File& file)
{
    if (file == juce::File())
        return {};
    std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (file.getFullPathName().toRawUTF8(), nullptr),
                                                           &std::free);
    return resolved != nullptr ? juce::String::fromUTF8 (resolved.get()) : juce::String();
}

bool isRegularFileInside (const juce::File& file, const juce::File& folder)
{
    const auto filePath = realPathOf (file);
    auto folderPath = realPathOf (folder);
    if (filePath.isEmpty() || folderPath.isEmpty() || ! isRegularFile (juce::File (filePath)))
        return false;

    // The closing slash makes /data/run2/a.wav fail against /data/run, which a bare prefix test
    // would accept.
    if (! folderPath.endsWithChar ('/'))
        folderPath << '/';
    return filePath.startsWith (folderPath);
}
} // namespace lab
