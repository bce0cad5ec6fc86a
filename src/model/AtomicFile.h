#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace lab
{
// Renames source over target in one step (POSIX rename): a reader sees either the old target or
// the new one, never no file. Both must be in the same folder. Returns false on failure, in which
// case the target is untouched and the source is left where it is.
bool replaceFileAtomically (const juce::File& source, const juce::File& target);

// Creates the new, empty file a writer fills before moving it over the target: beside the target,
// named "<target name>.<8 hex digits>.tmp", created exclusively and never through a symbolic link
// (O_CREAT | O_EXCL | O_NOFOLLOW, retried with another name when one is taken), so a link or a
// file planted beside the target is never written through or truncated. Returns an empty File
// when no temporary could be created.
juce::File createTemporarySibling (const juce::File& target);

// Replaces the content of the file (created when missing) with the bytes and flushes them to the
// disk; a symbolic link at the file's name is not followed (the write fails). Returns true only
// when every byte was written (a full disk or a size limit gives false, with a partial file).
bool writeFileContent (const juce::File& file, const void* data, size_t numBytes);

// Reads a whole file through one open descriptor until its end, at most maxBytes + 1 bytes (so a
// caller can tell a file over its limit). Only a regular file is read: the file is opened without
// blocking and anything else (a named pipe, a device, a folder) fails without a byte read. Unlike the framework's file streams, which ask the path
// for the length, this never mixes two versions of a file replaced while it is read. Returns false
// when the file cannot be opened or read; bytes then holds what was read.
bool readFileContent (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);
} // namespace lab
