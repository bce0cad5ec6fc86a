// Any folder laid out in the storage root (tests/fuzz/FolderFuzz.h) with the recording
// runs/a/output.wav, as the evidence pane lists it (a regular file inside its run folder): the
// analysis plots load it with its midi-timeline.json (its summary, findings and default tile, or
// its stored or regenerated report, which is then drawn). Nothing outside the root may be read,
// copied, written or removed.
#include "FolderFuzz.h"
#include "FuzzSupport.h"

#include "model/RunFolderFiles.h"
#include "runcontrol/AuditionSignals.h"
#include "viewers/AnalysisPlots.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace lab::fuzz;
    initialiseMessageThread();
    layOutRoot (data, size);
    const auto run = storageRootFolder().getChildFile ("runs").getChildFile ("a");

    for (const auto& signal : lab::listedAuditionSignals ({ { "Recorded output", "output.wav" } }, run))
    {
        try
        {
            const auto loaded = lab::plots::loadRecordingDocument (signal.file, run.getChildFile (lab::runFiles::midiTimeline),
                                                                   (int) (size % 4), 640, 320, {});
            if (loaded.report != nullptr)
                juce::Drawable::createFromSVG (*loaded.report);
        }
        catch (const std::exception&)
        {
        }
    }

    checkOutside (OutsideUse::writesCopiesAndReads);
    return 0;
}
