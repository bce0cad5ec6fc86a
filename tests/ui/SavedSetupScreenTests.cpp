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
juce::var reportOf (const juce::String& mode, const juce::String& pluginName, const juce::var& manifest = {})
{
    auto report = object ({ { "schema_version", 1 }, { "mode", mode }, { "status", "measured" },
                            { "plugin_name", pluginName } });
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

void show (MobileLab& screen, const juce::File& folder)
{
    screen.currentRunFolder = folder;
    screen.currentReport = lab::readJsonFile (folder.getChildFile (lab::runFiles::mobileReport));
}

juce::String slotsText (const MobileLab& screen, int count)
{
    juce::StringArray texts;
    for (int i = 0; i < count; ++i)
    {
        const auto& slot = screen.slots[(size_t) i];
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
    fields.source = lab::makeFileSource ("audio_file", "D:\\old\\runs\\T1\\inputs\\source.wav");
    fields.tempo = lab::makeVariableTempo (120.0, { lab::makeTempoPoint (0.0, 120.0, true), lab::makeTempoPoint (4.0, 90.0, false),
                                                    lab::makeTempoPoint (8.0, 140.0, false) });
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
    writeRecording (older.getChildFile (lab::runFiles::output), 2, 4800, 48000.0);
    writeRecording (newer.getChildFile (lab::runFiles::output), 2, 4800, 48000.0);

    MobileLab screen;
    ASSERT_EQ (screen.compareFolders, (std::vector<juce::File> { newer, older }));
    screen.compareReferenceBox.setSelectedId (2, juce::sendNotificationSync);
    screen.compareCandidateBox.setSelectedId (1, juce::sendNotificationSync);
    const auto generation = screen.runGeneration;

    screen.compareButton.onClick();
    EXPECT_EQ (screen.runState, MobileLab::RunState::saving);
    EXPECT_EQ (screen.statusLabel.getText(), "Comparing saved tests...");
    EXPECT_EQ (screen.runGeneration, generation + 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! screen.isBusy(); }, 20000));

    EXPECT_EQ (screen.statusLabel.getText(), "Compared / Diagnostic Synth vs Diagnostic Gain");
    const auto comparison = screen.currentRunFolder;
    EXPECT_EQ (comparison.getParentDirectory(), runsFolder());
    EXPECT_TRUE (comparison.getFileName().contains ("-Compare-Diagnostic-vs-Diagnostic-"));
    EXPECT_TRUE (comparison.getChildFile (lab::runFiles::nullResidual).existsAsFile());
    EXPECT_EQ (screen.currentReport["mode"].toString(), "compare_runs");
    EXPECT_EQ (screen.currentReport["comparison"]["status"].toString(), "identical");
    EXPECT_TRUE (screen.evidenceText.getText().contains ("NULL TEST (A - B): IDENTICAL")) << screen.evidenceText.getText();

    // Listed as a saved test and shown as the selected one; never offered for comparing.
    ASSERT_EQ (screen.savedTestFolders.size(), 3u);
    EXPECT_EQ (screen.savedTestFolders[(size_t) screen.savedTestsBox.getSelectedId() - 1], comparison);
    EXPECT_EQ (screen.compareFolders.size(), 2u);
    EXPECT_EQ (screen.compareReferenceBox.getSelectedId(), 2);

    // A result of an earlier generation is dropped; a failure keeps the shown test.
    lab::ComparisonOutcome late;
    late.generation = screen.runGeneration - 1;
    late.error = "late";
    screen.compareFinished (late);
    EXPECT_EQ (screen.statusLabel.getText(), "Compared / Diagnostic Synth vs Diagnostic Gain");

    screen.compareButton.onClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! screen.isBusy(); }, 20000));
    lab::ComparisonOutcome failed;
    failed.generation = screen.runGeneration;
    failed.error = "Cannot create comparison folder";
    const auto shown = screen.currentRunFolder;
    screen.runState = MobileLab::RunState::saving;
    screen.compareFinished (failed);
    EXPECT_FALSE (screen.isBusy());
    EXPECT_EQ (screen.statusLabel.getText(), "Compare failed: Cannot create comparison folder");
    EXPECT_EQ (screen.currentRunFolder, shown);
}

TEST (SavedSetupScreen, replayRefusesTestsWithoutASavedSetupAndHandsTheRestToTheRunStart)
{
    MobileLab screen;

    const auto comparison = makeSavedTest ("20260101-100000-Compare-x-00000001", reportOf ("compare_runs", "A vs B"));
    show (screen, comparison);
    screen.replayButton.onClick();
    EXPECT_EQ (screen.statusLabel.getText(), "Cannot replay: Select a recorded test with a plug-in setup");

    const auto noReplay = makeSavedTest ("20260101-100000-Synth-00000002", reportOf ("offline", "Diagnostic Synth"));
    show (screen, noReplay);
    screen.replaySavedTest();
    EXPECT_EQ (screen.statusLabel.getText(),
               "Cannot replay: File not found: " + noReplay.getChildFile (lab::runFiles::replay).getFullPathName());

    const auto recorded = savedTestWithSetup ("20260101-100000-Synth-00000003", reportOf ("offline", "Diagnostic Synth"),
                                              lab::makeRunConfiguration ({}));
    show (screen, recorded);
    screen.runState = MobileLab::RunState::exporting;
    screen.statusLabel.setText ("busy", juce::dontSendNotification);
    screen.replaySavedTest();
    EXPECT_EQ (screen.statusLabel.getText(), "busy");

    screen.runState = MobileLab::RunState::idle;
    screen.controlsInstance = std::make_unique<StubProcessor>();
    screen.controlsInstanceTarget = "builtin:synth";
    screen.replaySavedTest();
    EXPECT_FALSE (screen.statusLabel.getText().startsWith ("Cannot replay")) << screen.statusLabel.getText();
    EXPECT_EQ (screen.controlsInstance, nullptr);
    EXPECT_TRUE (screen.controlsInstanceTarget.isEmpty());
}

TEST (SavedSetupScreen, prepareLoadsASavedTestIntoTheSlotsAndControls)
{
    // The test ran at 44.1 kHz / 128 after 48 kHz / 256 was asked for: the request is prepared.
    const auto live = savedTestWithSetup ("20260101-100000-Synth-00000001",
                                          reportOf ("live", "Diagnostic Synth",
                                                    object ({ { "sample_rate", 48000 }, { "block_size", 256 } })),
                                          liveSetup());
    live.getChildFile ("initial-state-1.bin").replaceWithText ("state");
    live.getChildFile ("inputs").createDirectory();
    live.getChildFile ("inputs/source.wav").replaceWithText ("RIFF");

    MobileLab screen;
    screen.savedTestsBox.setSelectedId (1, juce::sendNotificationSync);
    ASSERT_EQ (screen.currentRunFolder, live);
    screen.prepareButton.onClick();

    EXPECT_EQ (screen.statusLabel.getText(), "Prepared / Diagnostic Synth / edit the setup, then run");
    EXPECT_EQ (slotsText (screen, 4), "builtin:synth 1 0|builtin:click* 0.5 3|builtin:gain* 2 16|builtin:synth 1 0");
    ASSERT_NE (screen.preparedInputs, nullptr);
    const auto inputs = screen.preparedInputs->getFile();
    EXPECT_EQ (screen.slots[1].rawStateFile, inputs.getChildFile ("state-1.bin"));
    EXPECT_EQ (screen.slots[1].rawStateFile.loadFileAsString(), "state");
    EXPECT_EQ (screen.importedAudioFile, inputs.getChildFile ("source").getChildFile ("source.wav"));
    EXPECT_TRUE (screen.importedAudioFile.existsAsFile());
    EXPECT_EQ (screen.sourceBox.getSelectedId(), lab::sourceChoice::importedAudio);
    EXPECT_EQ (screen.instanceCountBox.getSelectedId(), 3);
    EXPECT_EQ (screen.instanceRoster.getNumRows(), 3);
    EXPECT_EQ (screen.activeSlot, 0);
    EXPECT_EQ (screen.targetBoxIds[screen.targetBox.getSelectedId() - 1], "builtin:synth");
    EXPECT_EQ (screen.executionBox.getSelectedId(), 2);
    EXPECT_EQ (screen.lifecycleBox.getSelectedId(), 2);
    EXPECT_EQ (screen.routingBox.getSelectedId(), 2);
    EXPECT_EQ (screen.durationSlider.getValue(), 12.0);
    EXPECT_EQ (screen.tailSlider.getValue(), 2.0);
    EXPECT_EQ (screen.tempoModeBox.getSelectedId(), 2);
    EXPECT_EQ (screen.tempoMapEditor.getText(), "0:120>\n4:90\n8:140");
    EXPECT_EQ (screen.captionLabels[MobileLab::bpmCaption].getText(), "INITIAL TEMPO (BEAT 0)");
    EXPECT_TRUE (screen.tempoTextEdited);
    EXPECT_EQ (screen.sampleRateBox.getSelectedId(), 48000);
    EXPECT_EQ (screen.bufferSizeBox.getSelectedId(), 256);
    EXPECT_FALSE (screen.monitorToggle.getToggleState());
    EXPECT_EQ (screen.pageIndex, 1);

    // A refused saved test changes nothing and keeps the prepared inputs.
    auto faulty = liveSetup();
    lab::setJsonProperty (faulty, "source", lab::makeFactorySource ("envelope"));
    auto secondSlot = faulty["instance_settings"][1];
    lab::setJsonProperty (secondSlot, "gain", 4.5);
    const auto refused = savedTestWithSetup ("20260101-100000-Synth-00000002", reportOf ("live", "Diagnostic Synth"), faulty);
    refused.getChildFile ("initial-state-1.bin").replaceWithText ("state");
    show (screen, refused);
    screen.prepareSavedTest();
    EXPECT_EQ (screen.statusLabel.getText(), "Cannot prepare: Invalid gain or MIDI channel in saved slot 2");
    EXPECT_EQ (slotsText (screen, 3), "builtin:synth 1 0|builtin:click* 0.5 3|builtin:gain* 2 16");
    EXPECT_EQ (screen.preparedInputs->getFile(), inputs);
    EXPECT_TRUE (inputs.getChildFile ("state-1.bin").existsAsFile());

    show (screen, makeSavedTest ("20260101-100000-Compare-x-00000003", reportOf ("compare_runs", "A vs B")));
    screen.prepareSavedTest();
    EXPECT_EQ (screen.statusLabel.getText(), "Cannot prepare: Select a recorded test with a plug-in setup");

    // Saved notes at an unlisted rate: both items are added, once; the earlier inputs are gone.
    lab::RunConfigurationFields notesFields;
    notesFields.sampleRate = 50000;
    notesFields.source = lab::makeSource ("notes");
    const auto notes = savedTestWithSetup ("20260101-100000-Synth-00000004", reportOf ("offline", "Diagnostic Synth"),
                                           lab::makeRunConfiguration (notesFields));
    for (int round = 0; round < 2; ++round)
    {
        show (screen, notes);
        screen.prepareSavedTest();
    }
    EXPECT_FALSE (inputs.exists());
    EXPECT_EQ (screen.sampleRateBox.getSelectedId(), 50000);
    EXPECT_EQ (screen.sampleRateBox.getText(), "50000 Hz");
    EXPECT_EQ (screen.sampleRateBox.getNumItems(), (int) lab::ui::sampleRateItems().size() + 1);
    EXPECT_EQ (screen.sourceBox.getSelectedId(), lab::sourceChoice::savedNotes);
    EXPECT_EQ (screen.sourceBox.getText(), "Saved MIDI notes");
    EXPECT_TRUE (screen.preparedNotes.isObject());
    EXPECT_EQ (screen.importedAudioFile, juce::File());
    EXPECT_EQ (screen.tempoModeBox.getSelectedId(), 1);
    EXPECT_EQ (screen.captionLabels[MobileLab::bpmCaption].getText(), "STEADY TEMPO");

    // A factory source leaves the notes item in the box, disabled.
    show (screen, savedTestWithSetup ("20260101-100000-Synth-00000005", reportOf ("offline", "Diagnostic Synth"),
                                      lab::makeRunConfiguration ({})));
    screen.prepareSavedTest();
    EXPECT_EQ (screen.sourceBox.getSelectedId(), 1);
    EXPECT_FALSE (screen.sourceBox.isItemEnabled (lab::sourceChoice::savedNotes));
    EXPECT_TRUE (screen.preparedNotes.isVoid());
}

TEST (SavedSetupScreen, prepareAddsAnUndiscoveredPluginFileAndNamesIt)
{
    const juce::File bundle (ZOLV_TEST_VST3_GAIN);
    ASSERT_TRUE (bundle.exists()) << ZOLV_TEST_VST3_GAIN;
    lab::RunConfigurationFields fields;
    fields.target = bundle.getFullPathName();
    const auto folder = savedTestWithSetup ("20260101-100000-Gain-00000001", reportOf ("offline", "ZOLV Test Gain"),
                                            lab::makeRunConfiguration (fields));

    MobileLab screen;
    show (screen, folder);
    screen.prepareSavedTest();
    EXPECT_EQ (screen.statusLabel.getText(), "Prepared / ZOLV Test Gain / edit the setup, then run / added plug-in file: "
                                                 + bundle.getFullPathName());
    EXPECT_EQ (screen.addedPluginFiles, juce::StringArray (bundle.getFullPathName()));
    EXPECT_EQ (screen.slots[0].target, bundle.getFullPathName());
    EXPECT_EQ (screen.targetBoxIds[screen.targetBox.getSelectedId() - 1], bundle.getFullPathName());

    // Once added, a second Prepare adds nothing more.
    screen.prepareSavedTest();
    EXPECT_EQ (screen.statusLabel.getText(), "Prepared / ZOLV Test Gain / edit the setup, then run");
}
