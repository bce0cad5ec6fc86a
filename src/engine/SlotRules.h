#pragma once

#include "engine/InstanceSlot.h"
#include "engine/TargetList.h"

#include <juce_core/juce_core.h>

#include <vector>

// One row of the instance roster: what one slot will host in a test.
struct RosterRow
{
    juce::String name;
    juce::String stateLabel;
    int midiChannel = 0;  // 0 = any
    double gain = 1.0;
};

// The rules of the 16 instance slots as functions over plain values: which target a slot hosts
// (slots 2-16 follow slot 1 until customised), which state it carries, copying and resetting, the
// roster rows and the texts of the slot lines. The main screen applies their answers to its
// widgets on the message thread.
namespace lab
{
// What the slot rules read of the screen besides the slots themselves.
struct SlotSelection
{
    int activeSlot = 0;           // the slot being edited, 0-15
    int instanceCount = 1;        // 1-16
    juce::String boxTarget;       // identifier behind the target box's selection; empty when none is valid
    int controlsSlot = -1;        // slot of the loaded controls instance; -1 when there is none
    juce::String controlsTarget;  // the controls instance's target
};

inline constexpr const char* defaultTarget = "builtin:synth";

// The instance count of the count box's item id (1-16; 1 when nothing is selected).
int instanceCountFromBoxId (int selectedId);

// A slot index clamped to 0 .. instanceCount - 1.
int clampSlotIndex (int slot, int instanceCount);

// The identifier behind a target box item id (index + 1), empty for any other id.
juce::String targetForBoxId (const juce::StringArray& targetBoxIds, int selectedId);

// The target box item id of an identifier (index + 1), 0 when it is not listed.
int boxIdForTarget (const juce::StringArray& targetBoxIds, const juce::String& identifier);

// The target slot n hosts: the box's target for the active slot, and for a slot that is not
// customised while slot 1 is active, when the box has a valid selection; otherwise the slot's own
// target ("builtin:synth" when empty).
juce::String slotTarget (const InstanceSlots& slots, const SlotSelection& selection, int slot);

// Stores the box's target in the active slot (and, when slot 1 is active, in every slot that is
// not customised) when it differs from the active slot's target; clears no state. Returns whether
// anything changed.
bool syncActiveSlotTarget (InstanceSlots& slots, const SlotSelection& selection);

// Gives the active slot a target: a slot whose target changes forgets its state and automation;
// slots 2-16 become customised; slot 1 carries the target to every slot that is not customised.
// An empty identifier changes nothing.
void assignActiveSlotTarget (InstanceSlots& slots, int activeSlot, const juce::String& identifier);

// Copies every field of the active slot to every other slot below the instance count; all of
// them then follow (none is customised).
void copySlotToAll (InstanceSlots& slots, int activeSlot, int instanceCount);

// True when the slot holds the loaded controls instance for its target, an existing raw state
// file, saved parameters, or an edited state of its current target.
bool slotHasCustomState (const InstanceSlots& slots, const SlotSelection& selection, int slot);

// "edited", the raw state file's name, "saved parameters" or "factory".
juce::String slotStateLabel (const InstanceSlots& slots, const SlotSelection& selection, int slot);

// One roster row per slot below the instance count.
std::vector<RosterRow> rosterRows (const InstanceSlots& slots, const SlotSelection& selection,
                                   const TargetRows& rows, const TargetDescriptions& descriptions);

// "Editing Slot #<n> of <count>: <name> / state: <label>".
juce::String slotEditingLine (const InstanceSlots& slots, const SlotSelection& selection,
                              const TargetRows& rows, const TargetDescriptions& descriptions);

// "Slot #<n> state: <label> / source: <source>"; the source is what the source box shows
// (importedSourceName for an imported file).
juce::String slotStatusLine (const InstanceSlots& slots, const SlotSelection& selection, const juce::String& source);

// The file name of an imported source, or "default" when there is no such file.
juce::String importedSourceName (const juce::File& sourceFile);

// The MIDI channel box's item id of a channel (1 = any, 2-17 = channel 1-16) and back (0-16).
int midiChannelBoxId (int channel);
int midiChannelFromBoxId (int selectedId);

// A mix gain clamped to 0-4.
double clampSlotGain (double gain);

// Status lines of the slot actions.
juce::String copiedSlotStatus (int activeSlot, int instanceCount);
juce::String resetSlotStatus (int activeSlot);
// After the active slot got another target: "Ready / Slot #2 target: Diagnostic Gain". It replaces
// whatever the status line said about the slot's earlier target (a failure to load it, say).
juce::String chosenTargetStatus (int activeSlot, const juce::String& targetName);
} // namespace lab
