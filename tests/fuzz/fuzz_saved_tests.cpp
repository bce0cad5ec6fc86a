// Any folder laid out in the storage root (tests/fuzz/FolderFuzz.h) as saved tests and recycled
// ones: both lists are built, the listed tests recycled, one restored, one deleted, the bin emptied.
// Nothing outside the root may be read, copied, written or removed.
#include "FolderFuzz.h"
#include "FuzzSupport.h"

#include "runcontrol/SavedTests.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace lab::fuzz;
    layOutRoot (data, size);
    const auto root = storageRootFolder();
    const auto runs = root.getChildFile ("runs");
    const auto bin = root.getChildFile ("recycled");

    const auto listing = lab::listSavedTests (runs, runs.getChildFile ("a"), "a", "b");
    lab::listRecycleBin (bin);
    for (int i = 0; i < juce::jmin (3, listing.savedTestFolders.size()); ++i)
    {
        try
        {
            lab::moveToRecycleBin (root, listing.savedTestFolders[i]);
        }
        catch (const std::exception&)
        {
        }
    }

    const auto recycled = lab::listRecycleBin (bin);
    if (recycled.folders.size() > 0)
    {
        try
        {
            lab::restoreRecycledFolder (root, recycled.folders[0]);
        }
        catch (const std::exception&)
        {
        }
    }
    if (recycled.folders.size() > 1)
        lab::deleteRecycledTest (bin, recycled.folders[1]);
    lab::listSavedTests (runs, {}, {}, {});
    lab::emptyRecycleBin (root);

    checkOutside (OutsideUse::writesCopiesAndReads);
    return 0;
}
