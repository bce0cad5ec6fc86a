#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace lab
{
// The evidence ZIP: every file of a run folder packed into <storage root>/exports/<base>.zip. The
// archive is written beside its final name and renamed into place only when complete, so a
// half-written archive never carries the final name. The framework's ZIP writer has no ZIP64, so
// evidence it cannot hold is refused instead of written corrupt.

// The archive's name without ".zip": the run folder's name, prefixed by the sanitised plug-in name
// and "-" unless that name is "plugin" (none known) or the folder's name already holds it
// (ignoring case).
juce::String evidenceZipBaseName (const juce::String& pluginName, const juce::String& runFolderName);

// <storage root>/exports/<base>.zip.
juce::File evidenceZipFile (const juce::File& storageRoot, const juce::String& pluginName, const juce::File& runFolder);

// Without ZIP64 an archive holds at most 65,535 entries and offsets below 4 GiB.
constexpr juce::int64 maxEvidenceZipBytes = (juce::int64) 1 << 32;
constexpr int maxEvidenceZipEntries = 65535;

// The refusal for evidence of that many bytes in that many files, or an empty text when a ZIP can
// hold it: the files must sum to less than 4 GiB and be at most 65,535.
juce::String evidenceZipRefusal (juce::int64 totalBytes, int numEntries);

// The files an archive of the run folder holds: every regular file under it, searching all
// subfolders, sorted by path. Symbolic links are neither followed nor stored: the program never
// writes them, and one brought in with a copied folder must not export another file of the machine.
// Named pipes, devices and sockets are left out too (reading a pipe would block the export).
// A file whose name is not UTF-8 cannot be named as text and is left out.
juce::Array<juce::File> evidenceFiles (const juce::File& runFolder);

// Writes the archive of the run folder (each file under its path relative to the folder,
// compressed at level 6), replacing an earlier archive of that name. Throws "Cannot create export
// folder", "Cannot create ZIP", "Cannot write evidence ZIP", "Cannot finalise ZIP" or the refusal;
// after a failure no archive of the final name and no partial file is left.
void writeEvidenceZip (const juce::File& runFolder, const juce::File& archive);

// The body of the export's worker thread: lowers the thread's priority, writes the archive and
// posts the outcome to the message thread, where onFinished receives the archive and the error
// text (empty on success).
void evidenceZipWorker (juce::File runFolder, juce::File archive,
                        std::function<void (const juce::File& archive, const juce::String& error)> onFinished);
} // namespace lab
