// Small file helpers for the import, saved-input and evidence ZIP tests.
#pragma once

#include "support/TestSupport.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace lab::test
{
// Writes a file (and its folders) with the text.
inline juce::File writeTextFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText (text, false, false, "\n"));
    return file;
}

// A file of the size that takes no disk space: reads give zeros.
inline juce::File sparseFile (const juce::File& file, juce::int64 size)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.create().wasOk());
    EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) size), 0);
    return file;
}

// A folder outside the test's storage root (removed with the test run's temporary folder).
inline juce::File folderOutsideStorage (const juce::String& name)
{
    auto folder = testStorageFolder().getSiblingFile (testStorageFolder().getFileName() + "-" + name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}
} // namespace lab::test
