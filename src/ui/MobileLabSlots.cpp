// The main screen's slots: the slot selection, the instance roster and the slot lines, selecting a
// slot, copying and resetting its settings, the states of the warm set kept after a run, and the
// handlers of the target and slot controls. Message thread only.
#include "ui/MobileLab.h"

#include "ui/ControlCatalogue.h"
#include "widgets/SliderSetup.h"

#include <algorithm>

namespace
{
void showRoster (InstanceRoster& roster, juce::Label& editingLine, const lab::InstanceSlots& slots,
                 const lab::SlotSelection& selection, const lab::TargetRows& rows,
                 const lab::TargetDescriptions& descriptions)
{
    roster.setRows (lab::rosterRows (slots, selection, rows, descriptions), selection.activeSlot);
    editingLine.setText (lab::slotEditingLine (slots, selection, rows, descriptions), juce::dontSendNotification);
}
} // namespace

lab::SlotSelection MobileLab::slotSelection() const
{
    lab::SlotSelection selection;
    selection.activeSlot = hosting.activeSlot;
    selection.instanceCount = instanceCount();
    selection.boxTarget = lab::targetForBoxId (hosting.targetBoxIds, controls.targetBox.getSelectedId());
    // The controls slot starts at 0 while no controls instance exists.
    selection.controlsSlot = hosting.controlsInstance != nullptr ? hosting.controlsInstanceSlot : -1;
    selection.controlsTarget = hosting.controlsInstance != nullptr ? hosting.controlsInstanceTarget : juce::String();
    return selection;
}

int MobileLab::instanceCount() const
{
    return lab::instanceCountFromBoxId (controls.instanceCountBox.getSelectedId());
}

void MobileLab::syncActiveSlotTarget()
{
    lab::syncActiveSlotTarget (hosting.slots, slotSelection());
}

void MobileLab::refreshInstanceRoster()
{
    hosting.activeSlot = lab::clampSlotIndex (hosting.activeSlot, instanceCount());
    showRoster (controls.instanceRoster, controls.slotEditingLabel, hosting.slots, slotSelection(), hosting.targetRows,
                hosting.targetDescriptions);
    updateControlStates();
}

void MobileLab::updateSlotStatus()
{
    // The slot status line is written with the roster and the editing line from one selection, so
    // that it never reads another state than the list or another source than the source box.
    const auto selection = slotSelection();
    showRoster (controls.instanceRoster, controls.slotEditingLabel, hosting.slots, selection, hosting.targetRows,
                hosting.targetDescriptions);
    const auto source = lab::ui::slotSourceText (controls.sourceBox.getSelectedId(), controls.sourceBox.getText(),
                                                 hosting.importedAudioFile,
                                                 hosting.importedMidiFile);
    controls.slotStatusLabel.setText (lab::slotStatusLine (hosting.slots, selection, source),
                                      juce::dontSendNotification);
}

juce::String MobileLab::slotTarget (int slot) const
{
    return lab::slotTarget (hosting.slots, slotSelection(), slot);
}

bool MobileLab::slotHasCustomState (int slot) const
{
    return lab::slotHasCustomState (hosting.slots, slotSelection(), slot);
}

void MobileLab::selectSlot (int slot)
{
    slot = lab::clampSlotIndex (slot, instanceCount());
    syncActiveSlotTarget();
    if (slot != hosting.activeSlot)
    {
        stopLivePlugin();
        if (hosting.controlsInstance != nullptr && hosting.controlsInstanceSlot != slot)
        {
            try
            {
                captureControlsState();
            }
            catch (const std::exception&)
            {
            }
            dropControlsInstance();
        }
        hosting.activeSlot = slot;
    }
    const auto& active = hosting.slots[(size_t) hosting.activeSlot];
    controls.slotMidiChannelBox.setSelectedId (lab::midiChannelBoxId (active.midiChannel), juce::dontSendNotification);
    setSliderValueAndRange (controls.slotGainSlider, lab::clampSlotGain (active.gain), 0.0, 4.0, 0.05);
    refreshTargetMatches();
    updateSlotStatus();
    refreshInstanceRoster();
}

void MobileLab::captureControlsState()
{
    if (hosting.controlsInstance == nullptr)
        return;
    auto& slot = hosting.slots[(size_t) hosting.controlsInstanceSlot];
    slot.captureState (*hosting.controlsInstance);
    slot.stateTarget = hosting.controlsInstanceTarget;
}

void MobileLab::applySlotToAll()
{
    if (isBusy())
        return;
    syncActiveSlotTarget();
    try
    {
        if (hosting.controlsInstance != nullptr && hosting.controlsInstanceSlot == hosting.activeSlot)
            captureControlsState();
    }
    catch (const std::exception& e)
    {
        setStatus (e.what());
        return;
    }
    const auto count = instanceCount();
    lab::copySlotToAll (hosting.slots, hosting.activeSlot, count);
    refreshInstanceRoster();
    setStatus (lab::copiedSlotStatus (hosting.activeSlot, count));
}

void MobileLab::resetSlotState()
{
    if (isBusy())
        return;
    stopLivePlugin();
    if (hosting.controlsInstance != nullptr && hosting.controlsInstanceSlot == hosting.activeSlot)
        dropControlsInstance();
    hosting.slots[(size_t) hosting.activeSlot].clearState();
    updateSlotStatus();
    refreshInstanceRoster();
    setStatus (lab::resetSlotStatus (hosting.activeSlot));
}

void MobileLab::releaseRetainedInstances()
{
    // The targets and ids go with their instances, also when a release throws.
    run.retainedInstances.targets.clear();
    run.retainedInstances.instanceIds.clear();
    lab::releaseAndDeleteProcessors (run.retainedInstances.processors);
}

void MobileLab::captureRetainedStates()
{
    const auto count = std::min ({ (int) run.retainedInstances.processors.size(), run.retainedInstances.targets.size(),
                                   lab::slotCount });
    for (int i = 0; i < count; ++i)
    {
        if (auto* processor = run.retainedInstances.processors[(size_t) i].get())
        {
            auto& slot = hosting.slots[(size_t) i];
            slot.captureState (*processor);
            slot.stateTarget = run.retainedInstances.targets[i];
        }
    }
}

void MobileLab::installSlotHandlers()
{
    controls.searchEditor.onTextChange = [this] { refreshTargetMatches(); };
    controls.searchEditor.onReturnKey = [this] { selectFirstTarget(); };
    controls.clearSearchButton.onClick = [this]
    {
        controls.searchEditor.setText ({}, false);
        refreshTargetMatches();
    };
    // A state or source file that went from disk since the last look changes the roster's state
    // label: the slot line is written again with it (the fresh screen keeps its first line until
    // the source box's first notification, so refreshPlugins itself leaves the line alone).
    controls.refreshPluginsButton.onClick = [this]
    {
        refreshPlugins();
        updateSlotStatus();
    };
    controls.addPluginButton.onClick = [this] { choosePluginFile(); };
    // A late notification while a test runs changes no slot.
    controls.targetBox.onChange = [this]
    {
        if (isBusy())
            return;
        const auto identifier = lab::targetForBoxId (hosting.targetBoxIds, controls.targetBox.getSelectedId());
        if (identifier.isNotEmpty())
            setActiveSlotTarget (identifier);
    };
    controls.targetMatchList.onTargetClicked = [this] (const juce::String& identifier)
    {
        if (! isBusy() && identifier.isNotEmpty())
            selectTargetById (identifier, true);
    };
    controls.instanceRoster.onSlotClicked = [this] (int slot)
    {
        if (! isBusy())
            selectSlot (slot);
    };
    controls.instanceCountBox.onChange = [this]
    {
        // While a test runs the roster only shows the new count; no slot's target is stored.
        if (hosting.activeSlot < instanceCount() || isBusy())
            refreshInstanceRoster();
        else
            selectSlot (instanceCount() - 1);
        relayout();
    };
    controls.slotMidiChannelBox.onChange = [this]
    {
        if (isBusy())
            return;
        hosting.slots[(size_t) hosting.activeSlot].midiChannel =
            lab::midiChannelFromBoxId (controls.slotMidiChannelBox.getSelectedId());
        refreshInstanceRoster();
    };
    controls.slotGainSlider.onValueChange = [this]
    {
        if (isBusy())
            return;
        hosting.slots[(size_t) hosting.activeSlot].gain = lab::clampSlotGain (controls.slotGainSlider.getValue());
        refreshInstanceRoster();
    };
    controls.applySlotToAllButton.onClick = [this] { applySlotToAll(); };
    controls.resetSlotButton.onClick = [this] { resetSlotState(); };
}
