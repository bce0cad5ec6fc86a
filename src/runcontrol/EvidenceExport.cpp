/*
 * Packs a run folder into a ZIP under the exports folder. evidenceZipWorker calls
 * writeEvidenceZip, which lists the files with evidenceFiles, checks them with evidenceZipRefusal,
 * writes a temporary sibling and then renames it. Errors travel as exceptions up to the worker,
 * which turns them into text for the message thread.
 */
#include "runcontrol/EvidenceExport.h"

#include "model/AtomicFile.h"
#include "model/RegularFile.h"
#include "platform/MobilePlatform.h"
#include "runcontrol/FileNames.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <stdexcept>

namespace lab
{
namespace
{
constexpr int streamBufferBytes = 32768;
constexpr int compressionLevel = 6;
constexpr int pluginNameLimit = 26;

// Removes the partial archive and throws the message.
[[noreturn]] void fail (const juce::File& partial, const juce::String& message)
{
    partial.deleteFile();
    throw std::runtime_error (message.toStdString());
}
} // namespace

// "My Synth" with folder "run-1" gives "My-Synth-run-1", while folder "my-synth-run" is returned
// unchanged because it already holds the name.
juce::String evidenceZipBaseName (const juce::String& pluginName, const juce::String& runFolderName)
{
    const auto name = sanitiseFileName (pluginName, pluginNameLimit);
    if (name.isEmpty() || name == "plugin" || runFolderName.containsIgnoreCase (name))
        return runFolderName;
    return name + "-" + runFolderName;
}

juce::File evidenceZipFile (const juce::File& storageRoot, const juce::String& pluginName, const juce::File& runFolder)
{
    return storageRoot.getChildFile ("exports").getChildFile (evidenceZipBaseName (pluginName, runFolder.getFileName()) + ".zip");
}

juce::String evidenceZipRefusal (juce::int64 totalBytes, int numEntries)
{
    // The limits differ at the edge: exactly 65,535 files pass, but exactly 4 GiB is refused.
    if (numEntries > maxEvidenceZipEntries)
        return "Evidence ZIP refused: more than 65,535 files";
    if (totalBytes >= maxEvidenceZipBytes)
        return "Evidence ZIP refused: the files sum to 4 GiB or more";
    return {};
}

juce::Array<juce::File> evidenceFiles (const juce::File& runFolder)
{
    juce::Array<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (runFolder, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        // A name that is not UTF-8 lists with U+FFFD in it and names no file: left out.
        const auto& file = entry.getFile();
        if (! file.isSymbolicLink() && isRegularFile (file))
            files.add (file);
    }
    // Directory iteration promises no order; sorting gives the same files the same entry order in
    // each export.
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
    return files;
}

void writeEvidenceZip (const juce::File& runFolder, const juce::File& archive)
{
    if (! archive.getParentDirectory().createDirectory())
        throw std::runtime_error ("Cannot create export folder");

    // Exporting the same test again replaces the earlier archive.
    archive.deleteFile();
    // A sibling lies in the same folder as the archive, so the final step can be a rename instead
    // of a copy.
    const auto partial = createTemporarySibling (archive);
    if (partial == juce::File())
        throw std::runtime_error ("Cannot create ZIP");

    const auto files = evidenceFiles (runFolder);
    juce::int64 totalBytes = 0;
    // These are uncompressed sizes, so the check runs before any packing and can refuse files that
    // would have compressed to less.
    for (const auto& file : files)
        totalBytes += file.getSize();
    if (const auto refusal = evidenceZipRefusal (totalBytes, files.size()); refusal.isNotEmpty())
        fail (partial, refusal);

    {
        // The enclosing block closes the stream before the rename below, since Windows does not
        // normally let an open file be renamed.
        juce::FileOutputStream stream (partial, streamBufferBytes);
        if (! stream.openedOk())
            fail (partial, "Cannot create ZIP");

        juce::ZipFile::Builder builder;
        for (const auto& file : files)
            builder.addFile (file, compressionLevel, file.getRelativePathFrom (runFolder));

        if (! builder.writeToStream (stream, nullptr))
            fail (partial, "Cannot write evidence ZIP");

        stream.flush();
        // The flush must come first, as buffered bytes would make the size on disk fall short of
        // the stream position. A mismatch after it means that not everything reached the disk.
        if (stream.getStatus().failed() || partial.getSize() != stream.getPosition())
            fail (partial, "Cannot finalise ZIP");
        // Headers, incompressible data or files grown meanwhile can carry the archive past what its
        // 32-bit offsets can address.
        if (stream.getPosition() >= maxEvidenceZipBytes)
            fail (partial, evidenceZipRefusal (maxEvidenceZipBytes, 0));
    }

    if (! replaceFileAtomically (partial, archive))
        fail (partial, "Cannot finalise ZIP");
}

void evidenceZipWorker (juce::File runFolder, juce::File archive,
                        std::function<void (const juce::File& archive, const juce::String& error)> onFinished)
{
    mobilePlatform::lowerThreadPriority();

    juce::String error;
    try
    {
        writeEvidenceZip (runFolder, archive);
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }

    // The error is still empty here when the archive was written. The callback may be empty, so it
    // is tested before the call.
    juce::MessageManager::callAsync ([onFinished = std::move (onFinished), archive, error]
                                     {
                                         if (onFinished)
                                             onFinished (archive, error);
                                     });
}
} // namespace lab
