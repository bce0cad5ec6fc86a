// A stream on a file that was opened and checked as a regular file: it reads through that
// descriptor, so a file put in its place by name afterwards is never read.
#pragma once

#include <juce_core/juce_core.h>

namespace lab
{
class RegularFileInputStream final : public juce::InputStream
{
public:
    // Takes the descriptor (open for reading) and closes it when destroyed.
    explicit RegularFileInputStream (int descriptor);
    ~RegularFileInputStream() override;

    // The file's length now, or -1 when it cannot be told.
    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    // Reads until the buffer is full, the file ends or a read fails; returns the bytes read.
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    int fd;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (RegularFileInputStream)
};
} // namespace lab
