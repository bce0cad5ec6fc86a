/*
 * Answers which target and state each instance slot has, and changes slots when a target is chosen
 * or settings are copied. The functions keep no state: the slots and the screen's selection come
 * in as arguments. slotTarget is the base of the queries, since state checks, roster rows and text
 * lines resolve the target through it. Slot indexes count from 0, while the texts and combo box
 * ids count from 1.
 */
#include "engine/SlotRules.h"

namespace lab
{
namespace
{
const InstanceSlot& slotAt (const InstanceSlots& slots, int slot)
{
    return slots[(size_t) juce::jlimit (0, slotCount - 1, slot)];
}

// Gives a slot a new target; a slot that changes target forgets what belonged to the old one.
void retarget (InstanceSlot& slot, const juce::String& identifier)
{
    // Choosing the same target again keeps the slot's state and automation.
    if (slot.target == identifier)
        return;
    slot.target = identifier;
    slot.clearState();
    slot.automation.clear();
}

juce::String slotNumber (int slot) { return "Slot #" + juce::String (slot + 1); }
} // namespace

int instanceCountFromBoxId (int selectedId)
{
    return juce::jlimit (1, slotCount, selectedId);
}

int clampSlotIndex (int slot, int instanceCount)
{
    // The inner clamp keeps the count at 1 or more, so the upper bound never drops below 0: slot 5
    // of 3 gives 2, and a count of 0 gives 0.
    return juce::jlimit (0, juce::jlimit (1, slotCount, instanceCount) - 1, slot);
}

juce::String targetForBoxId (const juce::StringArray& targetBoxIds, int selectedId)
{
    return juce::isPositiveAndNotGreaterThan (selectedId, targetBoxIds.size()) ? targetBoxIds[selectedId - 1]
                                                                              : juce::String();
}

int boxIdForTarget (const juce::StringArray& targetBoxIds, const juce::String& identifier)
{
    // indexOf gives -1 for an unlisted identifier, which becomes 0, the id a JUCE combo box uses
    // for no selection.
    return targetBoxIds.indexOf (identifier) + 1;
}

juce::String slotTarget (const InstanceSlots& slots, const SlotSelection& selection, int slot)
{
    const auto n = juce::jlimit (0, slotCount - 1, slot);
    const auto& own = slots[(size_t) n];
    // Reads the box directly, so the answer is right even before syncActiveSlotTarget has stored
    // the choice. With slot 0 active and "builtin:gain" in the box, an uncustomised slot 3 reports
    // "builtin:gain" whatever its own target says.
    const bool follows = n == selection.activeSlot || (selection.activeSlot == 0 && ! own.customised);
    if (follows && selection.boxTarget.isNotEmpty())
        return selection.boxTarget;
    return own.target.isEmpty() ? juce::String (defaultTarget) : own.target;
}

bool syncActiveSlotTarget (InstanceSlots& slots, const SlotSelection& selection)
{
    const auto active = juce::jlimit (0, slotCount - 1, selection.activeSlot);
    if (selection.boxTarget.isEmpty() || slots[(size_t) active].target == selection.boxTarget)
        return false;

    // Assigned directly instead of through retarget, so an edited state survives; while its
    // stateTarget differs from the slot's target, the state queries ignore it.
    slots[(size_t) active].target = selection.boxTarget;
    if (active == 0)
        for (size_t i = 1; i < slots.size(); ++i)
            if (! slots[i].customised)
                slots[i].target = selection.boxTarget;
    return true;
}

void assignActiveSlotTarget (InstanceSlots& slots, int activeSlot, const juce::String& identifier)
{
    if (identifier.isEmpty())
        return;
    const auto active = (size_t) juce::jlimit (0, slotCount - 1, activeSlot);
    retarget (slots[active], identifier);
    if (active > 0)
    {
        // Set even when the target did not change: choosing one for this slot explicitly stops it
        // from following slot 0.
        slots[active].customised = true;
        return;
    }
    // Each follower is compared with its own old target, so one that already had this target keeps
    // its state.
    for (size_t i = 1; i < slots.size(); ++i)
        if (! slots[i].customised)
            retarget (slots[i], identifier);
}

void copySlotToAll (InstanceSlots& slots, int activeSlot, int instanceCount)
{
    const auto active = (size_t) juce::jlimit (0, slotCount - 1, activeSlot);
    const auto count = (size_t) juce::jlimit (1, slotCount, instanceCount);
    for (size_t i = 0; i < count; ++i)
    {
        if (i == active)
            continue;
        slots[i] = slots[active];
        // The assignment above copied the flag too, so it has to be cleared afterwards. The active
        // slot keeps its own flag.
        slots[i].customised = false;
    }
}

bool slotHasCustomState (const InstanceSlots& slots, const SlotSelection& selection, int slot)
{
    const auto target = slotTarget (slots, selection, slot);
    const auto& s = slotAt (slots, slot);
    // Both slot and target must match, as controls loaded for an earlier target say nothing about
    // the current one. A controlsSlot of -1 cannot match, because the clamped index is at least 0.
    if (selection.controlsSlot == juce::jlimit (0, slotCount - 1, slot) && selection.controlsTarget == target)
        return true;
    return s.rawStateFile.existsAsFile() || s.savedParameters.isObject()
           || (s.editedState.getSize() > 0 && s.stateTarget == target);
}

juce::String slotStateLabel (const InstanceSlots& slots, const SlotSelection& selection, int slot)
{
    const auto target = slotTarget (slots, selection, slot);
    const auto& s = slotAt (slots, slot);
    // The order of these tests sets precedence: loaded controls, then a raw file, then an edited
    // state, then saved parameters. A slot with both a raw file and an edited state shows the
    // file's name.
    if (selection.controlsSlot == juce::jlimit (0, slotCount - 1, slot) && selection.controlsTarget == target)
        return "edited";
    if (s.rawStateFile.existsAsFile())
        return s.rawStateFile.getFileName();
    if (s.editedState.getSize() > 0 && s.stateTarget == target)
        return "edited";
    if (s.savedParameters.isObject())
        return "saved parameters";
    return "factory";
}

std::vector<RosterRow> rosterRows (const InstanceSlots& slots, const SlotSelection& selection,
                                   const TargetRows& rows, const TargetDescriptions& descriptions)
{
    std::vector<RosterRow> roster;
    const auto count = juce::jlimit (1, slotCount, selection.instanceCount);
    for (int i = 0; i < count; ++i)
    {
        const auto& s = slots[(size_t) i];
        // The target comes from slotTarget rather than from the slot's field, so followers show
        // the box's current choice.
        roster.push_back ({ targetDisplayName (rows, descriptions, slotTarget (slots, selection, i)),
                            slotStateLabel (slots, selection, i), s.midiChannel, s.gain });
    }
    return roster;
}

juce::String slotEditingLine (const InstanceSlots& slots, const SlotSelection& selection,
                              const TargetRows& rows, const TargetDescriptions& descriptions)
{
    const auto active = selection.activeSlot;
    return "Editing " + slotNumber (active) + " of " + juce::String (juce::jlimit (1, slotCount, selection.instanceCount))
           + ": " + targetDisplayName (rows, descriptions, slotTarget (slots, selection, active))
           + " / state: " + slotStateLabel (slots, selection, active);
}

juce::String importedSourceName (const juce::File& sourceFile)
{
    return sourceFile != juce::File() && sourceFile.exists() ? sourceFile.getFileName() : juce::String ("default");
}

juce::String slotStatusLine (const InstanceSlots& slots, const SlotSelection& selection, const juce::String& source)
{
    return slotNumber (selection.activeSlot) + " state: " + slotStateLabel (slots, selection, selection.activeSlot)
           + " / source: " + source;
}

int midiChannelBoxId (int channel)
{
    // Out-of-range channels still give a valid id: -1 becomes 1 (any) and 20 becomes 17 (channel
    // 16).
    if (channel < 0)
        return 1;
    return channel <= 16 ? channel + 1 : 17;
}

int midiChannelFromBoxId (int selectedId)
{
    // With nothing selected the id is 0, and the resulting -1 is clamped to 0, meaning any
    // channel.
    return juce::jlimit (0, 16, selectedId - 1);
}

double clampSlotGain (double gain)
{
    return juce::jlimit (0.0, 4.0, gain);
}

juce::String copiedSlotStatus (int activeSlot, int instanceCount)
{
    return "Copied " + slotNumber (activeSlot) + " settings to all " + juce::String (instanceCount) + " instances";
}

// Only words the message; the slot itself is not touched here.
juce::String resetSlotStatus (int activeSlot)
{
    return "Reset " + slotNumber (activeSlot) + " state to factory default";
}

juce::String chosenTargetStatus (int activeSlot, const juce::String& targetName)
{
    return "Ready / " + slotNumber (activeSlot) + " target: " + targetName;
}
} // namespace lab
