// The main screen's comparison of two saved tests: started on the message thread, worked on the
// worker thread (lab::compareWorker), finished on the message thread with the new comparison on
// show. The screen is busy (saving) from the start to the finish.
#include "ui/MobileLab.h"

#include "runcontrol/CompareWorker.h"
#include "runcontrol/SavedTests.h"

void MobileLab::compareSelectedTests()
{
    const auto reference = compareReferenceBox.getSelectedId() - 1;
    const auto candidate = compareCandidateBox.getSelectedId() - 1;
    const auto count = (int) compareFolders.size();
    if (isBusy() || reference < 0 || reference >= count || candidate < 0 || candidate >= count)
        return;

    stopLivePlugin();

    stopAuditionPlayback();
    if (workerThread.joinable())
        workerThread.join();

    const auto referenceFolder = compareFolders[(size_t) reference];
    const auto candidateFolder = compareFolders[(size_t) candidate];
    const auto runsFolder = lab::storageRoot().getChildFile ("runs");

    runState = RunState::saving;
    updateControlStates();
    setStatus ("Comparing saved tests...");

    // The shown test stays on screen while the worker compares.
    ++runGeneration;
    workerThread = std::thread (lab::compareWorker<MobileLab>, juce::Component::SafePointer<MobileLab> (this),
                                runGeneration, referenceFolder, candidateFolder, runsFolder);
}

void MobileLab::compareFinished (const lab::ComparisonOutcome& outcome)
{
    if (outcome.generation != runGeneration)
        return;

    if (workerThread.joinable())
        workerThread.join();
    runState = RunState::idle;
    updateControlStates();

    if (outcome.error.isEmpty())
    {
        currentRunFolder = outcome.folder;
        currentReport = outcome.report;
        refreshSavedTests();
        showReport (currentReport, true);
    }
    setStatus (lab::comparisonStatusText (outcome));
}
