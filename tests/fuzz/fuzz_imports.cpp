// Any folder laid out in the storage root (tests/fuzz/FolderFuzz.h), then a chosen document: the
// first line that is not an entry names it ("outside:<name>" for one of the outside folder, else a
// path inside the root), the second is taken as the text of a chosen URL. The document is
// imported into <root>/imports. A chosen file may be read wherever it lies, but a pipe must not
// block the import, nothing outside the root may be written or removed, and a refused import
// leaves nothing in the imports folder.
#include "FolderFuzz.h"
#include "FuzzSupport.h"

#include "runcontrol/SavedInputs.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace lab::fuzz;
    const auto rest = layOutRoot (data, size);
    const auto root = storageRootFolder();
    const auto chosenPath = rest[0];
    const auto chosen = chosenPath.startsWith ("outside:")
                            ? outsideFolder().getChildFile (chosenPath.substring (8).replace ("..", ""))
                            : root.getChildFile (chosenPath.replace ("..", ""));

    const auto imports = root.getChildFile ("imports");
    for (const auto rawState : { false, true })
    {
        const auto before = imports.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
        try
        {
            const auto copy = lab::importDocument (juce::URL (chosen), root, lab::importSizeLimit (rawState));
            if (copy.getParentDirectory() != imports || copy.isSymbolicLink())
                std::abort();
        }
        catch (const std::exception&)
        {
            if (imports.getNumberOfChildFiles (juce::File::findFilesAndDirectories) != before)
                std::abort();
        }
    }
    // Escapes in it may decode to malformed UTF-8.
    lab::chosenDocumentName (juce::URL (rest[1]));

    checkOutside (OutsideUse::writesOnly);
    return 0;
}
