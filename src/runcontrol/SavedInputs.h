#pragma once

#include <juce_core/juce_core.h>

namespace lab
{
// Outside files entering a test: a document the user picks is copied into <storage root>/imports
// before the setup points to it, and the inputs a saved test retained (its source file and the
// plug-in states it started from) are looked up in the test's own folders. Every function here is
// plain file work, callable from any thread; failures are std::runtime_error with the message the
// screen shows.

// Size limits of an import and of a retained input copied back by Prepare.
constexpr juce::int64 maxRawStateBytes = 16777216;   // 16 MiB
constexpr juce::int64 maxSourceFileBytes = 67108864; // 64 MiB

// The limit of an import: a raw plug-in state, or an audio or MIDI source.
constexpr juce::int64 importSizeLimit (bool rawState) noexcept
{
    return rawState ? maxRawStateBytes : maxSourceFileBytes;
}

// The file name of a chosen document: the local file's own name for a file URL (not the
// percent-escaped URL text), else the URL's last path segment unescaped; made legal for a file
// name. Empty when the URL names no file.
juce::String chosenDocumentName (const juce::URL& chosen);

// Copies a chosen document into <storage root>/imports as "<8 hex digits>-<name>" and returns the
// copy. Every call makes a new copy. Throws "Cannot create import folder", "Choose a named file",
// "Cannot open the selected document", "Cannot copy the document" or "File is empty or exceeds the
// import size limit" (an empty document, one larger than the limit, or a failed write); a refused
// document leaves no copy in the folder.
juce::File importDocument (const juce::URL& chosen, const juce::File& storageRoot, juce::int64 sizeLimit);

// Points the key ("path" or "preset_path") of a saved setup object (the "source" object or one
// element of "instance_settings") at the retained copy of that input. The stored path's file name
// is looked up first in the current run folder's "inputs" folder (when the path's folder was an
// "inputs" folder) or in the pass folder (when the path had no folder, its folder is named like
// the pass folder, or the setup was read from the pass's replay.json); only when that finds
// nothing does the stored absolute path count. Whatever is found must be a regular file whose real
// location (links resolved) lies inside the storage root; anything else reads as missing, so a run
// folder brought in from elsewhere cannot make the program read other files of the machine.
// A missing or empty key leaves the object unchanged. Throws "Invalid saved input filename" (a
// name that is empty, ".", ".." or holds ':') and "Missing saved input: <name>".
void resolveSavedInput (juce::var& setupObject, const juce::String& key, const juce::File& passFolder,
                        const juce::File& currentRunFolder, bool fromReplay, const juce::File& storageRoot);

// Copies a retained input to <folder>/<file name> and returns the copy. A file exactly as large as
// the limit is accepted. Throws "Missing or oversized saved input: <input's file name>" and
// "Cannot copy saved input: <file name>".
juce::File copySavedInput (const juce::File& destinationFolder, const juce::String& inputPath,
                           const juce::String& fileName, juce::int64 sizeLimit);

// A JSON number's text without a trailing ".0": 120.0 gives "120", 92.5 gives "92.5".
juce::String compactNumberText (const juce::var& number);
} // namespace lab
