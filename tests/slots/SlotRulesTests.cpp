// The slot rules: follow rule, target assignment, copy to all, state labels and slot lines.
#include "engine/SlotRules.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using lab::InstanceSlots;
using lab::SlotSelection;

namespace
{
// Asks slotTarget for each index from 0 to count - 1, so that a case can compare the targets of
// all shown slots in one expectation.
juce::StringArray targetsOf (const InstanceSlots& slots, const SlotSelection& selection, int count)
{
    juce::StringArray targets;
    for (int i = 0; i < count; ++i)
        targets.add (lab::slotTarget (slots, selection, i));
    return targets;
}

// A text that fails to parse gives a void var and raises no error, so a typo in a literal would
// look like a slot without saved parameters.
juce::var parameters (const char* json) { return juce::JSON::parse (json); }

// A slot carrying every kind of state for its target.
lab::InstanceSlot stateful (const juce::String& target)
{
    // The target and stateTarget are set to the same value, so the edited state counts for the
    // slot until its target changes. The customised flag keeps its default of false; tests that
    // need a slot to stand apart set it afterwards.
    lab::InstanceSlot slot;
    slot.target = target;
    slot.stateTarget = target;
    // Exactly five bytes: the tests below tell kept state from cleared state by a size of 5 or 0.
    slot.editedState.append ("state", 5);
    slot.savedParameters = parameters (R"({"gain":0.5})");
    slot.automation.add (parameters (R"({"id":"gain","time":0.5,"value":1})"));
    slot.midiChannel = 3;
    slot.gain = 0.5;
    return slot;
}

// Slots 2 to 4 hold their own target, a customised target and an empty one. The cases then change
// only the selection, because slotTarget reads the slots without writing to them.
TEST (SlotRules, followRule)
{
    InstanceSlots slots;
    slots[1].target = "/p/b.vst3";
    slots[2].target = "/p/c.vst3";
    slots[2].customised = true;
    slots[3].target = "";

    // The active index counts from 0 while slot names count from 1, so active 0 means slot 1. The
    // box text is the target chosen in the box, and an empty text means no choice.
    struct Case
    {
        int active;
        const char* box;
        juce::StringArray expected;
    };
    const Case cases[] = {
        // Slot 1 active: every slot that is not customised shows the box's choice.
        { 0, "builtin:gain", { "builtin:gain", "builtin:gain", "/p/c.vst3", "builtin:gain" } },
        // Another slot active: only that slot shows the box's choice.
        { 1, "builtin:gain", { "builtin:synth", "builtin:gain", "/p/c.vst3", "builtin:synth" } },
        { 2, "builtin:gain", { "builtin:synth", "/p/b.vst3", "builtin:gain", "builtin:synth" } },
        // No valid box selection: each slot's own target ("builtin:synth" when empty).
        { 0, "", { "builtin:synth", "/p/b.vst3", "/p/c.vst3", "builtin:synth" } },
    };
    // The selection is built from the active index, the instance count and the box's target, in
    // that order.
    for (const auto& c : cases)
        EXPECT_EQ (targetsOf (slots, { c.active, 4, c.box }, 4), c.expected) << c.active << " " << c.box;
    // Slot 2 is active here, so the last slot does not take the box's choice and gives its own
    // fallback target. The limit is the slot array and not the count of 4.
    EXPECT_EQ (lab::slotTarget (slots, { 1, 4, "builtin:gain" }, 99), "builtin:synth");  // clamped to slot 16
}

// The result of syncActiveSlotTarget says whether a stored target changed. It follows the same
// rule as slotTarget but writes the choice into the slots, and it leaves their state and
// customised flags alone.
TEST (SlotRules, syncStoresTheBoxChoiceWithoutClearingState)
{
    InstanceSlots slots;
    // The state is bound to "builtin:synth", so it goes stale as soon as the sync below moves the
    // slot to "builtin:gain".
    slots[0] = stateful ("builtin:synth");
    slots[2].customised = true;
    slots[2].target = "/p/c.vst3";

    EXPECT_TRUE (lab::syncActiveSlotTarget (slots, { 0, 4, "builtin:gain" }));
    EXPECT_EQ (slots[0].target, "builtin:gain");
    EXPECT_EQ (slots[1].target, "builtin:gain");
    EXPECT_EQ (slots[15].target, "builtin:gain");
    EXPECT_EQ (slots[2].target, "/p/c.vst3");
    EXPECT_EQ (slots[0].editedState.getSize(), (size_t) 5);  // kept, but no longer counts
    // The edited state still names "builtin:synth" as its target, so the label passes over it and
    // reaches the saved parameters, which are not tied to a target in this way.
    EXPECT_EQ (lab::slotStateLabel (slots, { 0, 4, "builtin:gain" }, 0), "saved parameters");

    // Repeating the same choice finds it already stored, and an empty choice stores nothing, so
    // both report no change.
    EXPECT_FALSE (lab::syncActiveSlotTarget (slots, { 0, 4, "builtin:gain" }));
    EXPECT_FALSE (lab::syncActiveSlotTarget (slots, { 0, 4, "" }));
    // With slot 2 active only that slot is written, and slot 4 keeps "builtin:gain". Unlike
    // assignActiveSlotTarget, the sync does not mark the slot as customised.
    EXPECT_TRUE (lab::syncActiveSlotTarget (slots, { 1, 4, "builtin:click" }));
    EXPECT_EQ (slots[1].target, "builtin:click");
    EXPECT_EQ (slots[3].target, "builtin:gain");
    EXPECT_FALSE (slots[1].customised);
}

TEST (SlotRules, assigningATarget)
{
    // Slot 1: every slot that is not customised follows, losing the state of its old target.
    InstanceSlots slots;
    // Every slot starts with full state, so a slot that loses it must have been cleared by the
    // assignment.
    for (auto& slot : slots)
        slot = stateful ("builtin:synth");
    slots[2].customised = true;
    lab::assignActiveSlotTarget (slots, 0, "builtin:gain");
    EXPECT_EQ (slots[0].target, "builtin:gain");
    EXPECT_EQ (slots[1].target, "builtin:gain");
    EXPECT_EQ (slots[2].target, "builtin:synth");
    // The active slot, the first follower and the very last slot: followers change over the whole
    // array, since the call takes no instance count.
    for (const auto index : { 0, 1, 15 })
    {
        const auto& slot = slots[(size_t) index];
        EXPECT_EQ (slot.editedState.getSize(), (size_t) 0);
        EXPECT_TRUE (slot.stateTarget.isEmpty());
        EXPECT_TRUE (slot.savedParameters.isVoid());
        EXPECT_TRUE (slot.automation.isEmpty());
        EXPECT_EQ (slot.midiChannel, 3);  // channel and gain stay
        EXPECT_EQ (slot.gain, 0.5);
    }
    // The customised slot was passed over completely, so its state survives along with its target.
    EXPECT_EQ (slots[2].editedState.getSize(), (size_t) 5);

    // Another slot: only it changes, and it no longer follows slot 1.
    lab::assignActiveSlotTarget (slots, 3, "/p/d.vst3");
    EXPECT_TRUE (slots[3].customised);
    EXPECT_EQ (slots[3].target, "/p/d.vst3");
    EXPECT_EQ (slots[4].target, "builtin:gain");
    // Slot 4 was marked customised by the assignment to it, so a new choice for slot 1 now skips
    // it, while slot 5 still follows.
    lab::assignActiveSlotTarget (slots, 0, "builtin:click");
    EXPECT_EQ (slots[3].target, "/p/d.vst3");
    EXPECT_EQ (slots[4].target, "builtin:click");

    // The same target again keeps the state; an empty one changes nothing.
    slots[5] = stateful ("builtin:dropout");
    // The slot was just replaced by one that is not customised. Choosing its present target keeps
    // the five bytes but still sets the flag, so the slot stops following slot 1.
    lab::assignActiveSlotTarget (slots, 5, "builtin:dropout");
    EXPECT_EQ (slots[5].editedState.getSize(), (size_t) 5);
    EXPECT_TRUE (slots[5].customised);
    lab::assignActiveSlotTarget (slots, 5, "");
    EXPECT_EQ (slots[5].target, "builtin:dropout");
}

TEST (SlotRules, copyToAllAndReset)
{
    InstanceSlots slots;
    slots[2] = stateful ("/p/c.vst3");
    slots[2].customised = true;
    // Index 5 lies beyond the four instances of the copy, so it shows that copySlotToAll stops at
    // the count.
    slots[5].target = "/p/untouched.vst3";
    lab::copySlotToAll (slots, 2, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (slots[(size_t) i].target, "/p/c.vst3");
        EXPECT_EQ (slots[(size_t) i].customised, i == 2);  // the copies follow; the active slot stays as it was
        EXPECT_EQ (slots[(size_t) i].midiChannel, 3);
        EXPECT_EQ (slots[(size_t) i].editedState, slots[2].editedState);
        EXPECT_EQ (slots[(size_t) i].automation.size(), 1);
    }
    EXPECT_EQ (slots[5].target, "/p/untouched.vst3");
    // Status texts number slots from 1, so index 2 reads as "#3".
    EXPECT_EQ (lab::copiedSlotStatus (2, 4), "Copied Slot #3 settings to all 4 instances");

    // Clearing works on a copy made above and is narrower than assigning a new target, which also
    // empties the automation.
    slots[1].clearState();
    EXPECT_EQ (slots[1].editedState.getSize(), (size_t) 0);
    EXPECT_TRUE (slots[1].savedParameters.isVoid());
    EXPECT_EQ (slots[1].automation.size(), 1);  // reset keeps automation, channel and gain
    EXPECT_EQ (slots[1].midiChannel, 3);
    EXPECT_EQ (slots[1].gain, 0.5);
    EXPECT_EQ (lab::resetSlotStatus (1), "Reset Slot #2 state to factory default");
}

TEST (SlotRules, stateLabelsAndCustomState)
{
    // The label depends on the file being on disk, so the test creates a real one and deletes it
    // later.
    const auto rawFile = lab::test::makeTempFolder ("imports").getChildFile ("state-1.bin");
    ASSERT_TRUE (rawFile.replaceWithText ("raw"));

    InstanceSlots slots;
    // This slot has both a raw file and a matching edited state. The expected label "state-1.bin"
    // shows that the file comes first.
    slots[1].rawStateFile = rawFile;
    slots[1].editedState.append ("e", 1);
    slots[1].stateTarget = "builtin:synth";
    slots[2].editedState.append ("e", 1);
    slots[2].stateTarget = "builtin:synth";
    // No stateTarget is set here, yet the saved parameters count.
    slots[3].savedParameters = parameters (R"({"0":0.25})");
    slots[4].editedState.append ("e", 1);
    slots[4].stateTarget = "builtin:gain";  // belongs to another target

    // The empty box text makes each slot use its own target, which here resolves to
    // "builtin:synth" for all six. That decides whose edited state counts: slot 3 matches, slot 5
    // does not.
    const SlotSelection selection { 1, 6, "" };
    const juce::StringArray labels { "factory", "state-1.bin", "edited", "saved parameters", "factory", "factory" };
    const bool custom[] = { false, true, true, true, false, false };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (lab::slotStateLabel (slots, selection, i), labels[i]) << i;
        EXPECT_EQ (lab::slotHasCustomState (slots, selection, i), custom[i]) << i;
    }

    // The loaded controls instance counts while its target is the slot's.
    const SlotSelection withControls { 1, 6, "", 5, "builtin:synth" };
    EXPECT_EQ (lab::slotStateLabel (slots, withControls, 5), "edited");
    EXPECT_TRUE (lab::slotHasCustomState (slots, withControls, 5));
    EXPECT_FALSE (lab::slotHasCustomState (slots, { 1, 6, "", 5, "builtin:gain" }, 5));

    // A deleted raw state file falls back to the edited state, then to "factory".
    ASSERT_TRUE (rawFile.deleteFile());
    EXPECT_EQ (lab::slotStateLabel (slots, selection, 1), "edited");
    // The deleted file is also no longer a source, so importedSourceName gives "default" for it
    // just as it does for an empty file object.
    EXPECT_EQ (lab::slotStatusLine (slots, selection, lab::importedSourceName (rawFile)),
               "Slot #2 state: edited / source: default");
    const auto midi = rawFile.getSiblingFile ("take.mid");
    ASSERT_TRUE (midi.replaceWithText ("MThd"));
    EXPECT_EQ (lab::slotStatusLine (slots, { 3, 6, "" }, lab::importedSourceName (midi)),
               "Slot #4 state: saved parameters / source: take.mid");
    EXPECT_EQ (lab::importedSourceName ({}), "default");
}

TEST (SlotRules, rosterRowsAndEditingLine)
{
    InstanceSlots slots;
    slots[1].target = "/p/Second.vst3";
    slots[1].customised = true;
    slots[1].midiChannel = 2;
    slots[1].gain = 1.5;
    // The rows name only the gain target. The other names expected below must therefore be found
    // without a matching row.
    const lab::TargetRows rows { { "builtin:gain", "Diagnostic Gain", "Built-in / Diagnostic", "" } };
    const SlotSelection selection { 1, 3, "builtin:gain" };

    const auto roster = lab::rosterRows (slots, selection, rows, {});
    ASSERT_EQ (roster.size(), (size_t) 3);
    EXPECT_EQ (roster[0].name, "Diagnostic Synth");
    EXPECT_EQ (roster[1].name, "Diagnostic Gain");  // the active slot shows the box's choice
    EXPECT_EQ (roster[1].midiChannel, 2);
    EXPECT_EQ (roster[1].gain, 1.5);
    EXPECT_EQ (roster[2].stateLabel, "factory");
    EXPECT_EQ (lab::slotEditingLine (slots, selection, rows, {}), "Editing Slot #2 of 3: Diagnostic Gain / state: factory");
    // Without a box choice slot 2 shows its own plug-in. No row lists that path, so the name is
    // the file name without its extension: "/p/Second.vst3" gives "Second".
    EXPECT_EQ (lab::slotEditingLine (slots, { 1, 3, "" }, rows, {}), "Editing Slot #2 of 3: Second / state: factory");
}

TEST (SlotRules, controlValues)
{
    const std::pair<int, int> counts[] = { { 0, 1 }, { -3, 1 }, { 1, 1 }, { 7, 7 }, { 16, 16 }, { 40, 16 } };
    for (const auto& [id, count] : counts)
        EXPECT_EQ (lab::instanceCountFromBoxId (id), count) << id;

    // Each entry is slot, count and result. Index 5 of 3 becomes 2, the last valid index; a count
    // of 0 gives 0 and not -1, so the result never goes negative.
    const std::tuple<int, int, int> clamps[] = { { 5, 3, 2 }, { -1, 3, 0 }, { 2, 3, 2 }, { 20, 16, 15 }, { 3, 0, 0 } };
    for (const auto& [slot, count, clamped] : clamps)
        EXPECT_EQ (lab::clampSlotIndex (slot, count), clamped) << slot << " of " << count;

    // The box id is the channel plus 1, because a combo box uses id 0 for "nothing selected".
    // Channels 0 to 16 thus take ids 1 to 17, and values outside are clamped first.
    const std::pair<int, int> channelIds[] = { { -1, 1 }, { 0, 1 }, { 1, 2 }, { 16, 17 }, { 99, 17 } };
    for (const auto& [channel, id] : channelIds)
        EXPECT_EQ (lab::midiChannelBoxId (channel), id) << channel;
    // The reverse direction subtracts 1, and id 0, no selection, also gives channel 0.
    const std::pair<int, int> channels[] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 17, 16 }, { 30, 16 } };
    for (const auto& [id, channel] : channels)
        EXPECT_EQ (lab::midiChannelFromBoxId (id), channel) << id;

    EXPECT_EQ (lab::clampSlotGain (-1.0), 0.0);
    EXPECT_EQ (lab::clampSlotGain (2.5), 2.5);
    EXPECT_EQ (lab::clampSlotGain (9.0), 4.0);

    const juce::StringArray boxIds { "builtin:synth", "/p/a.vst3" };
    // Box ids are positions counted from 1, so id 2 is the second entry. Ids 0 and 3 lie outside
    // the two entries and give an empty target.
    EXPECT_EQ (lab::targetForBoxId (boxIds, 2), "/p/a.vst3");
    EXPECT_EQ (lab::targetForBoxId (boxIds, 0), "");
    EXPECT_EQ (lab::targetForBoxId (boxIds, 3), "");
    EXPECT_EQ (lab::boxIdForTarget (boxIds, "/p/a.vst3"), 2);
    // Paths are compared with case, and a target that is not listed gives id 0.
    EXPECT_EQ (lab::boxIdForTarget (boxIds, "/P/A.vst3"), 0);
}
} // namespace
