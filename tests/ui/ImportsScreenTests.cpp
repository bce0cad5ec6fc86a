// Outside files on a real main screen: picked documents imported into the storage root for a slot
// or the imported sources, the shown test exported as a ZIP and revealed, the file dialog and the
// audio device settings dialog opening only while the screen is idle.
#include "analysis/FloatWav.h"
#include "imports/ImportTestSupport.h"
#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "runcontrol/SavedInputs.h"
#include "support/StubProcessor.h"
#include "support/TestSupport.h"
#include "ui/MobileLab.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using lab::test::sparseFile;
using lab::test::testStorageFolder;
using lab::test::writeTextFile;

juce::File importsFolder()
{
    return testStorageFolder().getChildFile ("imports");
}

// Puts a stub "xdg-open" first on the search path for one scope; it writes its arguments, one a
// line, into the record file.
class StubFileManager
{
public:
    // exitCode: what the stub ends with, as xdg-open ends with 3 when no program can open the folder.
    explicit StubFileManager (int exitCode = 0)
    {
        const auto tools = lab::test::makeTempFolder ("stub-tools");
        record = tools.getChildFile ("opened.txt");
        const auto script = writeTextFile (tools.getChildFile ("xdg-open"),
                                           "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                               + record.getFullPathName() + ".part'\nmv '" + record.getFullPathName()
                                               + ".part' '" + record.getFullPathName() + "'\nexit "
                                               + juce::String (exitCode) + "\n");
        EXPECT_TRUE (script.setExecutePermission (true));
        previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ::setenv ("PATH", (tools.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~StubFileManager() { ::setenv ("PATH", previousPath.toRawUTF8(), 1); }

    // The arguments of the first opening, waiting for it to happen.
    juce::StringArray openedArguments() const
    {
        if (! lab::test::pumpMessagesUntil ([this] { return record.existsAsFile(); }, 5000))
            return { "<nothing opened>" };
        juce::StringArray lines;
        lines.addLines (record.loadFileAsString().trimEnd());
        return lines;
    }

    juce::File record;

private:
    juce::String previousPath;
};

juce::File makeShownTest (MobileLab& screen, const juce::String& name)
{
    const auto folder = testStorageFolder().getChildFile ("runs").getChildFile (name);
    juce::var report (new juce::DynamicObject());
    lab::setJsonProperty (report, "mode", "offline");
    lab::setJsonProperty (report, "plugin_name", "Diagnostic Synth");
    folder.createDirectory();
    lab::writeJsonFileAtomically (folder.getChildFile (lab::runFiles::mobileReport), report);
    screen.run.currentRunFolder = folder;
    screen.run.currentReport = report;
    return folder;
}

// What the user does in the selector: one output channel instead of two.
void chooseOneOutputChannel (juce::AudioDeviceManager& manager)
{
    auto setup = manager.getAudioDeviceSetup();
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    setup.outputChannels.setBit (0);
    EXPECT_EQ (manager.setAudioDeviceSetup (setup, true), "");
}

bool hasJackAndDisplay()
{
    return std::getenv ("ZOLV_TEST_JACK") != nullptr
           && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace

TEST (ImportsScreen, aPickedStateBecomesTheSlotsStateAndSourcesTheImportedFiles)
{
    const auto picked = lab::test::makeTempFolder ("picked");
    const auto state = sparseFile (picked.getChildFile ("preset.bin"), lab::maxRawStateBytes);
    const auto oversized = sparseFile (picked.getChildFile ("big.bin"), lab::maxRawStateBytes + 1);
    const auto midi = writeTextFile (picked.getChildFile ("song.mid"), "MThd");
    const auto audio = picked.getChildFile ("take one.wav");
    juce::AudioBuffer<float> samples (2, 480);
    samples.clear();
    lab::writeFloatWav (audio, samples, samples.getNumSamples(), 48000.0);

    MobileLab screen;
    screen.controls.instanceCountBox.setSelectedId (3, juce::sendNotificationSync);
    screen.hosting.slots[2].editedState.append ("edited", 6);
    screen.hosting.slots[2].stateTarget = "builtin:gain";
    screen.hosting.controlsInstance = std::make_unique<lab::test::StubProcessor>();
    screen.hosting.controlsInstanceSlot = 2;
    screen.hosting.controlsInstanceTarget = "builtin:gain";

    // A state for slot 3 (chosen while slot 3 was active) replaces its edits and drops the
    // instance that carried them.
    screen.importChosenFile (juce::URL (state), true, 2, false);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Imported into device storage");
    const auto copy = screen.hosting.slots[2].rawStateFile;
    EXPECT_EQ (copy.getParentDirectory(), importsFolder());
    EXPECT_TRUE (copy.getFileName().endsWith ("-preset.bin"));
    EXPECT_EQ (copy.getSize(), lab::maxRawStateBytes);
    EXPECT_EQ (screen.hosting.slots[2].editedState.getSize(), 0u);
    EXPECT_TRUE (screen.hosting.slots[2].stateTarget.isEmpty());
    EXPECT_EQ (screen.hosting.controlsInstance, nullptr);
    EXPECT_TRUE (screen.hosting.controlsInstanceTarget.isEmpty());

    // One byte over the limit: the message, and the slot keeps the state it had.
    screen.importChosenFile (juce::URL (oversized), true, 2, false);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "File is empty or exceeds the import size limit");
    EXPECT_EQ (screen.hosting.slots[2].rawStateFile, copy);

    // Sources: the MIDI flag decides which imported file the copy becomes.
    screen.importChosenFile (juce::URL (midi), false, 0, true);
    screen.importChosenFile (juce::URL (audio), false, 0, false);
    EXPECT_EQ (screen.hosting.importedMidiFile.loadFileAsString(), "MThd");
    EXPECT_EQ (screen.hosting.importedAudioFile.getSize(), audio.getSize());
    EXPECT_TRUE (screen.hosting.importedAudioFile.getFileName().endsWith (
        "-" + juce::File::createLegalFileName ("take one.wav")));
    EXPECT_EQ (screen.hosting.importedAudioFile.getParentDirectory(), importsFolder());
    EXPECT_EQ (screen.hosting.slots[0].rawStateFile, juce::File());

    // A cancelled dialog answers with an empty URL: nothing happens.
    screen.controls.statusLabel.setText ("unchanged", juce::dontSendNotification);
    screen.importChosenFile (juce::URL(), false, 0, false);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "unchanged");
    // The state, the MIDI file and the audio file: the refused state left no copy.
    EXPECT_EQ (importsFolder().findChildFiles (juce::File::findFiles, false).size(), 3);
}

TEST (ImportsScreen, anAudioSourceTheReadersCannotDecodeIsRefusedAtImport)
{
    const auto picked = lab::test::makeTempFolder ("undecodable");
    const auto good = picked.getChildFile ("good.wav");
    juce::AudioBuffer<float> samples (1, 480);
    samples.clear();
    lab::writeFloatWav (good, samples, samples.getNumSamples(), 48000.0);

    MobileLab screen;
    screen.importChosenFile (juce::URL (good), false, 0, false);
    ASSERT_EQ (screen.controls.statusLabel.getText(), "Imported into device storage");
    const auto previous = screen.hosting.importedAudioFile;

    // Text under an audio name, a RIFF header with nothing behind it, a MIDI file: each keeps the
    // source chosen before.
    for (const auto& [name, content] : { std::pair { "notes.wav", "just some text" },
                                         std::pair { "header.wav", "RIFF$___WAVEfmt " },
                                         std::pair { "song.mp3", "MThd" } })
    {
        screen.importChosenFile (juce::URL (writeTextFile (picked.getChildFile (name), content)), false, 0, false);
        EXPECT_EQ (screen.controls.statusLabel.getText(), "Cannot decode audio file") << name;
        EXPECT_EQ (screen.hosting.importedAudioFile, previous) << name;
    }
    // Only the copy of the source in use stays.
    EXPECT_EQ (importsFolder().findChildFiles (juce::File::findFiles, false), juce::Array<juce::File> { previous });
}

TEST (ImportsScreen, importingARawStateStopsLivePlayingWhicheverSlotPlays)
{
    if (std::getenv ("ZOLV_TEST_JACK") == nullptr)
        GTEST_SKIP() << "no JACK test server";
    const auto state = writeTextFile (lab::test::makeTempFolder ("state").getChildFile ("preset.bin"), "state");

    // Slot 1 plays live; the state is for slot 2.
    MobileLab screen;
    screen.controls.instanceCountBox.setSelectedId (2, juce::sendNotificationSync);
    screen.openSlotControls (false);
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.live.livePlayback.isActive(); }, 10000))
        << screen.controls.statusLabel.getText();
    ASSERT_EQ (screen.hosting.controlsInstanceSlot, 0);

    screen.importChosenFile (juce::URL (state), true, 1, false);
    EXPECT_FALSE (screen.live.livePlayback.isActive());
    EXPECT_EQ (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Imported into device storage");
    EXPECT_TRUE (screen.hosting.slots[1].rawStateFile.existsAsFile());
    // Slot 1's instance stays loaded: only its playing ended.
    EXPECT_NE (screen.hosting.controlsInstance, nullptr);
}

TEST (ImportsScreen, theFileDialogOpensOnlyWhileIdle)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    MobileLab screen;
    screen.run.runState = MobileLab::RunState::saving;
    screen.controls.importStateButton.onClick();
    lab::test::pumpMessages (50);
    EXPECT_EQ (screen.dialogs.fileChooser, nullptr);

    screen.run.runState = MobileLab::RunState::idle;
    screen.controls.chooseSourceFileButton.onClick();
    lab::test::pumpMessages (50);
    EXPECT_NE (screen.dialogs.fileChooser, nullptr);
    screen.dialogs.fileChooser.reset();
}

TEST (ImportsScreen, theShownTestIsExportedAsAZipAndRevealed)
{
    StubFileManager fileManager;
    MobileLab screen;

    // Nothing on show: the button does nothing.
    screen.controls.statusLabel.setText ("unchanged", juce::dontSendNotification);
    screen.controls.exportButton.onClick();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "unchanged");
    EXPECT_FALSE (screen.isBusy());

    const auto folder = makeShownTest (screen, "20260104-100000-Diagnostic-Synth-0000000a");
    writeTextFile (folder.getChildFile ("online").getChildFile (lab::runFiles::result), "{}");
    writeTextFile (folder.getChildFile (lab::runFiles::output), "RIFF");

    screen.controls.exportButton.onClick();
    EXPECT_EQ (screen.run.runState, MobileLab::RunState::exporting);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Preparing evidence ZIP...");
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return ! screen.isBusy(); }, 10000));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Evidence ZIP ready");

    const auto archive = testStorageFolder().getChildFile ("exports").getChildFile (folder.getFileName() + ".zip");
    juce::ZipFile zip (archive);
    juce::StringArray entries;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        entries.add (zip.getEntry (i)->filename);
    entries.sort (false);
    EXPECT_EQ (entries, juce::StringArray ("mobile-report.json", "online/result.json", "output.wav"));
    EXPECT_EQ (fileManager.openedArguments(), juce::StringArray (archive.getParentDirectory().getFullPathName()));

    // An exports folder that cannot be made: the message itself, idle again, nothing revealed.
    fileManager.record.deleteFile();
    testStorageFolder().getChildFile ("exports").deleteRecursively();
    writeTextFile (testStorageFolder().getChildFile ("exports"), "not a folder");
    screen.exportEvidenceZip();
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return ! screen.isBusy(); }, 10000));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Cannot create export folder");
    lab::test::pumpMessages (200);
    EXPECT_FALSE (fileManager.record.exists());
}

// No file manager: xdg-open ends with 3, or there is no xdg-open at all. The status line says so
// and where the file is, for the exported ZIP and for the selected WAV alike.
TEST (ImportsScreen, aFileManagerThatCannotOpenTheFileIsReportedWithThePath)
{
    MobileLab screen;
    const auto folder = makeShownTest (screen, "20260104-110000-Diagnostic-Synth-0000000b");
    juce::AudioBuffer<float> audio (1, 480);
    audio.clear();
    lab::writeFloatWav (folder.getChildFile (lab::runFiles::output), audio, audio.getNumSamples(), 48000.0);
    screen.fillAuditionSignals ({ { "Recorded output", "output.wav" } }, false);
    screen.updateControlStates();
    ASSERT_TRUE (screen.controls.revealButton.isEnabled());
    ASSERT_EQ (screen.selectedAuditionFile(), folder.getChildFile (lab::runFiles::output));
    const auto archive = testStorageFolder().getChildFile ("exports").getChildFile (folder.getFileName() + ".zip");

    {
        StubFileManager failing (3);
        screen.controls.exportButton.onClick();
        const auto expected = "Evidence ZIP ready / xdg-open failed (exit code 3): " + archive.getFullPathName();
        EXPECT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.controls.statusLabel.getText() == expected; },
                                                   10000))
            << screen.controls.statusLabel.getText();

        screen.controls.statusLabel.setText ("Complete / evidence saved on this device", juce::dontSendNotification);
        failing.record.deleteFile();
        screen.controls.revealButton.triggerClick();
        const auto wav = "Cannot reveal the WAV / xdg-open failed (exit code 3): "
                         + folder.getChildFile (lab::runFiles::output).getFullPathName();
        EXPECT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.controls.statusLabel.getText() == wav; }, 10000))
            << screen.controls.statusLabel.getText();
        EXPECT_EQ (failing.openedArguments(), juce::StringArray (folder.getFullPathName()));
    }

    // No opener on the search path at all.
    const auto previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", lab::test::makeTempFolder ("no-tools").getFullPathName().toRawUTF8(), 1);
    screen.controls.statusLabel.setText ("Complete / evidence saved on this device", juce::dontSendNotification);
    screen.controls.revealButton.triggerClick();
    const bool reported = lab::test::pumpMessagesUntil (
        [&]
        { return screen.controls.statusLabel.getText().startsWith ("Cannot reveal the WAV / xdg-open could not be started: "); },
        5000);
    ::setenv ("PATH", previousPath.toRawUTF8(), 1);
    EXPECT_TRUE (reported) << screen.controls.statusLabel.getText();

    // An opener that works says nothing more.
    StubFileManager working;
    screen.controls.statusLabel.setText ("Complete / evidence saved on this device", juce::dontSendNotification);
    screen.controls.revealButton.triggerClick();
    EXPECT_EQ (working.openedArguments(), juce::StringArray (folder.getFullPathName()));
    lab::test::pumpMessages (200);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Complete / evidence saved on this device");
}

TEST (ImportsScreen, theSettingsDialogSavesTheDeviceStateAndClosesAnUnusedDevice)
{
    if (! hasJackAndDisplay())
        GTEST_SKIP() << "no JACK dummy server or display (run through scripts/test.sh)";

    MobileLab screen;
    screen.run.runState = MobileLab::RunState::exporting;
    screen.controls.audioSettingsButton.onClick();
    EXPECT_EQ (screen.dialogs.audioSettingsWindow, nullptr);
    EXPECT_EQ (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);

    // Open with the device opened for it; the close button saves the state and closes it.
    screen.run.runState = MobileLab::RunState::idle;
    screen.controls.audioSettingsButton.onClick();
    ASSERT_NE (screen.dialogs.audioSettingsWindow, nullptr);
    EXPECT_TRUE (screen.dialogs.audioSettingsWindow->isVisible());
    EXPECT_NE (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr)
        << screen.controls.statusLabel.getText();
    chooseOneOutputChannel (screen.audioDevice.deviceManager);
    screen.dialogs.audioSettingsWindow->closeButtonPressed();
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.dialogs.audioSettingsWindow == nullptr; }, 2000));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Audio device settings updated");
    ASSERT_NE (screen.audioDevice.savedDeviceState, nullptr);
    EXPECT_EQ (screen.audioDevice.savedDeviceState->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);

    // A later opening gets the device chosen there.
    ASSERT_EQ (screen.openAudioDevice (0, 2, 48000.0, 256), "");
    EXPECT_EQ (screen.audioDevice.deviceManager.getAudioDeviceSetup().outputChannels.countNumberOfSetBits(), 1);
    screen.audioDevice.deviceManager.closeAudioDevice();

    // Escape acts as the close button.
    screen.audioDevice.savedDeviceState.reset();
    screen.openAudioSettings();
    ASSERT_NE (screen.dialogs.audioSettingsWindow, nullptr);
    chooseOneOutputChannel (screen.audioDevice.deviceManager);
    ASSERT_NE (screen.dialogs.audioSettingsWindow->getPeer(), nullptr);
    EXPECT_TRUE (
        screen.dialogs.audioSettingsWindow->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.dialogs.audioSettingsWindow == nullptr; }, 2000));
    EXPECT_NE (screen.audioDevice.savedDeviceState, nullptr);
    EXPECT_EQ (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);

    // The dialog left open while a recording plays: closing it keeps the device for the audition.
    screen.openAudioSettings();
    ASSERT_NE (screen.dialogs.audioSettingsWindow, nullptr);
    const auto folder = makeShownTest (screen, "20260104-110000-Diagnostic-Synth-0000000b");
    juce::AudioBuffer<float> audio (2, 48000);
    audio.clear();
    lab::writeFloatWav (folder.getChildFile (lab::runFiles::output), audio, audio.getNumSamples(), 48000.0);
    screen.showReport (screen.run.currentReport, false);
    screen.toggleAuditionPlayback();
    ASSERT_TRUE (screen.audition.isPlaying()) << screen.controls.statusLabel.getText();
    screen.dialogs.audioSettingsWindow->closeButtonPressed();
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.dialogs.audioSettingsWindow == nullptr; }, 2000));
    EXPECT_NE (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);

    // Opening the dialog while the recording plays stops the audition first.
    screen.openAudioSettings();
    EXPECT_FALSE (screen.audition.isPlaying());
    ASSERT_NE (screen.dialogs.audioSettingsWindow, nullptr);
    EXPECT_NE (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);
    screen.dialogs.audioSettingsWindow->closeButtonPressed();
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.dialogs.audioSettingsWindow == nullptr; }, 2000));
    EXPECT_EQ (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);

    // Closed, then opened again before the posted end arrives: that end leaves the new dialog open.
    screen.openAudioSettings();
    screen.dialogs.audioSettingsWindow->closeButtonPressed();
    screen.controls.statusLabel.setText ("Ready", juce::dontSendNotification);
    screen.openAudioSettings();
    auto* reopened = screen.dialogs.audioSettingsWindow.get();
    ASSERT_NE (reopened, nullptr);
    lab::test::pumpMessages (100);
    ASSERT_EQ (screen.dialogs.audioSettingsWindow.get(), reopened);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Ready");
    reopened->closeButtonPressed();
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return screen.dialogs.audioSettingsWindow == nullptr; }, 2000));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Audio device settings updated");
}
