// Any folder laid out in the storage root (tests/fuzz/FolderFuzz.h) with the saved tests runs/a
// (reference) and runs/b (candidate): they are compared, and the reference and the comparison are
// exported as evidence ZIPs. Nothing outside the root may be read, copied, written or removed.
#include "FolderFuzz.h"
#include "FuzzSupport.h"

#include "runcontrol/EvidenceExport.h"
#include "runcontrol/SavedTestComparison.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace lab::fuzz;
    initialiseMessageThread();
    layOutRoot (data, size);
    const auto root = storageRootFolder();
    const auto runs = root.getChildFile ("runs");
    const auto exports = root.getChildFile ("exports");

    juce::Array<juce::File> exported { runs.getChildFile ("a") };
    try
    {
        juce::var report;
        exported.add (lab::compareSavedTests (runs.getChildFile ("a"), runs.getChildFile ("b"), runs, report));
    }
    catch (const std::exception&)
    {
    }
    for (const auto& folder : exported)
    {
        try
        {
            lab::writeEvidenceZip (folder, exports.getChildFile (folder.getFileName() + ".zip"));
        }
        catch (const std::exception&)
        {
        }
    }

    checkOutside (OutsideUse::writesCopiesAndReads);
    return 0;
}
