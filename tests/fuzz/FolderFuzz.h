// Fuzz inputs that lay out whole folders inside a storage root beside an "outside" folder, and the
// check that a reader of the root never reads, copies, writes or removes anything outside it.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace lab::fuzz
{
// The bytes every file of the outside folder holds: a copy of them inside the root is a leak.
constexpr const char* outsideMarker = "ZOLV-OUTSIDE-MARKER-4b1d";

// <scratch>/root, the storage root: emptied by resetRoot for every input, holding the folders
// "runs", "recycled", "imports" and "exports" (real folders: a user may link them anywhere, and
// then that place is part of the root).
juce::File storageRootFolder();

// <scratch>/outside: made once per process and watched from then on. It holds secret.json (a
// saved report and setup), secret.wav (a WAV recording), secret.bin, a named pipe "pipe" and a
// folder "dir" with mobile-report.json, output.wav and another pipe, all carrying outsideMarker.
juce::File outsideFolder();

// Empties the storage root and makes its four folders again (links in it are removed, never
// followed; names are removed by their bytes).
void resetRoot();

// Lays the input out under the storage root, one entry a line ("\n" ends every line):
//   F<path>\t<byte count>\n<bytes>   a regular file
//   D<path>                          a folder
//   P<path>                          a named pipe
//   L<path>\t<target>                a symbolic link to "outside:<name>" (an absolute path into
//                                    the outside folder), "up:<name>" (the same as a relative path
//                                    climbing out of the root) or a path inside the root
// Paths are relative to the root, '/'-separated; a name is any bytes but '/' and zero (malformed
// UTF-8 included, as on any Linux disk), cut to 255 bytes. "." and ".." are dropped, and an entry
// is skipped where a folder on its way is a link or not a folder, where it exists already or where
// it would replace one of the root's four folders. An entry whose line or file bytes hold
// outsideMarker is skipped.
// Returns the lines that are not entries, in order, as text (a target takes its own arguments
// from them).
juce::StringArray layOutRoot (const uint8_t* data, size_t size);

// What the check counts as a fault.
enum class OutsideUse
{
    writesOnly,           // a write, a removal or a rename outside (chosen files may be read)
    writesAndCopies,      // also a copy of outside bytes anywhere under the root
    writesCopiesAndReads  // also any read of an outside file (through a link of the root)
};

// Aborts with a message (a finding) when the reader used the outside folder as the kind says, or
// when a file of the folders (the root, and any extra folder the reader wrote to) holds
// outsideMarker. ZIP archives in them are searched entry by entry.
void checkOutside (OutsideUse use, const juce::Array<juce::File>& extraFolders = {});
} // namespace lab::fuzz
