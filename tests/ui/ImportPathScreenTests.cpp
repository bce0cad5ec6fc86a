// The screen's import path from the dialog to the slot: the file dialog's title and patterns, the
// slot captured when it opens, and a raw state at the 16 MiB limit taken into the slot's controls.
#include "analysis/FloatWav.h"
#include "imports/ImportTestSupport.h"
#include "runcontrol/SavedInputs.h"
#include "ui/ControlCatalogue.h"
#include "ui/MobileLab.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using lab::test::pumpMessagesUntil;

// Depth-first search that tests the component itself before its children and returns the first
// browser found, or nullptr when the tree holds none. The pointer belongs to the dialog, so it is
// good only while that dialog exists.
juce::FileBrowserComponent* browserIn (juce::Component& component)
{
    if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (&component))
        return browser;
    for (auto* child : component.getChildren())
        if (auto* browser = browserIn (*child))
            return browser;
    return nullptr;
}

// The framework's own dialog, which opens where the desktop has no native one (the test display).
juce::FileChooserDialogBox* openDialog()
{
    // The dialog appears only once the message loop runs, so this pumps messages for up to five
    // seconds. A timeout and a modal component of another type both give nullptr, which callers
    // must check before use.
    if (! pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 5000))
        return nullptr;
    return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
}

// Both conditions matter: a native dialog is not a JUCE component, so openDialog() would find
// nothing modal and time out.
bool frameworkDialogAvailable()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr
           && ! juce::FileChooser::isPlatformDialogAvailable();
}
} // namespace

TEST (ImportPathScreen, theDialogAsksForWhatTheButtonImports)
{
    if (! frameworkDialogAvailable())
        GTEST_SKIP() << "no display, or the desktop has a native file dialog";

    struct Case
    {
        const char* name;
        bool rawState;
        int sourceId;  // 0: the start-up source
        const char* title;
        juce::StringArray accepted, refused;
    };
    // Both source cases share one title, so only the patterns tell them apart: "a.mid" is refused
    // for imported audio and "a.wav" for imported MIDI.
    const Case cases[] = {
        { "raw state of slot 3", true, 0, "Choose a raw plug-in state for Slot #3", { "a.bin", "a.state" },
          { "a.wav", "a.mid", "a.json" } },
        { "audio source", false, lab::sourceChoice::importedAudio, "Choose an audio or MIDI file",
          { "a.wav", "a.aif", "a.aiff", "a.flac", "a.mp3" }, { "a.mid", "a.bin", "a.ogg" } },
        { "MIDI source", false, lab::sourceChoice::importedMidi, "Choose an audio or MIDI file", { "a.mid", "a.midi" },
          { "a.wav", "a.bin" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new screen for each case, so no slot or source choice carries over from the one
        // before.
        MobileLab screen;
        // Slot 3 must exist before it is selected. selectSlot() counts from zero, so index 2 is
        // the "Slot #3" of the title. The synchronous notification runs the box's handler before
        // the next line.
        screen.controls.instanceCountBox.setSelectedId (3, juce::sendNotificationSync);
        screen.selectSlot (2);
        if (c.sourceId != 0)
            screen.controls.sourceBox.setSelectedId (c.sourceId, juce::sendNotificationSync);
        // The button as a user presses it: a disabled one does nothing.
        (c.rawState ? screen.controls.importStateButton : screen.controls.chooseSourceFileButton).triggerClick();

        auto* dialog = openDialog();
        // A failed ASSERT leaves the whole test, so the remaining cases are not run either.
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), c.title);
        auto* browser = browserIn (*dialog);
        ASSERT_NE (browser, nullptr);
        // The filter is asked about names only, so these files need not exist.
        for (const auto& name : c.accepted)
            EXPECT_TRUE (browser->isFileSuitable (juce::File ("/picked").getChildFile (name))) << name;
        for (const auto& name : c.refused)
            EXPECT_FALSE (browser->isFileSuitable (juce::File ("/picked").getChildFile (name))) << name;
        // Dropping the chooser dismisses its dialog. The wait that follows keeps the next case's
        // openDialog() from picking up this one while it is still modal.
        screen.dialogs.fileChooser.reset();
        EXPECT_TRUE (pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 5000));
    }
}

TEST (ImportPathScreen, anEffectIsTestedWithImportedAudioInTheOrderTheScreenTakes)
{
    if (! frameworkDialogAvailable())
        GTEST_SKIP() << "no display, or the desktop has a native file dialog";

    const auto picked = lab::test::makeTempFolder ("picked");
    // Half a second at 48 kHz with a peak of 0.5, about -6 dBFS, which stands well clear of the
    // -40 dBFS threshold checked at the end.
    juce::AudioBuffer<float> tone (2, 24000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (c, i, 0.5f * (float) std::sin (0.06 * i));
    lab::writeFloatWav (picked.getChildFile ("tone.wav"), tone, tone.getNumSamples(), 48000.0);

    // 1. The effect in the plug-in box.
    MobileLab screen;
    // Combo box ids start at 1 because JUCE keeps 0 for "nothing selected", hence the + 1: list
    // index 0 is id 1. A target missing from the list gives -1 + 1 = 0, and the assertion below
    // then stops the test.
    screen.controls.targetBox.setSelectedId (screen.hosting.targetBoxIds.indexOf ("builtin:gain") + 1,
                                             juce::sendNotificationSync);
    ASSERT_EQ (screen.slotTarget (0), "builtin:gain");

    // The file button does nothing while the source box shows a factory source.
    screen.controls.chooseSourceFileButton.triggerClick();
    // triggerClick() only posts the click, so without pumping here the two checks below would pass
    // before the button had reacted.
    lab::test::pumpMessages (100);
    EXPECT_EQ (screen.dialogs.fileChooser, nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    // 2. "Imported audio" in the source box, then the file button; the dialog asks for audio.
    screen.controls.sourceBox.setSelectedId (lab::sourceChoice::importedAudio, juce::sendNotificationSync);
    screen.controls.chooseSourceFileButton.triggerClick();
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    auto* browser = browserIn (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->isFileSuitable (picked.getChildFile ("tone.wav")));
    // The typed name is resolved against the browser's current root, so the two together name the
    // picked file.
    browser->setRoot (picked);
    browser->setFileName ("tone.wav");
    // A non-zero result stands for the OK button; 0 would be a cancel. The answer is delivered
    // through the message loop, hence the wait.
    dialog->exitModalState (1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.hosting.importedAudioFile.existsAsFile(); }, 5000))
        << screen.controls.statusLabel.getText();
    // The source in use is a copy in the app's storage, not the picked file.
    EXPECT_EQ (screen.hosting.importedAudioFile.getParentDirectory(),
               lab::test::testStorageFolder().getChildFile ("imports"));

    // 3. Run test: the effect records the imported audio, not silence.
    screen.controls.durationSlider.setValue (1.0, juce::sendNotificationSync);
    screen.controls.tailSlider.setValue (0.0, juce::sendNotificationSync);
    screen.controls.runButton.triggerClick();
    // The click is posted, so the state is still idle here. Waiting for idle straight away would
    // succeed before the run had begun.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.run.runState != MobileLab::RunState::idle; }, 5000))
        << screen.controls.statusLabel.getText();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.run.runState == MobileLab::RunState::idle; }, 60000));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Complete / evidence saved on this device");
    EXPECT_EQ (screen.run.currentReport["status"].toString(), "measured");
    EXPECT_EQ (screen.run.currentReport["plugin_name"].toString(), "Diagnostic Gain");
    EXPECT_EQ (screen.run.currentReport["manifest"]["source"]["kind"].toString(), "audio_file");
    EXPECT_GT ((double) screen.run.currentReport["analysis"]["peak_dbfs"][0], -40.0);
}

TEST (ImportPathScreen, theStateGoesToTheSlotActiveWhenTheDialogOpened)
{
    if (! frameworkDialogAvailable())
        GTEST_SKIP() << "no display, or the desktop has a native file dialog";

    const auto picked = lab::test::makeTempFolder ("picked");
    // Short, known text, so the copy's content can be compared below.
    lab::test::writeTextFile (picked.getChildFile ("preset.bin"), "state");

    MobileLab screen;
    screen.controls.instanceCountBox.setSelectedId (3, juce::sendNotificationSync);
    screen.selectSlot (2);
    screen.controls.importStateButton.triggerClick();
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);

    // Another slot is selected before the answer comes.
    screen.selectSlot (0);
    auto* browser = browserIn (*dialog);
    ASSERT_NE (browser, nullptr);
    browser->setRoot (picked);
    browser->setFileName ("preset.bin");
    dialog->exitModalState (1);

    // Were the slot read when the answer arrives, the file would land in slot 0 and this wait
    // would time out.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.hosting.slots[2].rawStateFile.existsAsFile(); }, 5000))
        << screen.controls.statusLabel.getText();
    EXPECT_EQ (screen.hosting.slots[2].rawStateFile.loadFileAsString(), "state");
    EXPECT_EQ (screen.hosting.slots[0].rawStateFile, juce::File());
    // The import leaves the user's later selection alone.
    EXPECT_EQ (screen.hosting.activeSlot, 0);
}

TEST (ImportPathScreen, aRawStateOfExactlySixteenMiBOpensInTheSlotsControls)
{
    const auto picked = lab::test::makeTempFolder ("picked");
    const auto state = lab::test::sparseFile (picked.getChildFile ("preset.bin"), lab::maxRawStateBytes);

    MobileLab screen;
    // Called directly, without a dialog, so this test needs no display. The arguments mean a raw
    // state, for slot index 0, not MIDI.
    screen.importChosenFile (juce::URL (state), true, 0, false);
    ASSERT_EQ (screen.controls.statusLabel.getText(), "Imported into device storage");
    // The limit is inclusive: a file of exactly this size is copied whole.
    ASSERT_EQ (screen.hosting.slots[0].rawStateFile.getSize(), lab::maxRawStateBytes);

    // In the background live playing cannot start, but the state was read into the instance.
    screen.run.appActive = false;
    // Calling onClick() runs the handler at once, unlike triggerClick(). loadingControls must be
    // set by the time it returns, or the wait below would end immediately.
    screen.controls.playLiveButton.onClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! screen.run.loadingControls; }, 20000));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Return to the app before playing the plug-in");
    EXPECT_NE (screen.hosting.controlsInstance, nullptr);
}
