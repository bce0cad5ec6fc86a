// Saved tests worked on by a real main screen: two compared into a stored comparison that is then
// on show, and the saved setup of the shown test replayed or prepared back into the slots and the
// setup controls.
#include "compare/CompareTestSupport.h"

#include "model/RunConfiguration.h"
#include "model/RunFolderFiles.h"
#include "runcontrol/CompareWorker.h"
#include "runcontrol/PreparedSetup.h"
#include "ui/ControlCatalogue.h"
#include "support/StubProcessor.h"
#include "ui/MobileLab.h"

#include <gtest/gtest.h>

using namespace lab::test;

namespace
{
// Builds saved test folders on disk, has a real MobileLab work on them through its controls or
// methods, then checks the status text, the slots and the files left behind. The helpers write a
// report and, where a setup is needed, a replay.json. Folders that the screen's own lists must
// hold are made before the screen is constructed; later ones are put on show directly. A
// comparison finishes only while messages are pumped, whereas replay and prepare are checked
// straight after the call.
juce::var reportOf (const juce::String& mode, const juce::String& pluginName, const juce::var& manifest = {})
{
    auto report = object ({ { "schema_version", 1 }, { "mode", mode }, { "status", "measured" },
                            { "plugin_name", pluginName } });
    // Without a manifest the property is left out altogether, so the report does not carry an
    // empty one.
    if (! manifest.isVoid())
        lab::setJsonProperty (report, "manifest", manifest);
    return report;
}

// A saved test whose pass recorded this configuration in its replay.json.
juce::File savedTestWithSetup (const juce::String& name, const juce::var& report, const juce::var& setup)
{
    const auto folder = makeSavedTest (name, report);
    lab::writeJsonFileAtomically (folder.getChildFile (lab::runFiles::replay), setup);
    return folder;
}

// Puts a folder on show without going through the saved tests box, so a folder made after the
// screen was built can be used. Folder and report are set together so that both describe the same
// test; the report is read back from the folder's own file.
void show (MobileLab& screen, const juce::File& folder)
{
    screen.run.currentRunFolder = folder;
    screen.run.currentReport = lab::readJsonFile (folder.getChildFile (lab::runFiles::mobileReport));
}

// Flattens the first `count` slots into one string, so a single comparison covers them all and a
// failure prints the whole set. A customised slot gets a star after its target: click with gain
// 0.5 on channel 3 reads "builtin:click* 0.5 3". The index is not checked, so `count` must not
// exceed the number of slots.
juce::String slotsText (const MobileLab& screen, int count)
{
    juce::StringArray texts;
    for (int i = 0; i < count; ++i)
    {
        const auto& slot = screen.hosting.slots[(size_t) i];
        texts.add (slot.target + (slot.customised ? "*" : "") + " " + juce::String (slot.gain) + " "
                   + juce::String (slot.midiChannel));
    }
    return texts.joinIntoString ("|");
}

// The configuration of a live test with three instances, a retained state for slot 2, an
// imported audio source retained in the run folder's inputs and a variable tempo.
juce::var liveSetup()
{
    lab::RunConfigurationFields fields;
    fields.mode = "live";
    fields.startMode = "warm";
    fields.topology = "serial";
    fields.instances = 3;
    fields.duration = 12.0;
    fields.tail = 2.0;
    fields.sampleRate = 44100;
    fields.blockSize = 128;
    fields.monitor = false;
    // The recorded path is a Windows one in another folder, so the audio has to be found in the
    // inputs folder of the saved test instead.
    fields.source = lab::makeFileSource ("audio_file", "D:\\old\\runs\\T1\\inputs\\source.wav");
    // The flag of the first point comes back as the ">" in the editor's text: beat 0 at 120
    // becomes "0:120>", while beat 4 at 90, without it, becomes "4:90".
    fields.tempo = lab::makeVariableTempo (120.0, { lab::makeTempoPoint (0.0, 120.0, true), lab::makeTempoPoint (4.0, 90.0, false),
                                                    lab::makeTempoPoint (8.0, 140.0, false) });
    // One entry for each of the three instances. The state file is numbered from 0, so
    // initial-state-1.bin belongs to slot 2, and its name is relative to the run folder.
    fields.instanceSettings = array ({ lab::makeInstanceSettings ("builtin:synth", 1.0, 0),
                                       lab::makeInstanceSettings ("builtin:click", 0.5, 3, {}, "initial-state-1.bin"),
                                       lab::makeInstanceSettings ("builtin:gain", 2.0, 16) });
    return lab::makeRunConfiguration (fields);
}
} // namespace

TEST (ComparisonScreen, twoSavedTestsAreComparedIntoAStoredComparisonOnShow)
{
    const auto older = makeSavedTest ("20260101-100000-Synth-00000001", reportOf ("offline", "Diagnostic Synth"));
    const auto newer = makeSavedTest ("20260102-100000-Gain-00000002", reportOf ("offline", "Diagnostic Gain"));
    // Both recordings are written with the same arguments, so A - B leaves nothing and the result
    // is "identical" although the plug-in names differ.
    writeRecording (older.getChildFile (lab::runFiles::output), 2, 4800, 48000.0);
    writeRecording (newer.getChildFile (lab::runFiles::output), 2, 4800, 48000.0);

    // Built after both folders exist, since nothing later in the test asks the screen to list them
    // again.
    MobileLab screen;
    ASSERT_EQ (screen.saved.compareFolders, (std::vector<juce::File> { newer, older }));
    // The list runs newest first and item ids start at 1, so id 2 is the older Synth test and id 1
    // the newer Gain test. The synchronous notification lets each box's change handler run before
    // the next line.
    screen.controls.compareReferenceBox.setSelectedId (2, juce::sendNotificationSync);
    screen.controls.compareCandidateBox.setSelectedId (1, juce::sendNotificationSync);
    const auto generation = screen.run.runGeneration;

    // No message is pumped between the click and the three checks below, so they see the
    // comparison as started and not yet finished.
    screen.controls.compareButton.onClick();
    EXPECT_EQ (screen.run.runState, MobileLab::RunState::saving);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Comparing saved tests...");
    EXPECT_EQ (screen.run.runGeneration, generation + 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! screen.isBusy(); }, 20000));

    EXPECT_EQ (screen.controls.statusLabel.getText(), "Compared / Diagnostic Synth vs Diagnostic Gain");
    const auto comparison = screen.run.currentRunFolder;
    EXPECT_EQ (comparison.getParentDirectory(), runsFolder());
    // Both plug-in names are shortened to "Diagnostic" here, so the names in the folder name do
    // not tell the two tests apart.
    EXPECT_TRUE (comparison.getFileName().contains ("-Compare-Diagnostic-vs-Diagnostic-"));
    EXPECT_TRUE (comparison.getChildFile (lab::runFiles::nullResidual).existsAsFile());
    EXPECT_EQ (screen.run.currentReport["mode"].toString(), "compare_runs");
    EXPECT_EQ (screen.run.currentReport["comparison"]["status"].toString(), "identical");
    EXPECT_TRUE (screen.evidence.evidenceText.getText().contains ("NULL TEST (A - B): IDENTICAL"))
        << screen.evidence.evidenceText.getText();

    // Listed as a saved test and shown as the selected one; never offered for comparing.
    ASSERT_EQ (screen.saved.savedTestFolders.size(), 3u);
    // Ids count from 1 and the vector from 0, hence the subtraction; the size was asserted first
    // because the index is unchecked.
    EXPECT_EQ (screen.saved.savedTestFolders[(size_t) screen.controls.savedTestsBox.getSelectedId() - 1], comparison);
    EXPECT_EQ (screen.saved.compareFolders.size(), 2u);
    EXPECT_EQ (screen.controls.compareReferenceBox.getSelectedId(), 2);

    // A result of an earlier generation is dropped; a failure keeps the shown test.
    lab::ComparisonOutcome late;
    // The outcome carries an error on purpose: had it been accepted, the status would read
    // "Compare failed: late", so the unchanged text shows that it was dropped.
    late.generation = screen.run.runGeneration - 1;
    late.error = "late";
    screen.compareFinished (late);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Compared / Diagnostic Synth vs Diagnostic Gain");

    // A second comparison runs to its end first, so the folder remembered as shown below is the
    // one it left on show.
    screen.controls.compareButton.onClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! screen.isBusy(); }, 20000));
    lab::ComparisonOutcome failed;
    failed.generation = screen.run.runGeneration;
    failed.error = "Cannot create comparison folder";
    const auto shown = screen.run.currentRunFolder;
    // No comparison is running by now, so the busy state is set by hand. The failure carries the
    // current generation and is therefore taken in, and it must also release that state.
    screen.run.runState = MobileLab::RunState::saving;
    screen.compareFinished (failed);
    EXPECT_FALSE (screen.isBusy());
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Compare failed: Cannot create comparison folder");
    EXPECT_EQ (screen.run.currentRunFolder, shown);
}

TEST (SavedSetupScreen, replayRefusesTestsWithoutASavedSetupAndHandsTheRestToTheRunStart)
{
    MobileLab screen;

    // This folder has no replay.json either, yet the message asks for another selection: the kind
    // of test is judged before the file is looked for. The next case has a fitting mode and gets
    // as far as the missing file.
    const auto comparison = makeSavedTest ("20260101-100000-Compare-x-00000001", reportOf ("compare_runs", "A vs B"));
    show (screen, comparison);
    screen.controls.replayButton.onClick();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Cannot replay: Select a recorded test with a plug-in setup");

    const auto noReplay = makeSavedTest ("20260101-100000-Synth-00000002", reportOf ("offline", "Diagnostic Synth"));
    show (screen, noReplay);
    screen.replaySavedTest();
    EXPECT_EQ (screen.controls.statusLabel.getText(),
               "Cannot replay: File not found: " + noReplay.getChildFile (lab::runFiles::replay).getFullPathName());

    const auto recorded = savedTestWithSetup ("20260101-100000-Synth-00000003", reportOf ("offline", "Diagnostic Synth"),
                                              lab::makeRunConfiguration ({}));
    show (screen, recorded);
    // While the screen is busy a replay must do nothing. The marker text would be overwritten by a
    // refusal or by a start, so finding it intact shows that neither happened.
    screen.run.runState = MobileLab::RunState::exporting;
    screen.controls.statusLabel.setText ("busy", juce::dontSendNotification);
    screen.replaySavedTest();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "busy");

    screen.run.runState = MobileLab::RunState::idle;
    screen.hosting.controlsInstance = std::make_unique<StubProcessor>();
    screen.hosting.controlsInstanceTarget = "builtin:synth";
    screen.replaySavedTest();
    // Only a refusal is ruled out, because the wording after the hand-over belongs to the run
    // start.
    EXPECT_FALSE (screen.controls.statusLabel.getText().startsWith ("Cannot replay"))
        << screen.controls.statusLabel.getText();
    EXPECT_EQ (screen.hosting.controlsInstance, nullptr);
    EXPECT_TRUE (screen.hosting.controlsInstanceTarget.isEmpty());
}

TEST (SavedSetupScreen, prepareLoadsASavedTestIntoTheSlotsAndControls)
{
    // The test ran at 44.1 kHz / 128 after 48 kHz / 256 was asked for: the request is prepared.
    const auto live = savedTestWithSetup ("20260101-100000-Synth-00000001",
                                          reportOf ("live", "Diagnostic Synth",
                                                    object ({ { "sample_rate", 48000 }, { "block_size", 256 } })),
                                          liveSetup());
    // The names must match those in the recorded setup. The short contents are enough, as the
    // files are only carried over here and "state" is read back later to prove the copy.
    live.getChildFile ("initial-state-1.bin").replaceWithText ("state");
    live.getChildFile ("inputs").createDirectory();
    live.getChildFile ("inputs/source.wav").replaceWithText ("RIFF");

    MobileLab screen;
    screen.controls.savedTestsBox.setSelectedId (1, juce::sendNotificationSync);
    ASSERT_EQ (screen.run.currentRunFolder, live);
    screen.controls.prepareButton.onClick();

    EXPECT_EQ (screen.controls.statusLabel.getText(), "Prepared / Diagnostic Synth / edit the setup, then run");
    // Slot 4 lies beyond the three recorded instances and reads "builtin:synth 1 0". Slot 3 is
    // starred although it has no state file; slot 1, with gain 1 and channel 0, is not.
    EXPECT_EQ (slotsText (screen, 4), "builtin:synth 1 0|builtin:click* 0.5 3|builtin:gain* 2 16|builtin:synth 1 0");
    ASSERT_NE (screen.hosting.preparedInputs, nullptr);
    // Kept as a plain path, so it can still be checked after a later Prepare has replaced the
    // object that holds the folder.
    const auto inputs = screen.hosting.preparedInputs->getFile();
    // Slot and source point at copies in the prepared folder, not at the saved test's own files.
    EXPECT_EQ (screen.hosting.slots[1].rawStateFile, inputs.getChildFile ("state-1.bin"));
    EXPECT_EQ (screen.hosting.slots[1].rawStateFile.loadFileAsString(), "state");
    EXPECT_EQ (screen.hosting.importedAudioFile, inputs.getChildFile ("source").getChildFile ("source.wav"));
    EXPECT_TRUE (screen.hosting.importedAudioFile.existsAsFile());
    EXPECT_EQ (screen.controls.sourceBox.getSelectedId(), lab::sourceChoice::importedAudio);
    EXPECT_EQ (screen.controls.instanceCountBox.getSelectedId(), 3);
    EXPECT_EQ (screen.controls.instanceRoster.getNumRows(), 3);
    EXPECT_EQ (screen.hosting.activeSlot, 0);
    EXPECT_EQ (screen.hosting.targetBoxIds[screen.controls.targetBox.getSelectedId() - 1], "builtin:synth");
    // Id 2 in these three boxes stands for the recorded live, warm and serial.
    EXPECT_EQ (screen.controls.executionBox.getSelectedId(), 2);
    EXPECT_EQ (screen.controls.lifecycleBox.getSelectedId(), 2);
    EXPECT_EQ (screen.controls.routingBox.getSelectedId(), 2);
    EXPECT_EQ (screen.controls.durationSlider.getValue(), 12.0);
    EXPECT_EQ (screen.controls.tailSlider.getValue(), 2.0);
    EXPECT_EQ (screen.controls.tempoModeBox.getSelectedId(), 2);
    EXPECT_EQ (screen.controls.tempoMapEditor.getText(), "0:120>\n4:90\n8:140");
    EXPECT_EQ (screen.controls.captionLabels[MobileLab::bpmCaption].getText(), "INITIAL TEMPO (BEAT 0)");
    EXPECT_TRUE (screen.controls.tempoTextEdited);
    // In these two boxes the item id is the value itself, so the rate and the block size are
    // compared as ids.
    EXPECT_EQ (screen.controls.sampleRateBox.getSelectedId(), 48000);
    EXPECT_EQ (screen.controls.bufferSizeBox.getSelectedId(), 256);
    EXPECT_FALSE (screen.controls.monitorToggle.getToggleState());
    EXPECT_EQ (screen.pages.pageIndex, 1);

    // A refused saved test changes nothing and keeps the prepared inputs.
    auto faulty = liveSetup();
    // A factory source needs no file, so the missing inputs folder of this test cannot be the
    // cause of the refusal; the state file is written below for the same reason.
    lab::setJsonProperty (faulty, "source", lab::makeFactorySource ("envelope"));
    // A var shares the object it refers to, so setting the gain through this copy changes `faulty`
    // too. Index 1 is slot 2; its 4.5 is refused, whereas slot 3's gain of 2 was accepted above.
    auto secondSlot = faulty["instance_settings"][1];
    lab::setJsonProperty (secondSlot, "gain", 4.5);
    const auto refused = savedTestWithSetup ("20260101-100000-Synth-00000002", reportOf ("live", "Diagnostic Synth"), faulty);
    refused.getChildFile ("initial-state-1.bin").replaceWithText ("state");
    show (screen, refused);
    screen.prepareSavedTest();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Cannot prepare: Invalid gain or MIDI channel in saved slot 2");
    EXPECT_EQ (slotsText (screen, 3), "builtin:synth 1 0|builtin:click* 0.5 3|builtin:gain* 2 16");
    EXPECT_EQ (screen.hosting.preparedInputs->getFile(), inputs);
    EXPECT_TRUE (inputs.getChildFile ("state-1.bin").existsAsFile());

    show (screen, makeSavedTest ("20260101-100000-Compare-x-00000003", reportOf ("compare_runs", "A vs B")));
    screen.prepareSavedTest();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Cannot prepare: Select a recorded test with a plug-in setup");

    // Saved notes at an unlisted rate: both items are added, once; the earlier inputs are gone.
    lab::RunConfigurationFields notesFields;
    notesFields.sampleRate = 50000;
    notesFields.source = lab::makeSource ("notes");
    const auto notes = savedTestWithSetup ("20260101-100000-Synth-00000004", reportOf ("offline", "Diagnostic Synth"),
                                           lab::makeRunConfiguration (notesFields));
    // The second round would add the rate and the notes item again if Prepare did not look for
    // them first; the item count below allows just one extra rate.
    for (int round = 0; round < 2; ++round)
    {
        show (screen, notes);
        screen.prepareSavedTest();
    }
    // The refused attempts left this folder alone; it goes once a Prepare succeeds. The imported
    // audio file lay inside it, so that is reset as well.
    EXPECT_FALSE (inputs.exists());
    EXPECT_EQ (screen.controls.sampleRateBox.getSelectedId(), 50000);
    EXPECT_EQ (screen.controls.sampleRateBox.getText(), "50000 Hz");
    EXPECT_EQ (screen.controls.sampleRateBox.getNumItems(), (int) lab::ui::sampleRateItems().size() + 1);
    EXPECT_EQ (screen.controls.sourceBox.getSelectedId(), lab::sourceChoice::savedNotes);
    EXPECT_EQ (screen.controls.sourceBox.getText(), "Saved MIDI notes");
    EXPECT_TRUE (screen.hosting.preparedNotes.isObject());
    EXPECT_EQ (screen.hosting.importedAudioFile, juce::File());
    EXPECT_EQ (screen.controls.tempoModeBox.getSelectedId(), 1);
    EXPECT_EQ (screen.controls.captionLabels[MobileLab::bpmCaption].getText(), "STEADY TEMPO");

    // A factory source leaves the notes item in the box, disabled.
    show (screen, savedTestWithSetup ("20260101-100000-Synth-00000005", reportOf ("offline", "Diagnostic Synth"),
                                      lab::makeRunConfiguration ({})));
    screen.prepareSavedTest();
    EXPECT_EQ (screen.controls.sourceBox.getSelectedId(), 1);
    // The item stays but cannot be chosen, since the notes it stood for have been cleared.
    EXPECT_FALSE (screen.controls.sourceBox.isItemEnabled (lab::sourceChoice::savedNotes));
    EXPECT_TRUE (screen.hosting.preparedNotes.isVoid());
}

TEST (SavedSetupScreen, prepareAddsAnUndiscoveredPluginFileAndNamesIt)
{
    const juce::File bundle (ZOLV_TEST_VST3_GAIN);
    // A bundle may be a directory, so this asks for existence and not for a file.
    ASSERT_TRUE (bundle.exists()) << ZOLV_TEST_VST3_GAIN;
    lab::RunConfigurationFields fields;
    fields.target = bundle.getFullPathName();
    const auto folder = savedTestWithSetup ("20260101-100000-Gain-00000001", reportOf ("offline", "ZOLV Test Gain"),
                                            lab::makeRunConfiguration (fields));

    MobileLab screen;
    show (screen, folder);
    screen.prepareSavedTest();
    EXPECT_EQ (screen.controls.statusLabel.getText(),
               "Prepared / ZOLV Test Gain / edit the setup, then run / added plug-in file: "
                                                 + bundle.getFullPathName());
    // The path must appear in the added files, the slot and the target box alike, so that the box
    // can show the plug-in the slot uses.
    EXPECT_EQ (screen.hosting.addedPluginFiles, juce::StringArray (bundle.getFullPathName()));
    EXPECT_EQ (screen.hosting.slots[0].target, bundle.getFullPathName());
    EXPECT_EQ (screen.hosting.targetBoxIds[screen.controls.targetBox.getSelectedId() - 1], bundle.getFullPathName());

    // Once added, a second Prepare adds nothing more.
    screen.prepareSavedTest();
    // The status without the "added" part shows that the file is already known the second time.
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Prepared / ZOLV Test Gain / edit the setup, then run");
}
