// Guards for every reader of a saved folder: only regular files are opened, never blocking on a
// named pipe, and the saved-input rule tells whether a file really lies inside the storage root.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace lab
{
// A saved folder holds what the program wrote, but also whatever a user copied or unpacked into
// it: named pipes, devices, folders and symbolic links can stand where a file is expected.
// Opening a named pipe blocks until a writer comes, so a reader that opens a saved file asks one
// of these first and treats anything else as an unreadable file. Callable from any thread.

// True for a regular file (symbolic links followed), told without opening it.
bool isRegularFile (const juce::File& file);

// Opens the file for reading when it is a regular file: opened without blocking, then checked by
// its descriptor (so a file swapped meanwhile is caught too); reads on it block as usual. Returns
// the descriptor (close-on-exec), or -1 for a missing file and anything that is not a regular file.
int openRegularFileForReading (const juce::File& file);

// A stream on the descriptor openRegularFileForReading opens, or nullptr when that refuses the
// file: what is read is the file that was checked, even when another is put in its place by name.
std::unique_ptr<juce::InputStream> openRegularFileStream (const juce::File& file);

// Copies a regular file through the checked descriptor into the target, replacing it. Returns false
// when the source is refused (the target is left as it was) or cannot be read whole or the target
// cannot be written (no target is left).
bool copyRegularFile (const juce::File& source, const juce::File& target);

// The file's location with every link resolved, or an empty text when it does not exist.
juce::String realPathOf (const juce::File& file);

// The saved-input rule: true for a regular file whose real location (every link resolved) lies
// inside the folder's real location. Anything else counts as missing, so a folder brought in from
// elsewhere cannot make the program read or copy other files of the machine.
bool isRegularFileInside (const juce::File& file, const juce::File& folder);
} // namespace lab
