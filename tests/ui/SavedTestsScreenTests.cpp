// Saved tests on a real main screen: the lists built at start-up, opening a test into the
// evidence pane, a failed open keeping the shown test, and the recycle bin round trip.
#include "ui/SavedTestFolders.h"
#include "analysis/FloatWav.h"
#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "support/TestSupport.h"
#include "ui/MobileLab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
using lab::test::makeSavedTest;
using lab::test::openDescriptorsOn;

// Drives a real MobileLab through its controls and public methods, then reads the outcome from its
// labels, boxes, run, evidence and hosting state, and from the folders on disk. Saved tests are
// written before the screen is constructed, because the lists under test are built at start-up.
// Box changes sent synchronously take effect before the next line, while button clicks and audio
// loads need the message loop pumped until a condition holds. Item ids in the boxes count from 1,
// whereas slots and the index given to openSavedTest count from 0. Within a test the steps build
// on each other, so moving one changes what later checks see.
juce::StringArray itemTexts (const juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));
    return texts;
}
} // namespace

// One screen goes through the whole sequence: the older test opened first is the one that a failed
// open must leave alone, and that is then recycled and restored.
TEST (SavedTestsScreen, listsOpensRecyclesAndRestores)
{
    const auto older = makeSavedTest ("20260101-100000-Gain-00000001", "Diagnostic Gain");
    const auto newer = makeSavedTest ("20260102-100000-Synth-00000002", "Diagnostic Synth");

    MobileLab screen;
    // The newest test comes first, so the Synth folder has item id 1 and the Gain folder id 2.
    EXPECT_EQ (itemTexts (screen.controls.savedTestsBox),
               juce::StringArray ("Diagnostic Synth / offline / " + newer.getFileName(),
                                  "Diagnostic Gain / offline / " + older.getFileName()));
    // Id 0 means no selection: start-up lists the saved tests without opening one, yet already
    // puts different ids in the two comparison boxes.
    EXPECT_EQ (screen.controls.savedTestsBox.getSelectedId(), 0);
    EXPECT_EQ (screen.controls.compareReferenceBox.getSelectedId(), 2);
    EXPECT_EQ (screen.controls.compareCandidateBox.getSelectedId(), 1);
    EXPECT_EQ (screen.controls.recycledTestsBox.getTextWhenNothingSelected(), "Recycle bin is empty");

    // Choosing a saved test in its box opens it.
    screen.controls.savedTestsBox.setSelectedId (2, juce::sendNotificationSync);
    // The synchronous notification has already run the open by now, so the run folder can be
    // checked without pumping messages.
    EXPECT_EQ (screen.run.currentRunFolder, older);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Saved test / Diagnostic Gain");
    EXPECT_TRUE (screen.evidence.evidenceText.getText().isNotEmpty());
    EXPECT_EQ (itemTexts (screen.controls.auditionSignalBox), juce::StringArray ("Recorded output"));
    EXPECT_EQ (screen.evidence.auditionFiles,
               juce::StringArray (older.getChildFile (lab::runFiles::output).getFullPathName()));

    // A report deleted after the list was built: the message, and the shown test stays.
    newer.getChildFile (lab::runFiles::mobileReport).deleteFile();
    // This index counts from 0, so it asks for the newer test, whose entry is still in the list
    // although its report has just been deleted.
    screen.openSavedTest (0);
    EXPECT_EQ (screen.controls.statusLabel.getText(),
               "File not found: " + newer.getChildFile (lab::runFiles::mobileReport).getFullPathName());
    EXPECT_EQ (screen.run.currentRunFolder, older);

    // Recycle the shown test, then restore it from the bin.
    screen.controls.recycleButton.triggerClick();
    // triggerClick only posts the click, so the folder cannot move until messages are pumped.
    lab::test::pumpMessagesUntil ([&] { return ! older.exists(); }, 2000);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Moved 'Diagnostic Gain' to recycle bin");
    EXPECT_EQ (screen.evidence.evidenceText.getText(), "Moved 'Diagnostic Gain' to recycle bin");
    // A default File stands for no shown test, so the recycled folder must not stay behind as the
    // current one.
    EXPECT_EQ (screen.run.currentRunFolder, juce::File());
    EXPECT_EQ (screen.controls.savedTestsBox.getNumItems(), 0);   // the other report is gone too
    ASSERT_EQ (screen.controls.recycledTestsBox.getNumItems(), 1);
    // The recycled test is selected without a user choice, which is what lets restoreRecycledTest,
    // which takes no argument, find it below.
    EXPECT_EQ (screen.controls.recycledTestsBox.getSelectedId(), 1);

    screen.restoreRecycledTest();
    EXPECT_TRUE (older.getChildFile (lab::runFiles::mobileReport).existsAsFile());
    // Restoring also opens the test again, from the same path it had before it was recycled.
    EXPECT_EQ (screen.run.currentRunFolder, older);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Restored / Diagnostic Gain");
    EXPECT_EQ (screen.controls.recycledTestsBox.getNumItems(), 0);
    EXPECT_EQ (screen.controls.savedTestsBox.getSelectedId(), 1);

    // Recycling a folder outside runs is refused with its message.
    screen.run.currentRunFolder = lab::test::makeTempFolder ("elsewhere");
    // The folder was assigned directly because opening from the list could not lead to one outside
    // runs. The refusal has to come from recycleShownTest itself.
    screen.recycleShownTest();
    EXPECT_EQ (screen.controls.statusLabel.getText(),
               "Cannot recycle: Only saved tests inside runs storage can be recycled");

    // The only recycled test was restored above and the refused folder never entered the bin, so
    // the count is 0.
    screen.emptyRecycleBin();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Recycle bin emptied (0 removed)");
}

TEST (SavedTestsScreen, aRestoredTestWhoseReportCannotBeReadLeavesTheShownTestInPlace)
{
    const auto shown = makeSavedTest ("20260101-100000-Gain-00000001", "Diagnostic Gain");
    const auto damaged = makeSavedTest ("20260102-100000-Synth-00000002", "Diagnostic Synth");

    MobileLab screen;
    // Assigning the folder makes recycleShownTest act on this test without opening it first.
    screen.run.currentRunFolder = damaged;
    screen.recycleShownTest();
    ASSERT_FALSE (damaged.exists()) << screen.controls.statusLabel.getText();
    ASSERT_EQ (screen.controls.recycledTestsBox.getNumItems(), 1);
    // A recycled test keeps its folder name and moves from runs to recycled, so its report can be
    // reached there and damaged while it is in the bin.
    const auto recycled = lab::test::testStorageFolder().getChildFile ("recycled").getChildFile (damaged.getFileName());
    // The text stops after the first key's colon, so it is not valid JSON and the report cannot be
    // parsed after the restore.
    ASSERT_TRUE (recycled.getChildFile (lab::runFiles::mobileReport).replaceWithText ("{ \"mode\": "));

    // With the damaged test in the bin, the intact one is the sole entry left, at index 0.
    screen.openSavedTest (0);
    ASSERT_EQ (screen.run.currentRunFolder, shown);
    // Kept for comparison after the failed restore, which must leave the evidence text as well as
    // the run folder unchanged.
    const auto shownText = screen.evidence.evidenceText.getText();

    screen.restoreRecycledTest();
    EXPECT_TRUE (screen.controls.statusLabel.getText().startsWith ("Cannot restore: "))
        << screen.controls.statusLabel.getText();
    // The folder is back in runs and out of the bin even though the message says it cannot be
    // restored: an unreadable report does not undo the move.
    EXPECT_TRUE (damaged.isDirectory());
    EXPECT_EQ (screen.run.currentRunFolder, shown);
    EXPECT_EQ (screen.evidence.evidenceText.getText(), shownText);
    EXPECT_EQ (screen.controls.recycledTestsBox.getNumItems(), 0);

    // Recycling now acts on the test on screen.
    screen.recycleShownTest();
    // The message and the two folders show which test was acted on. Had the failed restore
    // switched the run folder, the damaged test would have gone instead.
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Moved 'Diagnostic Gain' to recycle bin");
    EXPECT_FALSE (shown.exists());
    EXPECT_TRUE (damaged.isDirectory());
}

TEST (SavedTestsScreen, clearingTheShownTestEndsTheViewersReadsOfItsRecording)
{
    const auto folder = makeSavedTest ("20260103-100000-Gain-00000003", "Diagnostic Gain");
    const auto wav = folder.getChildFile (lab::runFiles::output);
    // Two minutes at 48000 Hz is 5,760,000 frames per channel, long enough to give the clear a
    // chance to arrive while loading is still under way.
    juce::AudioBuffer<float> audio (2, 48000 * 120);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, (float) std::sin (0.01 * i));
    lab::writeFloatWav (wav, audio, audio.getNumSamples(), 48000.0);

    // Once the view is cleared nothing reads the recording any more: the oscillogram's load was
    // waited for, as the plots' loader is. Cleared at several moments of the loads.
    MobileLab screen;
    for (int attempt = 0; attempt < 30; ++attempt)
    {
        // Selecting an id that is already selected sends no notification, so the box is silently
        // emptied first to make the next line open the test on each pass.
        screen.controls.savedTestsBox.setSelectedId (0, juce::dontSendNotification);
        screen.controls.savedTestsBox.setSelectedId (1, juce::sendNotificationSync);
        ASSERT_EQ (screen.run.currentRunFolder, folder);
        // Waiting for an open descriptor ensures that a reader has really started. Otherwise the
        // check after the clear could pass with nothing to stop.
        ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return openDescriptorsOn (wav) > 0; }, 5000));
        // The delay cycles through 0, 4, 8, 12, 16 and 20 ms, so attempt 8 waits 2 * 4 = 8 ms and
        // each delay is tried five times.
        juce::Thread::sleep ((attempt % 6) * 4);
        screen.clearEvidenceView ("Cleared");
        // No messages are pumped between the clear and this check, so the readers must have closed
        // the file before clearEvidenceView returns.
        ASSERT_EQ (openDescriptorsOn (wav), 0) << attempt;
        EXPECT_EQ (screen.evidence.oscillogram.readoutText(), "No recorded audio selected.");
    }
}

TEST (TargetsScreen, startUpListsTheBuiltInTargetsAndTheRoster)
{
    MobileLab screen;
    ASSERT_GE (screen.controls.targetBox.getNumItems(), 4);
    EXPECT_EQ (screen.controls.targetBox.getItemText (0), "Diagnostic Synth");
    // targetBoxIds runs parallel to the box: the target at index 1 belongs to item id 2.
    EXPECT_EQ (screen.hosting.targetBoxIds[1], "builtin:gain");
    EXPECT_EQ (screen.controls.targetBox.getSelectedId(), 1);   // slot 1's target, the built-in synth
    EXPECT_EQ (screen.controls.matchSummaryLabel.getText(), juce::String (screen.controls.targetBox.getNumItems())
               + " plug-ins available");
    EXPECT_TRUE (screen.controls.slotEditingLabel.getText().startsWith ("Editing Slot #1 of 1: Diagnostic Synth"));

    // A search narrows the box and keeps the slot's target while it is hidden.
    screen.controls.searchEditor.setText ("gain", false);
    // The text was set without a change message, so the filter is applied by hand here.
    screen.refreshTargetMatches();
    EXPECT_EQ (screen.hosting.targetBoxIds.contains ("builtin:gain"), true);
    EXPECT_FALSE (screen.hosting.targetBoxIds.contains ("builtin:synth"));
    // The filtered list has no item for the slot's target, so the box shows no selection and its
    // placeholder names the target kept. The slot itself is not rewritten.
    EXPECT_EQ (screen.controls.targetBox.getSelectedId(), 0);
    EXPECT_EQ (screen.controls.targetBox.getTextWhenNothingSelected(), "Match hidden (keeping: Diagnostic Synth)");
    EXPECT_EQ (screen.hosting.slots[0].target, "builtin:synth");
}

TEST (TargetsScreen, slotsFollowSlotOneUntilCustomisedAndCopyToAll)
{
    MobileLab screen;
    screen.controls.instanceCountBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (screen.controls.instanceRoster.getNumRows(), 3);

    // Slot 1's target carries to the slots that follow it.
    screen.controls.targetBox.setSelectedId (screen.hosting.targetBoxIds.indexOf ("builtin:gain") + 1,
                                             juce::sendNotificationSync);
    EXPECT_EQ (screen.slotTarget (0), "builtin:gain");
    EXPECT_EQ (screen.slotTarget (2), "builtin:gain");

    // Slot 2 gets its own target and channel; slot 3 still follows slot 1.
    screen.controls.instanceRoster.onSlotClicked (1);
    // The roster reports slots from 0, so clicking 1 makes slot 2 active, and the edits that
    // follow land there.
    EXPECT_EQ (screen.hosting.activeSlot, 1);
    screen.selectTargetById ("builtin:click", true);
    screen.controls.slotMidiChannelBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (screen.hosting.slots[1].customised);
    // The stored channel is one less than the item id: id 3 gives 2.
    EXPECT_EQ (screen.hosting.slots[1].midiChannel, 2);
    // selectTargetById changes the active slot, so slot 1 has to be active again before its target
    // is replaced.
    screen.selectSlot (0);
    screen.selectTargetById ("builtin:dropout", true);
    EXPECT_EQ (screen.slotTarget (1), "builtin:click");
    EXPECT_EQ (screen.slotTarget (2), "builtin:dropout");

    // Lowering the count below the active slot selects the last slot left.
    screen.selectSlot (2);
    screen.controls.instanceCountBox.setSelectedId (2, juce::sendNotificationSync);
    // Index 2 was active and only indexes 0 and 1 remain, so the selection falls back to 1.
    EXPECT_EQ (screen.hosting.activeSlot, 1);

    screen.applySlotToAll();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Copied Slot #2 settings to all 2 instances");
    // The active slot is the source of the copy, so slot 1 loses dropout and takes the click
    // target and channel of slot 2.
    EXPECT_EQ (screen.hosting.slots[0].target, "builtin:click");
    EXPECT_EQ (screen.hosting.slots[0].midiChannel, 2);

    screen.resetSlotState();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Reset Slot #2 state to factory default");
}

TEST (TargetsScreen, addedPluginFileBecomesTheActiveSlotTarget)
{
    MobileLab screen;
    const auto notAPlugin = lab::test::makeTempFolder ("files").getChildFile ("notes.txt");
    notAPlugin.replaceWithText ("text");
    screen.addPluginFile (notAPlugin);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Selected file is not a supported VST3 or VST2 plug-in");
    EXPECT_TRUE (screen.hosting.addedPluginFiles.isEmpty());

    const juce::File bundle (ZOLV_TEST_VST3_GAIN);
    ASSERT_TRUE (bundle.exists()) << ZOLV_TEST_VST3_GAIN;
    // This search would hide the added plug-in, so addPluginFile has to clear it for the new
    // target to be selectable in the box.
    screen.controls.searchEditor.setText ("nothing matches this", false);
    screen.addPluginFile (bundle);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Added plug-in: ZOLV Test Gain");
    EXPECT_EQ (screen.hosting.addedPluginFiles, juce::StringArray (bundle.getFullPathName()));
    EXPECT_TRUE (screen.controls.searchEditor.getText().isEmpty());
    EXPECT_EQ (screen.hosting.slots[0].target, bundle.getFullPathName());
    EXPECT_EQ (screen.hosting.targetBoxIds[screen.controls.targetBox.getSelectedId() - 1], bundle.getFullPathName());
}

TEST (AuditionScreen, openedTestLoadsTheViewersAndPlaysToItsEndOnTheDevice)
{
    const auto folder = makeSavedTest ("20260103-100000-Synth-00000003", "Diagnostic Synth");
    juce::AudioBuffer<float> buffer (2, 4800);
    // Only channel 0 is computed, and channel 1 is then copied from it. The 4800 frames last 0.1 s
    // at 48000 Hz.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.25f * std::sin (0.05f * (float) i));
    buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
    lab::writeFloatWav (folder.getChildFile (lab::runFiles::output), buffer, buffer.getNumSamples(), 48000.0);

    MobileLab screen;
    screen.controls.savedTestsBox.setSelectedId (1, juce::sendNotificationSync);
    ASSERT_EQ (screen.controls.auditionSignalBox.getSelectedId(), 1);
    // The oscillogram loads in the background, so its frame count is awaited rather than read
    // straight after opening.
    EXPECT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.evidence.oscillogram.totalFrames == 4800; }, 5000));

    // Playback needs an audio server, so the skip comes after the loading checks, which still run
    // without one.
    if (std::getenv ("ZOLV_TEST_JACK") == nullptr)
        GTEST_SKIP() << "no JACK test server";
    screen.toggleAuditionPlayback();
    ASSERT_EQ (screen.controls.auditionButton.getButtonText(), "Stop WAV playback")
        << screen.controls.statusLabel.getText();
    // The cursor returns to -1 when playback ends, so its highest position has to be collected
    // while messages are pumped.
    double furthest = -1.0;
    const auto ended = lab::test::pumpMessagesUntil ([&]
    {
        furthest = std::max (furthest, screen.evidence.oscillogram.playCursorSample);
        return ! screen.audition.isPlaying();
    }, 5000);
    EXPECT_TRUE (ended);
    // The last of 4800 frames has index 4799, and the cursor must not be drawn beyond it.
    EXPECT_LE (furthest, 4799.0);
    EXPECT_EQ (screen.evidence.oscillogram.playCursorSample, -1.0);
    EXPECT_EQ (screen.controls.auditionButton.getButtonText(), "Play / stop recording");
    // Reaching the end also closes the device, with no press of the stop button.
    EXPECT_EQ (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);
}
