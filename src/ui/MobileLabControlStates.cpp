// The main screen's enabled rules applied to its controls. Message thread only.
#include "ui/MobileLab.h"

#include "model/RunFolderFiles.h"
#include "runcontrol/SavedTests.h"

lab::ui::ControlFacts MobileLab::controlFacts() const
{
    lab::ui::ControlFacts facts;
    facts.idle = runState == RunState::idle;
    facts.stoppable = runState == RunState::preparing || runState == RunState::capturing;
    facts.live = livePlayback.isActive();
    facts.sourceId = sourceBox.getSelectedId();
    facts.tempoModeId = tempoModeBox.getSelectedId();
    facts.instanceCountId = instanceCountBox.getSelectedId();
    facts.recycledTestId = recycledTestsBox.getSelectedId();
    facts.compareReferenceId = compareReferenceBox.getSelectedId();
    facts.compareCandidateId = compareCandidateBox.getSelectedId();
    facts.sourceHasMidi = sourceHasMidi();
    facts.activeSlotHasCustomState = slotHasCustomState (activeSlot);
    facts.hasAuditionFiles = ! auditionFiles.isEmpty();
    facts.runFolderExists = currentRunFolder.isDirectory();
    facts.runFolderHasReport = facts.runFolderExists && currentRunFolder.getChildFile (lab::runFiles::mobileReport).existsAsFile();
    facts.runFolderInRuns = facts.runFolderExists
                            && currentRunFolder.getParentDirectory() == lab::storageRoot().getChildFile ("runs");
    // The mode counts only when the report is an object that holds one.
    if (auto* report = currentReport.getDynamicObject())
        facts.reportIsComparison = report->getProperty ("mode").toString() == "compare_runs";
    facts.hasRecycledTests = ! recycledTestFolders.empty();
    facts.compareFolderCount = (int) compareFolders.size();
    return facts;
}

void MobileLab::updateControlStates()
{
    const auto states = lab::ui::controlStates (controlFacts());

    for (auto* control : busyControls)
        control->setEnabled (states.busyControls);

    runButton.setEnabled (states.run);
    stopButton.setEnabled (states.stop);
    playLiveButton.setButtonText (states.playLiveText);

    const std::pair<juce::Component*, bool> rules[] = {
        { &keyboard, states.keyboard },
        { &allNotesOffButton, states.keyboard },
        { &chooseSourceFileButton, states.chooseSourceFile },
        { &tempoMapEditor, states.tempoMap },
        { &tempoPresetBox, states.tempoMap },
        { &tempoFromMidiButton, states.loadTempoFromMidi },
        { &applySlotToAllButton, states.applySlotToAll },
        { &resetSlotButton, states.resetSlot },
        { &auditionSignalBox, states.audition },
        { &auditionButton, states.audition },
        { &revealButton, states.audition },
        { &exportButton, states.exportEvidence },
        { &replayButton, states.replayAndPrepare },
        { &prepareButton, states.replayAndPrepare },
        { &recycleButton, states.recycle },
        { &recycledTestsBox, states.recycleBin },
        { &emptyRecycleBinButton, states.recycleBin },
        { &restoreButton, states.restore },
        { &compareReferenceBox, states.compareBoxes },
        { &compareCandidateBox, states.compareBoxes },
        { &compareButton, states.compare },
    };
    for (const auto& [control, enabled] : rules)
        control->setEnabled (enabled);
}
