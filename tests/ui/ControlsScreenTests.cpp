// The main screen's control states and handlers on a real screen: what a busy screen leaves
// usable, the shown test's actions, the search, slot, source and start-mode handlers, the tempo
// editor and the run configuration its controls build. Handlers are triggered synchronously.
#include "model/FactoryMidi.h"
#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "support/StubProcessor.h"
#include "support/TestSupport.h"
#include "ui/ControlCatalogue.h"
#include "ui/MobileLab.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace
{
// Writes a run folder that holds just a report, with no recording. Tests that need it listed call
// this before they build the screen. The mode matters later: an "offline" test can be replayed and
// prepared, a "compare_runs" test cannot.
juce::File makeSavedTest (const juce::String& name, const juce::String& mode)
{
    const auto folder = lab::test::testStorageFolder().getChildFile ("runs").getChildFile (name);
    folder.createDirectory();
    juce::var report (new juce::DynamicObject());
    lab::setJsonProperty (report, "mode", mode);
    lab::setJsonProperty (report, "plugin_name", "Diagnostic Gain");
    lab::writeJsonFileAtomically (folder.getChildFile (lab::runFiles::mobileReport), report);
    return folder;
}

// Opens a saved test through its box, wherever the list puts it.
void openThroughBox (MobileLab& screen, const juce::File& folder)
{
    const auto& folders = screen.saved.savedTestFolders;
    // If the folder is not in the list, std::find returns end() and the index equals the list's
    // size, which the assertion below rejects.
    const auto index = (int) (std::find (folders.begin(), folders.end(), folder) - folders.begin());
    // A failed ASSERT returns from this helper alone; the calling test carries on with whatever
    // the screen showed before.
    ASSERT_LT (index, (int) folders.size()) << folder.getFullPathName();
    // Combo box ids start at 1 because 0 stands for no selection, so folder 0 has id 1. The
    // synchronous notification runs the handler before the next line checks its result.
    screen.controls.savedTestsBox.setSelectedId (index + 1, juce::sendNotificationSync);
    EXPECT_EQ (screen.run.currentRunFolder, folder);
}

// A retained instance whose state is a block of the given size.
struct SizedStateProcessor : lab::test::StubProcessor
{
    explicit SizedStateProcessor (size_t stateBytes) : bytes (stateBytes) {}
    // The tests look at the size of the state and not at its content, so a zero-filled block is
    // enough.
    void getStateInformation (juce::MemoryBlock& block) override { block.setSize (bytes, true); }
    size_t bytes;
};

// Fakes the set a warm run would leave behind, without running one: one processor, its target and
// its instance id, at the same index in three lists. The target equals the default target of slot
// 0, where the cold start test expects the state to end up.
void retain (MobileLab& screen, size_t stateBytes)
{
    // The list is emptied first so that a repeated call leaves one processor again, in step with
    // the one-entry target and id lists assigned below.
    screen.run.retainedInstances.processors.clear();
    screen.run.retainedInstances.processors.push_back (std::make_unique<SizedStateProcessor> (stateBytes));
    screen.run.retainedInstances.targets = { "builtin:synth" };
    screen.run.retainedInstances.instanceIds = { 1 };
}

// A fresh screen whose start-up notifications have arrived.
struct SettledScreen
{
    // The member screen is fully constructed before this body runs, so messages its constructor
    // posted are handled here and cannot disturb the checks of a test.
    SettledScreen() { lab::test::pumpMessages (100); }
    MobileLab screen;
};

// Builds a one-track MIDI file in memory. Times are in ticks at 480 per quarter note, so an event
// at tick 960 lies on beat 2.
juce::MemoryBlock midiWithTempi (std::initializer_list<std::pair<double, double>> ticksAndBpm)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    juce::MidiMessageSequence track;
    for (const auto& [tick, bpm] : ticksAndBpm)
    {
        // A MIDI tempo event stores whole microseconds per quarter note: 100 BPM becomes 600000
        // and 150 BPM becomes 400000. Both divide evenly, so they read back without a rounding
        // error.
        auto message = juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / bpm));
        message.setTimeStamp (tick);
        track.addEvent (message);
    }
    // The note has no time stamp of its own and so sits at tick 0; addEvent keeps the sequence
    // sorted by time, whatever the order of the calls.
    auto note = juce::MidiMessage::noteOn (1, 60, 0.8f);
    track.addEvent (note);
    file.addTrack (track);
    juce::MemoryOutputStream out;
    // This has to be an EXPECT, since ASSERT macros need a function returning void. The 1 selects
    // MIDI file format 1.
    EXPECT_TRUE (file.writeTo (out, 1));
    return out.getMemoryBlock();
}
} // namespace

// Sets the run state by hand and calls updateControlStates after each change, so the rules for a
// busy screen are checked without starting an engine.
TEST (ControlsScreen, busyScreenLeavesOnlyStopTabsViewersAndAbout)
{
    SettledScreen settled;
    auto& screen = settled.screen;

    // Idle at start: every busy control but those with rules of their own.
    EXPECT_TRUE (screen.controls.runButton.isEnabled());
    EXPECT_FALSE (screen.controls.stopButton.isEnabled());
    EXPECT_TRUE (screen.controls.searchEditor.isEnabled());
    EXPECT_TRUE (screen.controls.instanceRoster.isEnabled());
    // The controls below are off for reasons other than a running test: the tempo map waits for
    // variable mode, copying a slot needs a second instance, and export needs a shown test.
    EXPECT_FALSE (screen.controls.tempoMapEditor.isEnabled());
    EXPECT_FALSE (screen.controls.applySlotToAllButton.isEnabled());
    EXPECT_FALSE (screen.live.keyboard.isEnabled());
    EXPECT_FALSE (screen.controls.exportButton.isEnabled());
    EXPECT_EQ (screen.controls.playLiveButton.getButtonText(), "Play plug-in live");

    // Checked both while capturing and while saving, because these controls must stay on in either
    // state.
    const auto alwaysUsable = [&screen]
    {
        for (auto& tab : screen.pages.tabButtons)
            EXPECT_TRUE (tab.isEnabled());
        EXPECT_TRUE (screen.controls.aboutButton.isEnabled());
        EXPECT_TRUE (screen.evidence.evidenceText.isEnabled());
        EXPECT_TRUE (screen.evidence.oscillogram.isEnabled());
        EXPECT_TRUE (screen.evidence.analysisPlots.isEnabled());
    };

    screen.run.runState = MobileLab::RunState::capturing;
    screen.updateControlStates();
    for (auto* control : screen.controls.busyControls)
        EXPECT_FALSE (control->isEnabled()) << control->getName();
    EXPECT_FALSE (screen.controls.runButton.isEnabled());
    EXPECT_TRUE (screen.controls.stopButton.isEnabled());
    alwaysUsable();

    // Saving still counts as busy, but there is no capture left to stop, so Stop goes off as well.
    screen.run.runState = MobileLab::RunState::saving;
    screen.updateControlStates();
    EXPECT_FALSE (screen.controls.stopButton.isEnabled());
    alwaysUsable();

    // A click on a roster row or a saved test while a test runs does nothing.
    screen.controls.instanceCountBox.setSelectedId (3, juce::dontSendNotification);
    // Slot indices start at 0, so 2 is the third row. The count of 3 set above makes that row
    // exist, so the click is refused because of the run state and not because the index is out of
    // range.
    screen.controls.instanceRoster.onSlotClicked (2);
    EXPECT_EQ (screen.hosting.activeSlot, 0);

    screen.run.runState = MobileLab::RunState::idle;
    screen.updateControlStates();
    EXPECT_TRUE (screen.controls.searchEditor.isEnabled());
    // This was off at the start. The count was raised to 3 without a notification, so it is
    // updateControlStates reading the box that turns the button on.
    EXPECT_TRUE (screen.controls.applySlotToAllButton.isEnabled());
    EXPECT_FALSE (screen.controls.stopButton.isEnabled());
}

// Follows the shown test through comparing, opening, recycling and a foreign folder. The steps
// build on each other: what is recycled early decides which boxes are still open later.
TEST (ControlsScreen, shownTestDecidesItsActions)
{
    const auto first = makeSavedTest ("20260101-100000-Gain-00000001", "offline");
    makeSavedTest ("20260102-100000-Gain-00000002", "offline");
    const auto comparison = makeSavedTest ("20260103-100000-Gain-00000003", "compare_runs");

    // Built after the three folders exist, so the list read at start-up already contains them and
    // the compare boxes are open from the first check.
    SettledScreen settled;
    auto& screen = settled.screen;
    EXPECT_TRUE (screen.controls.compareReferenceBox.isEnabled());
    EXPECT_TRUE (screen.controls.compareButton.isEnabled());
    EXPECT_FALSE (screen.controls.recycledTestsBox.isEnabled());
    EXPECT_FALSE (screen.controls.replayButton.isEnabled());

    // Without a candidate the comparison cannot start; choosing one allows it.
    screen.controls.compareCandidateBox.setSelectedId (0, juce::sendNotificationSync);
    // Id 0 clears the selection of a combo box, which leaves the comparison with a reference but
    // no candidate.
    EXPECT_FALSE (screen.controls.compareButton.isEnabled());
    screen.controls.compareCandidateBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (screen.controls.compareButton.isEnabled());

    // While the comparison works everything waits; its end frees the screen and shows it.
    screen.compareSelectedTests();
    // This must be an ASSERT before the wait below: had the comparison never started, waiting for
    // an idle screen would succeed at once and prove nothing.
    ASSERT_TRUE (screen.isBusy());
    EXPECT_FALSE (screen.controls.compareButton.isEnabled());
    EXPECT_FALSE (screen.controls.savedTestsBox.isEnabled());
    // A comparison makes the screen busy like a run does, but the Stop button does not apply to
    // it.
    EXPECT_FALSE (screen.controls.stopButton.isEnabled());
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return ! screen.isBusy(); }, 10000));
    EXPECT_TRUE (screen.controls.compareButton.isEnabled());
    EXPECT_TRUE (screen.controls.savedTestsBox.isEnabled());
    // The mode of the report now shown is what keeps replay off in the next check.
    EXPECT_EQ (screen.run.currentReport["mode"].toString(), "compare_runs");
    EXPECT_FALSE (screen.controls.replayButton.isEnabled());

    openThroughBox (screen, first);
    for (auto* button : { &screen.controls.replayButton, &screen.controls.prepareButton, &screen.controls.recycleButton,
                          &screen.controls.exportButton })
        EXPECT_TRUE (button->isEnabled()) << button->getButtonText();

    // A shown comparison can be recycled and exported but not replayed or prepared.
    openThroughBox (screen, comparison);
    EXPECT_FALSE (screen.controls.replayButton.isEnabled());
    EXPECT_FALSE (screen.controls.prepareButton.isEnabled());
    EXPECT_TRUE (screen.controls.recycleButton.isEnabled());
    EXPECT_TRUE (screen.controls.exportButton.isEnabled());

    // Recycled: nothing is shown, the bin opens.
    screen.recycleShownTest();
    // Recycle and export act on the shown test, so they go off with it. The compare boxes stay
    // open because enough saved tests remain.
    EXPECT_FALSE (screen.controls.recycleButton.isEnabled());
    EXPECT_FALSE (screen.controls.exportButton.isEnabled());
    EXPECT_TRUE (screen.controls.compareReferenceBox.isEnabled());
    EXPECT_TRUE (screen.controls.recycledTestsBox.isEnabled());
    EXPECT_TRUE (screen.controls.emptyRecycleBinButton.isEnabled());
    // Restore is on without a choice made here, so the screen itself has selected an entry of the
    // bin. Clearing that selection below turns it off again.
    EXPECT_TRUE (screen.controls.restoreButton.isEnabled());
    screen.controls.recycledTestsBox.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_FALSE (screen.controls.restoreButton.isEnabled());

    // With one saved test left the compare boxes close.
    openThroughBox (screen, first);
    screen.recycleShownTest();
    EXPECT_FALSE (screen.controls.compareReferenceBox.isEnabled());
    EXPECT_FALSE (screen.controls.compareCandidateBox.isEnabled());
    EXPECT_FALSE (screen.controls.compareButton.isEnabled());

    // A folder outside "runs" is shown but cannot be recycled from the screen.
    screen.run.currentRunFolder = lab::test::makeTempFolder ("elsewhere");
    // Just the folder was replaced and no test was opened, so the controls must be refreshed by
    // hand before the checks.
    screen.updateControlStates();
    EXPECT_TRUE (screen.controls.exportButton.isEnabled());
    EXPECT_FALSE (screen.controls.recycleButton.isEnabled());
    EXPECT_FALSE (screen.controls.replayButton.isEnabled());
}

// Needs no screen: slotSourceText gets the source id, the box's text and both imported files as
// arguments, so a table of cases covers it.
TEST (ControlsScreen, theSlotStatusLineNamesTheSourceTheBoxShows)
{
    const auto folder = lab::test::makeTempFolder ("sources");
    const auto audio = folder.getChildFile ("source.wav");
    const auto midi = folder.getChildFile ("take.mid");
    // Four characters are no decodable audio or MIDI. The name is expected all the same, so what
    // counts here is that the file exists.
    ASSERT_TRUE (audio.replaceWithText ("RIFF"));
    ASSERT_TRUE (midi.replaceWithText ("MThd"));
    // Never created, so the imported audio case that uses it has to fall back to "default".
    const auto gone = folder.getChildFile ("gone.wav");

    struct Case
    {
        int id;
        juce::String boxText;
        juce::File audio, midi;
        juce::String expected;
    };
    using namespace lab::ui;
    // For the two imported sources the file decides: its name if it exists, otherwise "default",
    // even when the other kind of file is present. Factory and live sources repeat the box's text,
    // and id 0, no selection, gives "default".
    for (const auto& c : { Case { lab::sourceChoice::importedAudio, "Imported audio", audio, midi, "source.wav" },
                           Case { lab::sourceChoice::importedAudio, "Imported audio", gone, midi, "default" },
                           Case { lab::sourceChoice::importedMidi, "Imported MIDI", audio, midi, "take.mid" },
                           Case { lab::sourceChoice::importedMidi, "Imported MIDI", audio, {}, "default" },
                           Case { 5, "Factory MIDI / chords", audio, midi, "Factory MIDI / chords" },
                           Case { lab::sourceChoice::liveInput, "Live audio input", audio, midi, "Live audio input" },
                           Case { 0, "", audio, midi, "default" } })
        EXPECT_EQ (slotSourceText (c.id, c.boxText, c.audio, c.midi), c.expected) << c.id << " " << c.boxText;
}

// "Refresh plug-ins" reads the slots again: a raw state file gone from disk leaves the slot at its
// factory state in the roster, and the slot line says the same.
TEST (ControlsScreen, refreshingPluginsWritesTheSlotLineWithTheRoster)
{
    SettledScreen settled;
    auto& screen = settled.screen;
    const auto state = lab::test::makeTempFolder ("state").getChildFile ("12345678-preset.bin");
    ASSERT_TRUE (state.replaceWithText ("state"));
    // The field is written directly, past the handlers, so the status line has to be updated by
    // the call below.
    screen.hosting.slots[0].rawStateFile = state;
    screen.updateSlotStatus();
    // Fixes the starting point: unless the line names the file now, finding "factory" at the end
    // would not show that the refresh changed it.
    ASSERT_EQ (screen.controls.slotStatusLabel.getText(),
               "Slot #1 state: 12345678-preset.bin / source: Factory MIDI / envelope");

    ASSERT_TRUE (state.deleteFile());
    screen.controls.refreshPluginsButton.triggerClick();
    // The wait ends on the roster row, and the status line is checked straight after without
    // handling more messages. A line written later than the roster would fail the test.
    ASSERT_TRUE (lab::test::pumpMessagesUntil (
        [&] { return screen.controls.instanceRoster.getRows()[0].stateLabel == "factory"; }, 5000));
    EXPECT_EQ (screen.controls.slotStatusLabel.getText(), "Slot #1 state: factory / source: Factory MIDI / envelope");
}

TEST (ControlsScreen, searchSlotAndSourceHandlers)
{
    SettledScreen settled;
    auto& screen = settled.screen;

    // Return while the target box is empty does nothing; otherwise its first entry becomes the target.
    screen.controls.searchEditor.setText ("no such plug-in anywhere", false);
    // The text was set without a change message, so the matches are rebuilt by a direct call here
    // instead of by the editor.
    screen.refreshTargetMatches();
    ASSERT_TRUE (screen.hosting.targetBoxIds.isEmpty());
    screen.controls.searchEditor.onReturnKey();
    EXPECT_EQ (screen.hosting.slots[0].target, "builtin:synth");
    screen.controls.searchEditor.setText ("gain", false);
    screen.refreshTargetMatches();
    ASSERT_FALSE (screen.hosting.targetBoxIds.isEmpty());
    screen.controls.searchEditor.onReturnKey();
    // The box lists targetBoxIds in order with ids from 1, so the first match, index 0, shows up
    // as selected id 1 in the next check.
    EXPECT_EQ (screen.hosting.slots[0].target, screen.hosting.targetBoxIds[0]);
    EXPECT_EQ (screen.controls.targetBox.getSelectedId(), 1);

    // "Any MIDI ch" stores channel 0, the last item channel 16.
    screen.controls.slotMidiChannelBox.setSelectedId (17, juce::sendNotificationSync);
    // Item ids are the channel plus one: id 17 gives channel 16, and id 1 gives channel 0.
    EXPECT_EQ (screen.hosting.slots[0].midiChannel, 16);
    screen.controls.slotMidiChannelBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (screen.hosting.slots[0].midiChannel, 0);

    // A late notification while a test runs changes no slot.
    screen.run.runState = MobileLab::RunState::preparing;
    // Id 5 would store channel 4 and the slider a gain of 3.0. The handlers run while the state is
    // "preparing" and must refuse both, so the slot keeps channel 0 and gain 1.0.
    screen.controls.slotMidiChannelBox.setSelectedId (5, juce::sendNotificationSync);
    screen.controls.slotGainSlider.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (screen.hosting.slots[0].midiChannel, 0);
    EXPECT_DOUBLE_EQ (screen.hosting.slots[0].gain, 1.0);
    // Without the return to idle the handlers tested below would refuse their changes too.
    screen.run.runState = MobileLab::RunState::idle;

    // The count decides whether a slot can be copied to all.
    screen.controls.instanceCountBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (screen.controls.applySlotToAllButton.isEnabled());
    screen.controls.instanceCountBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (screen.controls.applySlotToAllButton.isEnabled());

    // Live input while offline render switches to live recording and turns monitoring off.
    screen.controls.monitorToggle.setToggleState (true, juce::dontSendNotification);
    screen.controls.sourceBox.setSelectedId (lab::sourceChoice::liveInput, juce::sendNotificationSync);
    EXPECT_FALSE (screen.controls.monitorToggle.getToggleState());
    // Monitoring is off as soon as the handler returns, but the switch to live recording, id 2, is
    // given time to arrive through the message loop.
    EXPECT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.controls.executionBox.getSelectedId() == 2; },
                                               2000));
    EXPECT_FALSE (screen.controls.chooseSourceFileButton.isEnabled());

    // ... while the null test is chosen the execution stays, monitoring still goes off.
    screen.controls.executionBox.setSelectedId (3, juce::dontSendNotification);
    screen.controls.monitorToggle.setToggleState (true, juce::dontSendNotification);
    // The source has to move away from live input first: a combo box sends no notification when
    // the id it already has is selected again, so the handler would not run a second time.
    screen.controls.sourceBox.setSelectedId (lab::sourceChoice::importedAudio, juce::sendNotificationSync);
    EXPECT_TRUE (screen.controls.chooseSourceFileButton.isEnabled());
    EXPECT_TRUE (screen.controls.monitorToggle.getToggleState());
    screen.controls.sourceBox.setSelectedId (lab::sourceChoice::liveInput, juce::sendNotificationSync);
    // Gives a delayed switch of the execution mode time to arrive; without this pause the check
    // for id 3 could pass before an unwanted change.
    lab::test::pumpMessages (50);
    EXPECT_EQ (screen.controls.executionBox.getSelectedId(), 3);
    EXPECT_FALSE (screen.controls.monitorToggle.getToggleState());
}

// In the lifecycle box id 1 is cold start and id 2 is warm start. The processors are fakes from
// retain, so their state can have whatever size a step needs.
TEST (ControlsScreen, warmStartKeepsAndColdStartReleasesTheRetainedSet)
{
    SettledScreen settled;
    auto& screen = settled.screen;
    retain (screen, 3);

    screen.controls.lifecycleBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (screen.run.retainedInstances.processors.size(), 1u);

    // A late change to cold start while a test runs releases nothing and shows warm again.
    screen.run.runState = MobileLab::RunState::capturing;
    screen.controls.lifecycleBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (screen.run.retainedInstances.processors.size(), 1u);
    // The refused choice must not stay visible: the box goes back to warm, matching the set that
    // is still retained.
    EXPECT_EQ (screen.controls.lifecycleBox.getSelectedId(), 2);
    screen.run.runState = MobileLab::RunState::idle;

    // A state too large to keep: the warm set stays retained and the box says so.
    retain (screen, (size_t) lab::InstanceSlot::maxEditedStateBytes + 1);
    // The set now holds a state one byte above the slot's limit, the smallest size that has to be
    // refused. Releasing the set would lose that state, so the change to cold start is undone.
    screen.controls.lifecycleBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Edited plug-in state exceeds 16 MiB");
    EXPECT_EQ (screen.controls.lifecycleBox.getSelectedId(), 2);
    EXPECT_EQ (screen.run.retainedInstances.processors.size(), 1u);

    // Cold start keeps the edited state in its slot and releases the set.
    retain (screen, 3);
    // The slot has no state of its own yet. That makes the same button being on at the end proof
    // that the cold start stored one.
    EXPECT_FALSE (screen.controls.resetSlotButton.isEnabled());
    screen.controls.lifecycleBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (screen.controls.lifecycleBox.getSelectedId(), 1);
    EXPECT_TRUE (screen.run.retainedInstances.processors.empty());
    EXPECT_TRUE (screen.run.retainedInstances.targets.isEmpty());
    // The 3 bytes are those the retained processor reported, taken over before it was released.
    // The target is stored with them, recording which plug-in the state belongs to.
    EXPECT_EQ (screen.hosting.slots[0].editedState.getSize(), 3u);
    EXPECT_EQ (screen.hosting.slots[0].stateTarget, "builtin:synth");
    EXPECT_TRUE (screen.controls.resetSlotButton.isEnabled());
}

// Whether the text counts as edited decides who wins. Unedited, the map takes its first tempo from
// the slider at each switch to variable; once edited, the text survives mode switches and in
// variable mode the slider may change just a point at beat 0.
TEST (ControlsScreen, tempoEditorFollowsTheSliderUntilTheTextIsEdited)
{
    SettledScreen settled;
    auto& screen = settled.screen;
    auto& bpmCaption = screen.controls.captionLabels[(size_t) MobileLab::bpmCaption];
    const auto summaryColour =
        [&screen] { return screen.controls.tempoSummaryLabel.findColour (juce::Label::textColourId); };
    // Imitates typing: the text is set silently and the change handler is then called directly, so
    // its effects are complete when the lambda returns.
    const auto type = [&screen] (const juce::String& text)
    {
        screen.controls.tempoMapEditor.setText (text, false);
        screen.controls.tempoMapEditor.onTextChange();
    };
    EXPECT_EQ (screen.controls.tempoSummaryLabel.getText(), "");

    // Unedited: the default map follows the slider at every switch to variable.
    screen.controls.bpmSlider.setValue (100.0, juce::sendNotificationSync);
    // In steady mode the slider leaves the map alone. It still starts at 120 here and takes over
    // the 100 with the switch to variable below.
    EXPECT_EQ (screen.controls.tempoMapEditor.getText(), "0:120\n4:90\n8:140");
    screen.controls.tempoModeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (screen.controls.tempoMapEditor.getText(), "0:100\n4:90\n8:140");
    EXPECT_EQ (bpmCaption.getText(), "INITIAL TEMPO (BEAT 0)");
    // The expected text comes from the same parser and summary function, so this checks that the
    // label is fed the right points and tempo, not the wording.
    EXPECT_EQ (screen.controls.tempoSummaryLabel.getText(),
               lab::tempoSummaryText (lab::parseTempoText ("0:100\n4:90\n8:140").points, 100.0));
    EXPECT_TRUE (screen.controls.tempoMapEditor.isEnabled());
    EXPECT_TRUE (screen.controls.tempoPresetBox.isEnabled());
    EXPECT_FALSE (screen.controls.tempoFromMidiButton.isEnabled());
    screen.controls.tempoModeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (bpmCaption.getText(), "STEADY TEMPO");
    EXPECT_EQ (screen.controls.tempoSummaryLabel.getText(), "");
    EXPECT_FALSE (screen.controls.tempoMapEditor.isEnabled());
    screen.controls.bpmSlider.setValue (110.0, juce::sendNotificationSync);
    screen.controls.tempoModeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (screen.controls.tempoMapEditor.getText(), "0:110\n4:90\n8:140");
    // The screen has rewritten the map twice by now. Its own writes must not count as edits, or
    // the map would stop following the slider.
    EXPECT_FALSE (screen.controls.tempoTextEdited);

    // Typing moves the slider without rewriting the text; the mode switch leaves it alone.
    type ("0:96\n4:90");
    EXPECT_DOUBLE_EQ (screen.controls.bpmSlider.getValue(), 96.0);
    EXPECT_EQ (screen.controls.tempoMapEditor.getText(), "0:96\n4:90");
    screen.controls.tempoModeBox.setSelectedId (1, juce::sendNotificationSync);
    screen.controls.bpmSlider.setValue (130.0, juce::sendNotificationSync);
    screen.controls.tempoModeBox.setSelectedId (2, juce::sendNotificationSync);
    // The slider stood at 130 when the mode switched, yet the typed 96 remains.
    EXPECT_EQ (screen.controls.tempoMapEditor.getText(), "0:96\n4:90");

    // In variable mode the slider rewrites a first point at beat 0, and only that.
    screen.controls.bpmSlider.setValue (150.0, juce::sendNotificationSync);
    EXPECT_EQ (screen.controls.tempoMapEditor.getText(), "0:150\n4:90");
    type ("2:90\n4:100");
    // The map starts at beat 2, so it has no tempo for beat 0 to hand to the slider, which keeps
    // 150.
    EXPECT_DOUBLE_EQ (screen.controls.bpmSlider.getValue(), 150.0);
    screen.controls.bpmSlider.setValue (140.0, juce::sendNotificationSync);
    EXPECT_EQ (screen.controls.tempoMapEditor.getText(), "2:90\n4:100");
    // With no point at beat 0 the slider's 140 fills the stretch before beat 2, and the summary
    // starts with it.
    EXPECT_TRUE (screen.controls.tempoSummaryLabel.getText().startsWith ("Beat 0: 140 BPM"))
        << screen.controls.tempoSummaryLabel.getText();
    EXPECT_EQ (summaryColour(), juce::Colour (0xffc2c3cb));

    // Malformed and non-increasing text: the parser's message in the error colour, slider kept.
    for (const auto* text : { "0:120\nfast", "4:90\n2:100" })
    {
        type (text);
        EXPECT_EQ (screen.controls.tempoSummaryLabel.getText(), lab::parseTempoText (text).error) << text;
        EXPECT_EQ (summaryColour(), juce::Colour (0xffe65078));
        // The first text begins with a valid "0:120", but its second line fails. The slider
        // staying at 140 shows that nothing is taken from a text that does not parse as a whole.
        EXPECT_DOUBLE_EQ (screen.controls.bpmSlider.getValue(), 140.0);
    }

    // Presets write their points, return the box to "Presets..." and say so.
    screen.controls.bpmSlider.setValue (133.0, juce::dontSendNotification);
    // This preset is built from the slider: 133, set silently above, becomes its single point.
    // Preset 6 below brings its own points and moves the slider to 90 instead.
    screen.controls.tempoPresetBox.setSelectedId (9, juce::sendNotificationSync);
    EXPECT_EQ (screen.controls.tempoMapEditor.getText(), "0:133");
    // Going back to id 1 also lets the same preset be picked twice in a row, since selecting it is
    // then a change again.
    EXPECT_EQ (screen.controls.tempoPresetBox.getSelectedId(), 1);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Applied variable tempo preset");
    screen.controls.tempoPresetBox.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (screen.controls.tempoMapEditor.getText(), "0:90>\n8:150");
    EXPECT_DOUBLE_EQ (screen.controls.bpmSlider.getValue(), 90.0);
    // The last typed text left the label in the error colour, so a valid map must also restore the
    // normal one.
    EXPECT_EQ (summaryColour(), juce::Colour (0xffc2c3cb));
    EXPECT_EQ (screen.controls.tempoModeBox.getSelectedId(), 2);
}

TEST (ControlsScreen, tempoMapFromMidiSources)
{
    SettledScreen settled;
    auto& screen = settled.screen;
    screen.controls.tempoModeBox.setSelectedId (2, juce::sendNotificationSync);

    // A generated factory sequence carries no MIDI file.
    screen.loadTempoFromMidi();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Select an imported or embedded MIDI file first");

    // An embedded factory file without tempo events gives 120 BPM.
    const auto& catalogue = lab::factoryMidiSequences();
    int embeddedId = 0;
    // Stops at the first embedded file. Source ids are the catalogue index plus one, so 0 is free
    // to mean that none was found.
    for (int i = 0; i < (int) catalogue.size() && embeddedId == 0; ++i)
        if (catalogue[(size_t) i].isEmbeddedFile())
            embeddedId = i + 1;
    ASSERT_GT (embeddedId, 0);
    screen.controls.sourceBox.setSelectedId (embeddedId, juce::sendNotificationSync);
    EXPECT_TRUE (screen.controls.tempoFromMidiButton.isEnabled());
    // Moved away from 120 without a notification, so that the 120 expected below can be traced to
    // the loader.
    screen.controls.bpmSlider.setValue (90.0, juce::dontSendNotification);
    // Called directly because triggerClick delivers its click through the message loop, and the
    // result is checked on the next line.
    screen.controls.tempoFromMidiButton.onClick();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Selected MIDI has no tempo events (using 120 BPM)");
    EXPECT_EQ (screen.controls.tempoMapEditor.getText(), "0:120");
    EXPECT_DOUBLE_EQ (screen.controls.bpmSlider.getValue(), 120.0);

    // Imported MIDI: missing, two tempo events, undecodable.
    const auto folder = lab::test::makeTempFolder ("midi");
    screen.hosting.importedMidiFile = folder.getChildFile ("missing.mid");
    screen.controls.sourceBox.setSelectedId (lab::sourceChoice::importedMidi, juce::sendNotificationSync);
    EXPECT_FALSE (screen.controls.tempoFromMidiButton.isEnabled());
    EXPECT_TRUE (screen.controls.chooseSourceFileButton.isEnabled());
    // The button is off, but the direct call goes past it: the loader has to check for the file
    // itself.
    screen.loadTempoFromMidi();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Import a MIDI file first");

    const auto picked = folder.getChildFile ("tempo.mid");
    // Tick 0 is beat 0 and tick 960 at 480 ticks per beat is beat 2, which gives the map "0:100"
    // and "2:150" expected below.
    const auto bytes = midiWithTempi ({ { 0.0, 100.0 }, { 960.0, 150.0 } });
    ASSERT_TRUE (picked.replaceWithData (bytes.getData(), bytes.getSize()));
    screen.importChosenFile (juce::URL (picked), false, 0, true);
    ASSERT_TRUE (screen.hosting.importedMidiFile.existsAsFile());
    // The import alone turns the button on; the source is not selected again.
    EXPECT_TRUE (screen.controls.tempoFromMidiButton.isEnabled());
    screen.loadTempoFromMidi();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Loaded 2 tempo points from MIDI");
    EXPECT_EQ (screen.controls.tempoMapEditor.getText(), "0:100\n2:150");
    EXPECT_DOUBLE_EQ (screen.controls.bpmSlider.getValue(), 100.0);

    // Overwrites the imported file in place: it still exists, so loading gets past that check and
    // fails at decoding. The map from the earlier load must survive the failure.
    ASSERT_TRUE (screen.hosting.importedMidiFile.replaceWithText ("not a MIDI file"));
    screen.loadTempoFromMidi();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Cannot decode MIDI file.");
    EXPECT_EQ (screen.controls.tempoMapEditor.getText(), "0:100\n2:150");
}

TEST (ControlsScreen, runConfigurationOfTheControls)
{
    SettledScreen settled;
    auto& screen = settled.screen;
    const auto firstFactory = lab::factoryMidiSequences().front().id;
    // Comparing the JSON text fixes the order of the properties and the kind of number as well as
    // the values: a duration written as an integer would print 8 instead of 8.0. The factory id is
    // read from the catalogue, so reordering the catalogue does not break the test.
    EXPECT_EQ (juce::JSON::toString (screen.buildRunConfiguration(), true),
               "{\"schema_version\": 1, \"target\": \"builtin:synth\", \"start_mode\": \"cold\", \"mode\": \"offline\", "
               "\"instances\": 1, \"topology\": \"parallel\", \"duration\": 8.0, \"tail\": 1.0, \"sample_rate\": 48000, "
               "\"block_size\": 256, \"monitor\": false, \"capture\": \"master\", \"telemetry\": {\"enabled\": true}, "
               "\"tempo\": {\"mode\": \"steady\", \"bpm\": 120.0}, \"source\": {\"kind\": \"factory\", \"factory\": \""
                   + firstFactory
                   + "\"}, \"instance_settings\": [{\"target\": \"builtin:synth\", \"gain\": 1.0, \"midi_channel\": 0}]}");

    // Three instances with slot 2 customised: entries 1 and 3 follow the target box.
    screen.controls.instanceCountBox.setSelectedId (3, juce::sendNotificationSync);
    // Index 1 is slot 2. It becomes the active slot, so the target selected next belongs to it;
    // slot 0 is then made active again before the box and the gain are changed.
    screen.controls.instanceRoster.onSlotClicked (1);
    screen.selectTargetById ("builtin:click", true);
    screen.selectSlot (0);
    // indexOf gives -1 for an unknown id, which turns into 0, no selection, and would show up as a
    // wrong target in the checks below.
    screen.controls.targetBox.setSelectedId (screen.hosting.targetBoxIds.indexOf ("builtin:gain") + 1,
                                             juce::sendNotificationSync);
    screen.controls.slotGainSlider.setValue (2.5, juce::sendNotificationSync);
    const auto config = screen.buildRunConfiguration();
    EXPECT_EQ (config["target"].toString(), "builtin:gain");
    // What the controls build is what the run model accepts.
    lab::Engine checked (config, lab::test::makeTempFolder ("pass"), nullptr);
    // The engine is built just to check the configuration; no run is started.
    EXPECT_NO_THROW (checked.checkConfiguration());
    // The third entry takes the new target from the first but keeps its own gain of 1.0, so gain
    // is not passed on with the target. The customised second entry keeps its own plug-in.
    EXPECT_EQ (juce::JSON::toString (config["instance_settings"], true),
               "[{\"target\": \"builtin:gain\", \"gain\": 2.5, \"midi_channel\": 0}, "
               "{\"target\": \"builtin:click\", \"gain\": 1.0, \"midi_channel\": 0}, "
               "{\"target\": \"builtin:gain\", \"gain\": 1.0, \"midi_channel\": 0}]");

    screen.controls.tempoModeBox.setSelectedId (2, juce::sendNotificationSync);
    screen.controls.tempoPresetBox.setSelectedId (8, juce::sendNotificationSync);
    screen.controls.sourceBox.setSelectedId (lab::sourceChoice::none, juce::sendNotificationSync);
    const auto variable = screen.buildRunConfiguration();
    // The top-level tempo of 90 equals the first point, because applying the preset moved the
    // slider there.
    EXPECT_EQ (juce::JSON::toString (variable["tempo"], true),
               "{\"mode\": \"variable\", \"bpm\": 90.0, \"points\": [{\"beat\": 0.0, \"bpm\": 90.0, \"curve\": \"linear\"}, "
               "{\"beat\": 4.0, \"bpm\": 160.0, \"curve\": \"linear\"}, {\"beat\": 8.0, \"bpm\": 100.0, \"curve\": \"step\"}]}");
    lab::Engine checkedVariable (variable, lab::test::makeTempFolder ("pass-variable"), nullptr);
    EXPECT_NO_THROW (checkedVariable.checkConfiguration());

    // A variable map that does not parse stops the build with the parser's text.
    screen.controls.tempoMapEditor.setText ("fast", false);
    // EXPECT_THROW checks the type of the exception and nothing more, so the inner try compares
    // the message first and then throws again. The bad text was set without a change message,
    // which means the build has to parse the editor's current text itself.
    EXPECT_THROW (
        {
            try
            {
                screen.buildRunConfiguration();
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_EQ (juce::String (e.what()), lab::parseTempoText ("fast").error);
                // Passes the same exception on; if it ended here, the outer macro would report
                // that nothing was thrown.
                throw;
            }
        },
        std::runtime_error);
}
