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
    selection.activeSlot = activeSlot;
    selection.instanceCount = instanceCount();
    selection.boxTarget = lab::targetForBoxId (targetBoxIds, targetBox.getSelectedId());
    // The controls slot starts at 0 while no controls instance exists.
    selection.controlsSlot = controlsInstance != nullptr ? controlsInstanceSlot : -1;
    selection.controlsTarget = controlsInstance != nullptr ? controlsInstanceTarget : juce::String();
    return selection;
}

int MobileLab::instanceCount() const
{
    return lab::instanceCountFromBoxId (instanceCountBox.getSelectedId());
}

void MobileLab::syncActiveSlotTarget()
{
    lab::syncActiveSlotTarget (slots, slotSelection());
}

void MobileLab::refreshInstanceRoster()
{
    activeSlot = lab::clampSlotIndex (activeSlot, instanceCount());
    showRoster (instanceRoster, slotEditingLabel, slots, slotSelection(), targetRows, targetDescriptions);
    updateControlStates();
}

void MobileLab::updateSlotStatus()
{
    // The slot status line is written with the roster and the editing line from one selection, so
    // that it never reads another state than the list or another source than the source box.
    const auto selection = slotSelection();
    showRoster (instanceRoster, slotEditingLabel, slots, selection, targetRows, targetDescriptions);
    const auto source = lab::ui::slotSourceText (sourceBox.getSelectedId(), sourceBox.getText(), importedAudioFile,
                                                 importedMidiFile);
    slotStatusLabel.setText (lab::slotStatusLine (slots, selection, source), juce::dontSendNotification);
}

juce::String MobileLab::slotTarget (int slot) const
{
    return lab::slotTarget (slots, slotSelection(), slot);
}

bool MobileLab::slotHasCustomState (int slot) const
{
    return lab::slotHasCustomState (slots, slotSelection(), slot);
}

void MobileLab::selectSlot (int slot)
{
    slot = lab::clampSlotIndex (slot, instanceCount());
    syncActiveSlotTarget();
    if (slot != activeSlot)
    {
        stopLivePlugin();
        if (controlsInstance != nullptr && controlsInstanceSlot != slot)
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
        activeSlot = slot;
    }
    const auto& active = slots[(size_t) activeSlot];
    slotMidiChannelBox.setSelectedId (lab::midiChannelBoxId (active.midiChannel), juce::dontSendNotification);
    setSliderValueAndRange (slotGainSlider, lab::clampSlotGain (active.gain), 0.0, 4.0, 0.05);
    refreshTargetMatches();
    updateSlotStatus();
    refreshInstanceRoster();
}

void MobileLab::captureControlsState()
{
    if (controlsInstance == nullptr)
        return;
    auto& slot = slots[(size_t) controlsInstanceSlot];
    slot.captureState (*controlsInstance);
    slot.stateTarget = controlsInstanceTarget;
}

void MobileLab::applySlotToAll()
{
    if (isBusy())
        return;
    syncActiveSlotTarget();
    try
    {
        if (controlsInstance != nullptr && controlsInstanceSlot == activeSlot)
            captureControlsState();
    }
    catch (const std::exception& e)
    {
        setStatus (e.what());
        return;
    }
    const auto count = instanceCount();
    lab::copySlotToAll (slots, activeSlot, count);
    refreshInstanceRoster();
    setStatus (lab::copiedSlotStatus (activeSlot, count));
}

void MobileLab::resetSlotState()
{
    if (isBusy())
        return;
    stopLivePlugin();
    if (controlsInstance != nullptr && controlsInstanceSlot == activeSlot)
        dropControlsInstance();
    slots[(size_t) activeSlot].clearState();
    updateSlotStatus();
    refreshInstanceRoster();
    setStatus (lab::resetSlotStatus (activeSlot));
}

void MobileLab::releaseRetainedInstances()
{
    // The targets and ids go with their instances, also when a release throws.
    retainedInstances.targets.clear();
    retainedInstances.instanceIds.clear();
    lab::releaseAndDeleteProcessors (retainedInstances.processors);
}

void MobileLab::captureRetainedStates()
{
    const auto count = std::min ({ (int) retainedInstances.processors.size(), retainedInstances.targets.size(),
                                   lab::slotCount });
    for (int i = 0; i < count; ++i)
    {
        if (auto* processor = retainedInstances.processors[(size_t) i].get())
        {
            auto& slot = slots[(size_t) i];
            slot.captureState (*processor);
            slot.stateTarget = retainedInstances.targets[i];
        }
    }
}

void MobileLab::installSlotHandlers()
{
    searchEditor.onTextChange = [this] { refreshTargetMatches(); };
    searchEditor.onReturnKey = [this] { selectFirstTarget(); };
    clearSearchButton.onClick = [this]
    {
        searchEditor.setText ({}, false);
        refreshTargetMatches();
    };
    // A state or source file that went from disk since the last look changes the roster's state
    // label: the slot line is written again with it (the fresh screen keeps its first line until
    // the source box's first notification, so refreshPlugins itself leaves the line alone).
    refreshPluginsButton.onClick = [this]
    {
        refreshPlugins();
        updateSlotStatus();
    };
    addPluginButton.onClick = [this] { choosePluginFile(); };
    // A late notification while a test runs changes no slot.
    targetBox.onChange = [this]
    {
        if (isBusy())
            return;
        const auto identifier = lab::targetForBoxId (targetBoxIds, targetBox.getSelectedId());
        if (identifier.isNotEmpty())
            setActiveSlotTarget (identifier);
    };
    targetMatchList.onTargetClicked = [this] (const juce::String& identifier)
    {
        if (! isBusy() && identifier.isNotEmpty())
            selectTargetById (identifier, true);
    };
    instanceRoster.onSlotClicked = [this] (int slot)
    {
        if (! isBusy())
            selectSlot (slot);
    };
    instanceCountBox.onChange = [this]
    {
        // While a test runs the roster only shows the new count; no slot's target is stored.
        if (activeSlot < instanceCount() || isBusy())
            refreshInstanceRoster();
        else
            selectSlot (instanceCount() - 1);
        relayout();
    };
    slotMidiChannelBox.onChange = [this]
    {
        if (isBusy())
            return;
        slots[(size_t) activeSlot].midiChannel = lab::midiChannelFromBoxId (slotMidiChannelBox.getSelectedId());
        refreshInstanceRoster();
    };
    slotGainSlider.onValueChange = [this]
    {
        if (isBusy())
            return;
        slots[(size_t) activeSlot].gain = lab::clampSlotGain (slotGainSlider.getValue());
        refreshInstanceRoster();
    };
    applySlotToAllButton.onClick = [this] { applySlotToAll(); };
    resetSlotButton.onClick = [this] { resetSlotState(); };
}
