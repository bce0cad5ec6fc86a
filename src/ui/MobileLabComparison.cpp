// The main screen's comparison of two saved tests: started on the message thread, worked on the
// worker thread (lab::compareWorker), finished on the message thread with the new comparison on
// show. The screen is busy (saving) from the start to the finish.
#include "ui/MobileLab.h"

#include "runcontrol/CompareWorker.h"
#include "runcontrol/SavedTests.h"

void MobileLab::compareSelectedTests()
{
    const auto reference = controls.compareReferenceBox.getSelectedId() - 1;
    const auto candidate = controls.compareCandidateBox.getSelectedId() - 1;
    const auto count = (int) saved.compareFolders.size();
    if (isBusy() || reference < 0 || reference >= count || candidate < 0 || candidate >= count)
        return;

    stopLivePlugin();

    stopAuditionPlayback();
    if (run.workerThread.joinable())
        run.workerThread.join();

    const auto referenceFolder = saved.compareFolders[(size_t) reference];
    const auto candidateFolder = saved.compareFolders[(size_t) candidate];
    const auto runsFolder = lab::storageRoot().getChildFile ("runs");

    run.runState = RunState::saving;
    updateControlStates();
    setStatus ("Comparing saved tests...");

    // The shown test stays on screen while the worker compares.
    ++run.runGeneration;
    run.workerThread = std::thread (lab::compareWorker<MobileLab>, juce::Component::SafePointer<MobileLab> (this),
                                    run.runGeneration, referenceFolder, candidateFolder, runsFolder);
}

void MobileLab::compareFinished (const lab::ComparisonOutcome& outcome)
{
    if (outcome.generation != run.runGeneration)
        return;

    if (run.workerThread.joinable())
        run.workerThread.join();
    run.runState = RunState::idle;
    updateControlStates();

    if (outcome.error.isEmpty())
    {
        run.currentRunFolder = outcome.folder;
        run.currentReport = outcome.report;
        refreshSavedTests();
        showReport (run.currentReport, true);
    }
    setStatus (lab::comparisonStatusText (outcome));
}
