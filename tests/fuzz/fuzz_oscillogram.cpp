// Any folder laid out in the storage root (tests/fuzz/FolderFuzz.h) with the recording
// runs/a/output.wav: the oscillogram loads the whole recording (with its transition scan and MIDI
// timeline), then a window of it. Nothing outside the root may be copied, written or removed, and
// no pipe may block the load.
#include "FolderFuzz.h"
#include "FuzzSupport.h"

#include "model/RunFolderFiles.h"
#include "viewers/Oscillogram.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace lab::fuzz;
    initialiseMessageThread();
    layOutRoot (data, size);
    const auto wav = storageRootFolder().getChildFile ("runs").getChildFile ("a").getChildFile (lab::runFiles::output);

    std::shared_ptr<const lab::DiscontinuityReport> report;
    std::shared_ptr<const lab::midi::Timeline> timeline;
    const auto whole = lab::Oscillogram::loadWindow (wav, 0, 0, nullptr, 0, report, timeline, {}, false);
    if (whole.error.isEmpty() && whole.totalFrames > 2)
        lab::Oscillogram::loadWindow (wav, whole.totalFrames / 3, whole.totalFrames / 2, nullptr, 0, report, timeline, {},
                                      true);

    checkOutside (OutsideUse::writesAndCopies);
    return 0;
}
