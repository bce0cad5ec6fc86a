// Any folder laid out in the storage root (tests/fuzz/FolderFuzz.h) as the saved test runs/a: its
// saved setup is read for a replay and for Prepare, which copies the retained inputs into a
// prepared folder. Nothing outside the root may be read, copied, written or removed.
#include "FolderFuzz.h"
#include "FuzzSupport.h"

#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "model/SavedJson.h"
#include "runcontrol/PreparedSetup.h"
#include "runcontrol/SavedSetup.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace lab::fuzz;
    layOutRoot (data, size);
    const auto root = storageRootFolder();
    const auto run = root.getChildFile ("runs").getChildFile ("a");
    const auto prepared = scratchFolder().getChildFile ("prepared");
    prepared.deleteRecursively();

    juce::var report;
    try
    {
        report = lab::readSavedJsonFile (run.getChildFile (lab::runFiles::mobileReport), root);
    }
    catch (const std::exception&)
    {
        juce::String error;
        report = lab::parseJsonText ("{\"mode\": \"offline\"}", error);
    }

    try
    {
        lab::replayConfiguration (report, run, true, root);
    }
    catch (const std::exception&)
    {
    }
    try
    {
        const auto setup = lab::savedSetupConfig (report, run, true, root);
        lab::prepareSavedSetup (setup, report.getProperty ("manifest", {}), prepared);
    }
    catch (const std::exception&)
    {
    }

    checkOutside (OutsideUse::writesCopiesAndReads, { prepared });
    prepared.deleteRecursively();
    return 0;
}
