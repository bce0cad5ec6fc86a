/*
 * Brings picked documents into the imports folder, points a saved setup's stored paths at files
 * that exist now, and copies such inputs back out. Both copying routes share one bounded copy that
 * reports what happened instead of throwing, so the caller chooses the message and deletes the
 * partial file. Size limits are applied to the bytes really copied: the caller asks for one byte
 * more than its limit, and getting that byte proves the input too large.
 */
#include "runcontrol/SavedInputs.h"

#include "model/Json.h"
#include "model/RegularFile.h"

#include <memory>
#include <stdexcept>

namespace lab
{
namespace
{
constexpr int copyBufferBytes = 32768;

[[noreturn]] void fail (const juce::String& message)
{
    throw std::runtime_error (message.toStdString());
}

struct CopyOutcome
{
    bool opened = false;
    bool writeFailed = false;
    juce::int64 bytes = 0;
};

// Copies at most maxBytes from the stream into a new content of the target.
CopyOutcome copyAtMost (juce::InputStream& input, const juce::File& target, juce::int64 maxBytes)
{
    CopyOutcome outcome;
    juce::FileOutputStream output (target, copyBufferBytes);
    if (! output.openedOk())
        return outcome;

    outcome.opened = true;
    // A juce::FileOutputStream on an existing file starts at its end, so without the rewind and
    // the truncation new bytes would be appended to old content.
    output.setPosition (0);
    output.truncate();
    outcome.bytes = output.writeFromInputStream (input, maxBytes);
    // Bytes may still sit in the stream's buffer. Flushing first lets the status below include a
    // failure to write them, such as a full disk.
    output.flush();
    outcome.writeFailed = output.getStatus().failed();
    return outcome;
}

} // namespace

juce::String chosenDocumentName (const juce::URL& chosen)
{
    const auto name = chosen.isLocalFile() ? chosen.getLocalFile().getFileName()
                                           : juce::URL::removeEscapeChars (chosen.getFileName());
    return juce::File::createLegalFileName (name);
}

juce::File importDocument (const juce::URL& chosen, const juce::File& storageRoot, juce::int64 sizeLimit)
{
    const auto folder = storageRoot.getChildFile ("imports");
    if (! folder.createDirectory())
        fail ("Cannot create import folder");

    const auto name = chosenDocumentName (chosen);
    if (name.isEmpty())
        fail ("Choose a named file");

    const auto copy = folder.getChildFile (juce::Uuid().toString().substring (0, 8) + "-" + name);

    // A named pipe or a device would block the copy or never end: only a regular file is opened.
    auto input = chosen.isLocalFile()
                     ? openRegularFileStream (chosen.getLocalFile())
                     : chosen.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress));
    if (input == nullptr)
        fail ("Cannot open the selected document");

    // A refused document leaves nothing behind: nothing lists or removes a partial copy.
    const auto outcome = copyAtMost (*input, copy, sizeLimit + 1);
    if (! outcome.opened)
    {
        copy.deleteFile();
        fail ("Cannot copy the document");
    }
    // With a limit of 100 the copy was allowed 101 bytes: a document of 100 bytes reports 100 and
    // passes, a longer one reports 101 and is refused.
    if (outcome.writeFailed || outcome.bytes < 1 || outcome.bytes > sizeLimit)
    {
        copy.deleteFile();
        fail ("File is empty or exceeds the import size limit");
    }
    return copy;
}

void resolveSavedInput (juce::var& setupObject, const juce::String& key, const juce::File& passFolder,
                        const juce::File& currentRunFolder, bool fromReplay, const juce::File& storageRoot)
{
    // Paths stored with Windows separators are split by the same '/' logic below.
    const auto text = jsonString (setupObject, key, {}).replaceCharacter ('\\', '/');
    if (text.isEmpty())
        return;

    const auto name = text.fromLastOccurrenceOf ("/", false, false);
    if (name.isEmpty() || name == "." || name == ".." || name.containsChar (':'))
        fail ("Invalid saved input filename");

    // The added leading '/' lets a relative folder match whole path components: "inputs/a.wav"
    // gives "/inputs", which ends with "/inputs", while "myinputs/a.wav" gives "/myinputs", which
    // does not.
    const auto parent = text.containsChar ('/') ? "/" + text.upToLastOccurrenceOf ("/", false, false) : juce::String();

    // Stays empty when neither branch recognises the stored folder, which leaves the stored
    // absolute path as the last candidate.
    juce::File result;
    if (parent.endsWith ("/inputs"))
        result = currentRunFolder.getChildFile ("inputs").getChildFile (name);
    else if (parent.isEmpty() || parent.endsWith ("/" + passFolder.getFileName()) || fromReplay)
        result = passFolder.getChildFile (name);

    if (! isRegularFileInside (result, storageRoot) && juce::File::isAbsolutePath (text))
        result = juce::File (text);

    // Checked again because the stored absolute path, if it was taken, has not yet been tested
    // against the storage root.
    if (result == juce::File() || ! isRegularFileInside (result, storageRoot))
        fail ("Missing saved input: " + name);

    // Stored only after the checks have passed, so a throw leaves the object as it was.
    setJsonProperty (setupObject, key, result.getFullPathName());
}

juce::File copySavedInput (const juce::File& destinationFolder, const juce::String& inputPath,
                           const juce::String& fileName, juce::int64 sizeLimit)
{
    const auto input = juce::File::isAbsolutePath (inputPath) ? juce::File (inputPath) : juce::File();
    if (! isRegularFile (input) || input.getSize() > sizeLimit)
        fail ("Missing or oversized saved input: " + input.getFileName());

    const auto copy = destinationFolder.getChildFile (fileName);
    // A name such as "sub/a.wav" or "../a.wav" resolves to another parent and is refused before
    // the destination folder is created.
    if (fileName.isEmpty() || copy.getParentDirectory() != destinationFolder || ! destinationFolder.createDirectory())
        fail ("Cannot copy saved input: " + fileName);

    const auto stream = openRegularFileStream (input);
    const auto outcome = stream != nullptr ? copyAtMost (*stream, copy, sizeLimit + 1) : CopyOutcome {};
    // The size test above saw the file before it was opened; this one catches a file that has
    // grown since.
    if (outcome.opened && ! outcome.writeFailed && outcome.bytes > sizeLimit)
    {
        copy.deleteFile();
        fail ("Missing or oversized saved input: " + input.getFileName());
    }
    // A null stream leaves opened false, so the condition ends before the stream is dereferenced.
    // The last test refuses a copy that stopped before the end of the input.
    if (! outcome.opened || outcome.writeFailed || ! stream->isExhausted())
    {
        copy.deleteFile();
        fail ("Cannot copy saved input: " + fileName);
    }
    return copy;
}

juce::String compactNumberText (const juce::var& number)
{
    auto text = number.toString();
    if (text.endsWith (".0"))
        text = text.dropLastCharacters (2);
    return text;
}
} // namespace lab
