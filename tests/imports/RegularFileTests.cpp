// Reading and copying saved files through the descriptor that was checked as a regular file: the
// file checked is the file read, and anything else is refused at once instead of blocking.
#include "model/RegularFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String readAll (juce::InputStream& stream)
{
    juce::MemoryOutputStream out;
    out.writeFromInputStream (stream, -1);
    return out.toString();
}
} // namespace

TEST (RegularFiles, streamsReadTheCheckedFileAndRefuseOthersWithoutBlocking)
{
    const auto folder = lab::test::makeTempFolder ("regular");
    const auto file = folder.getChildFile ("mobile-report.json");
    ASSERT_TRUE (file.replaceWithText ("0123456789"));

    auto stream = lab::openRegularFileStream (file);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getTotalLength(), 10);
    char head[4] = {};
    EXPECT_EQ (stream->read (head, 4), 4);
    EXPECT_EQ (juce::String (head, 4), "0123");
    EXPECT_TRUE (stream->setPosition (8));
    EXPECT_EQ (readAll (*stream), "89");
    EXPECT_TRUE (stream->isExhausted());
    EXPECT_EQ (stream->read (head, 4), 0);

    // Another file put in its place by name afterwards is not what the stream reads.
    const auto replacement = folder.getChildFile ("replacement.json");
    ASSERT_TRUE (replacement.replaceWithText ("other"));
    ASSERT_TRUE (stream->setPosition (0));
    ASSERT_EQ (::rename (replacement.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (readAll (*stream), "0123456789");

    // A named pipe with no writer would block an ordinary open for ever.
    const auto pipe = folder.getChildFile ("pipe.json");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto linked = folder.getChildFile ("linked.json");
    ASSERT_EQ (::symlink (pipe.getFullPathName().toRawUTF8(), linked.getFullPathName().toRawUTF8()), 0);
    for (const auto& refused : { pipe, linked, folder, folder.getChildFile ("missing.json"), juce::File() })
    {
        SCOPED_TRACE (refused.getFullPathName());
        EXPECT_EQ (lab::openRegularFileStream (refused), nullptr);
        const auto copy = folder.getChildFile ("copy.json");
        ASSERT_TRUE (copy.replaceWithText ("earlier"));
        EXPECT_FALSE (lab::copyRegularFile (refused, copy));
        EXPECT_EQ (copy.loadFileAsString(), "earlier");
    }

    // A copy reads the whole file and replaces the target.
    const auto copy = folder.getChildFile ("copy.json");
    ASSERT_TRUE (lab::copyRegularFile (file, copy));
    EXPECT_EQ (copy.loadFileAsString(), "other");
}
