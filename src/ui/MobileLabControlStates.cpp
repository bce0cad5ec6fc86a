// The main screen's enabled rules applied to its controls. Message thread only.
#include "ui/MobileLab.h"

#include "model/RunFolderFiles.h"
#include "runcontrol/SavedTests.h"

// Gathers everything the enabled rules depend on into plain values, so lab::ui::controlStates can
// decide without touching a component or the disk. It changes nothing, but it does query the file
// system for the run folder and its report on each call.
lab::ui::ControlFacts MobileLab::controlFacts() const
{
    lab::ui::ControlFacts facts;
    facts.idle = run.runState == RunState::idle;
    // Exporting is neither idle nor stoppable: while the ZIP is written, both flags are false.
    facts.stoppable = run.runState == RunState::preparing || run.runState == RunState::capturing;
    facts.live = live.livePlayback.isActive();
    // The ids come straight from the combo boxes, where JUCE gives 0 for no selection, so the
    // rules have to treat 0 as "nothing chosen".
    facts.sourceId = controls.sourceBox.getSelectedId();
    facts.sourceHasMidi = sourceHasMidi();
    facts.tempoModeId = controls.tempoModeBox.getSelectedId();
    facts.instanceCountId = controls.instanceCountBox.getSelectedId();
    facts.activeSlotHasCustomState = slotHasCustomState (hosting.activeSlot);
    facts.hasAuditionFiles = ! evidence.auditionFiles.isEmpty();
    facts.runFolderExists = run.currentRunFolder.isDirectory();
    facts.runFolderHasReport = facts.runFolderExists
                               && run.currentRunFolder.getChildFile (lab::runFiles::mobileReport).existsAsFile();
    // The folder must be a direct child of runs: runs/a counts, while runs/a/b or a folder
    // elsewhere does not.
    facts.runFolderInRuns = facts.runFolderExists
                            && run.currentRunFolder.getParentDirectory() == lab::storageRoot().getChildFile ("runs");
    // The mode counts only when the report is an object that holds one.
    if (auto* report = run.currentReport.getDynamicObject())
        facts.reportIsComparison = report->getProperty ("mode").toString() == "compare_runs";
    facts.recycledTestId = controls.recycledTestsBox.getSelectedId();
    facts.hasRecycledTests = ! saved.recycledTestFolders.empty();
    facts.compareReferenceId = controls.compareReferenceBox.getSelectedId();
    facts.compareCandidateId = controls.compareCandidateBox.getSelectedId();
    facts.compareFolderCount = (int) saved.compareFolders.size();
    return facts;
}

// Works all states out afresh from the current facts, so it can be called repeatedly and in any
// state. Nothing here watches for changes: code that changes the run state, the run folder, the
// report or a slot has to call it afterwards, or the buttons keep showing the old situation.
void MobileLab::updateControlStates()
{
    const auto states = lab::ui::controlStates (controlFacts());

    // The shared busy flag goes first and the single rules follow, so a control found in both
    // places would end with its own rule.
    for (auto* control : controls.busyControls)
        control->setEnabled (states.busyControls);

    controls.runButton.setEnabled (states.run);
    controls.stopButton.setEnabled (states.stop);
    controls.playLiveButton.setButtonText (states.playLiveText);

    // The controls have different types, so the table holds them as plain components. Controls
    // that act on the same thing share one flag: the signal box, the audition button and the
    // reveal button switch together.
    const std::pair<juce::Component*, bool> rules[] = {
        { &live.keyboard, states.keyboard },
        { &controls.allNotesOffButton, states.keyboard },
        { &controls.chooseSourceFileButton, states.chooseSourceFile },
        { &controls.tempoMapEditor, states.tempoMap },
        { &controls.tempoPresetBox, states.tempoMap },
        { &controls.tempoFromMidiButton, states.loadTempoFromMidi },
        { &controls.applySlotToAllButton, states.applySlotToAll },
        { &controls.resetSlotButton, states.resetSlot },
        { &controls.auditionSignalBox, states.audition },
        { &controls.auditionButton, states.audition },
        { &controls.revealButton, states.audition },
        { &controls.exportButton, states.exportEvidence },
        { &controls.replayButton, states.replayAndPrepare },
        { &controls.prepareButton, states.replayAndPrepare },
        { &controls.recycleButton, states.recycle },
        { &controls.recycledTestsBox, states.recycleBin },
        { &controls.emptyRecycleBinButton, states.recycleBin },
        { &controls.restoreButton, states.restore },
        { &controls.compareReferenceBox, states.compareBoxes },
        { &controls.compareCandidateBox, states.compareBoxes },
        { &controls.compareButton, states.compare },
    };
    for (const auto& [control, enabled] : rules)
        control->setEnabled (enabled);
}
