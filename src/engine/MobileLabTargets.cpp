// The main screen's targets and slots: discovery into the target lists, the target box and match
// list for the search text, the instance roster and the slot lines. Message thread only.
#include "ui/MobileLab.h"

#include "engine/PluginDiscovery.h"
#include "engine/TargetSearch.h"
#include "ui/ControlCatalogue.h"

lab::SlotSelection MobileLab::slotSelection() const
{
    lab::SlotSelection selection;
    selection.activeSlot = activeSlot;
    selection.instanceCount = instanceCount();
    // The box yields only an item id, so targetBoxIds must still be the list that the box was
    // filled from.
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

juce::String MobileLab::targetDisplayName (const juce::String& identifier) const
{
    return lab::targetDisplayName (targetRows, targetDescriptions, identifier);
}

void MobileLab::syncActiveSlotTarget()
{
    lab::syncActiveSlotTarget (slots, slotSelection());
}

void MobileLab::refreshPlugins()
{
    // While busy, the lists, the slots and the status line all stay as they are.
    if (isBusy())
        return;
    // Has to come first: refreshTargetMatches below rebuilds the box and targetBoxIds, from which
    // slotSelection reads the chosen target.
    syncActiveSlotTarget();
    const auto status = lab::discoverTargets (pluginFormatManager, addedPluginFiles, targetRows, targetDescriptions);
    refreshTargetMatches();
    refreshInstanceRoster();
    setStatus (status);
}

void MobileLab::refreshTargetMatches()
{
    auto matches = lab::matchTargets (targetRows, targetDescriptions, searchEditor.getText(),
                                      slots[(size_t) activeSlot].target);
    targetBoxIds = matches.identifiers;
    // Refilling is silent throughout, so it is not taken for a choice by the user.
    targetBox.clear (juce::dontSendNotification);
    // Ids start at 1 because a combo box uses 0 for no selection; the match at index 0 gets id 1.
    for (int i = 0; i < (int) matches.items.size(); ++i)
        targetBox.addItem (matches.items[(size_t) i].name, i + 1);
    // If this id belongs to no item, the box shows hiddenText instead.
    targetBox.setSelectedId (matches.keptBoxId, juce::dontSendNotification);
    targetBox.setTextWhenNothingSelected (matches.hiddenText);
    // Moves the items away, so it must follow the loop that reads their names.
    targetMatchList.setRows (std::move (matches.items), matches.keptTarget);
    matchSummaryLabel.setText (matches.summary, juce::dontSendNotification);
}

void MobileLab::refreshInstanceRoster()
{
    const auto count = instanceCount();
    // Clamped before slotSelection copies it, so that the roster and the editing line use a slot
    // that fits the current count.
    activeSlot = lab::clampSlotIndex (activeSlot, count);
    const auto selection = slotSelection();
    instanceRoster.setRows (lab::rosterRows (slots, selection, targetRows, targetDescriptions), activeSlot);
    slotEditingLabel.setText (lab::slotEditingLine (slots, selection, targetRows, targetDescriptions),
                              juce::dontSendNotification);
}

void MobileLab::updateSlotStatus()
{
    // Every source other than the imported MIDI one passes the audio file.
    const auto source = sourceBox.getSelectedId() == lab::ui::importedMidiSourceId ? importedMidiFile : importedAudioFile;
    slotStatusLabel.setText (lab::slotStatusLine (slots, slotSelection(), source), juce::dontSendNotification);
}
