#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace lab
{
// Renames source over target in one step (POSIX rename): a reader sees either the old target or
// the new one, never no file. Both must be in the same folder. Returns false on failure, in which
// case the target is untouched and the source is left where it is.
bool replaceFileAtomically (const juce::File& source, const juce::File& target);

// The sibling used while a file is written: the target's name followed by ".tmp".
juce::File temporarySiblingFor (const juce::File& target);

// Replaces the file's content with the bytes and flushes them to the disk. Returns true only
// when every byte was written (a full disk or a size limit gives false, with a partial file).
bool writeFileContent (const juce::File& file, const void* data, size_t numBytes);

// Reads a whole file through one open descriptor until its end, at most maxBytes + 1 bytes (so a
// caller can tell a file over its limit). Unlike the framework's file streams, which ask the path
// for the length, this never mixes two versions of a file replaced while it is read. Returns false
// when the file cannot be opened or read; bytes then holds what was read.
bool readFileContent (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);
} // namespace lab
