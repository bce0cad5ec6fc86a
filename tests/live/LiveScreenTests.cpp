// Live playing and the controls instance on a real main screen: a key press reaches the built-in
// synth and the VST3 test synth and sound comes out on the JACK dummy server; stopping leaves no
// held note and closes the device; the editor window hands its edits and gesture mismatches back;
// the failures that end a start before any sound.
#include "analysis/FloatWav.h"
#include "engine/Fixture.h"
#include "engine/RawStateFile.h"
#include "model/Json.h"
#include "runs/FakeAudioDevice.h"
#include "support/TestSupport.h"
#include "targets/TargetTestSupport.h"
#include "ui/ControlCatalogue.h"
#include "ui/MobileLab.h"
#include "ui/PluginContent.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The home folder is replaced before a test body runs and restored after it ends, so each screen
// created in a body lives entirely inside the temporary folder.
class LiveScreen : public testing::Test
{
protected:
    // Only the variable's presence counts, not its value. Tests that need a real audio device skip
    // without it.
    static bool jackAvailable() { return std::getenv ("ZOLV_TEST_JACK") != nullptr; }

    // Plug-in discovery looks in the home folder: a fresh one per test.
    lab::test::ScopedEnvironment home { "HOME", lab::test::makeTempFolder ("home").getFullPathName() };
};

// Loading an instance and closing a window finish through the message queue, so a test has to pump
// messages while it waits; a plain sleep would block the very work it waits for.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    return lab::test::pumpMessagesUntil (condition, timeoutMs);
}

// Gives null when no controls instance is loaded or when it is not the built-in fixture, so the
// result has to be checked before use.
lab::Fixture* fixtureOf (MobileLab& screen)
{
    return dynamic_cast<lab::Fixture*> (screen.hosting.controlsInstance.get());
}

// Reads the voices under the processor's callback lock, which the device callback holds while it
// processes.
bool anyKeyDown (lab::Fixture& fixture)
{
    const juce::ScopedLock processing (fixture.getCallbackLock());
    // A voice that is still active counts even when its key is up, so false means that nothing is
    // held and nothing is still sounding.
    for (int v = 0; v < lab::Fixture::numVoices; ++v)
        if (fixture.getVoice (v).keyDown || fixture.getVoice (v).active)
            return true;
    return false;
}

// Presses a key on the screen's keyboard state and waits for sound on the device's outputs.
bool keyPressSounds (MobileLab& screen, int note)
{
    // JUCE measures the level only while someone holds this reference, so it is taken before the
    // note is sent and kept through the wait.
    auto meter = screen.audioDevice.deviceManager.getOutputLevelGetter();
    // The note is left held on purpose. A caller has to release it or stop playing.
    screen.live.livePlayback.keyboardState.noteOn (1, note, 1.0f);
    return waitUntil ([&] { return meter->getCurrentLevel() > 0.01; }, 5000);
}
} // namespace

// Walks one built-in instance through start, stop, restart, a change of MIDI input and a
// saved-test action. The same processor is kept between the plays, so a voice left on at a stop
// would still sound at the next start.
TEST_F (LiveScreen, builtInSynthPlaysFromTheKeyboardAndStopsWithoutHeldNotes)
{
    if (! jackAvailable())
        GTEST_SKIP() << "no JACK dummy server (run through scripts/test.sh)";

    MobileLab screen;
    // Set before the start because saved parameters are applied while the instance loads. The
    // fixture's first parameter is checked against 0.25 below.
    screen.hosting.slots[0].savedParameters = juce::JSON::parse (R"({"gain": 0.25})");
    // The click handler is called directly. It only begins the load, so the test has to wait for
    // playback to become active.
    screen.controls.playLiveButton.onClick();
    ASSERT_TRUE (waitUntil ([&] { return screen.live.livePlayback.isActive(); }))
        << screen.controls.statusLabel.getText();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Live plug-in / play on-screen keys or the selected MIDI input");
    EXPECT_EQ (screen.run.runState, MobileLab::RunState::idle);
    EXPECT_FALSE (screen.run.loadingControls);
    // Playing live must not open the editor window.
    EXPECT_EQ (screen.hosting.pluginWindow, nullptr);
    auto* fixture = fixtureOf (screen);
    ASSERT_NE (fixture, nullptr);
    EXPECT_FLOAT_EQ (fixture->getParameters()[0]->getValue(), 0.25f);
    EXPECT_EQ (screen.hosting.controlsInstanceTarget, "builtin:synth");

    // A SysEx message from the keyboard path is dropped.
    EXPECT_FALSE (screen.live.livePlayback.queueMidiMessage (juce::MidiMessage::createSysExMessage ("\x01\x02", 2)));
    EXPECT_TRUE (keyPressSounds (screen, 60));
    EXPECT_TRUE (anyKeyDown (*fixture));

    // Stopping with the key still held ends its voice in the processor and closes the device.
    screen.controls.playLiveButton.onClick();
    // The same button stops playback when it is already running, and the stop is complete when the
    // handler returns.
    EXPECT_FALSE (screen.live.livePlayback.isActive());
    EXPECT_EQ (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Live plug-in stopped / edits retained for the next test");
    // Both sides are checked: the keyboard state is what the screen shows, the voices are what the
    // processor holds. Clearing only the first would leave a note hanging in the kept instance.
    EXPECT_FALSE (screen.live.livePlayback.keyboardState.isNoteOn (1, 60));
    EXPECT_FALSE (anyKeyDown (*fixture));

    // The loaded processor is played again at once, without a new load.
    screen.controls.playLiveButton.onClick();
    // No waiting here: the instance is already loaded, so playback is active when the handler
    // returns.
    EXPECT_TRUE (screen.live.livePlayback.isActive());
    EXPECT_EQ (fixtureOf (screen), fixture);
    EXPECT_FALSE (anyKeyDown (*fixture));

    // Ending an audition leaves the device to live playing.
    screen.stopAuditionPlayback();
    EXPECT_TRUE (screen.live.livePlayback.isActive());
    // Auditions and live playing share one device manager, so ending an audition may close the
    // device only when live playing is not using it.
    EXPECT_NE (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);

    // Switching the MIDI input first silences the keys; an input that is gone is refused.
    screen.live.livePlayback.keyboardState.noteOn (1, 62, 1.0f);
    EXPECT_EQ (screen.live.livePlayback.connectMidiInput (""), "");
    // Choosing no input while none is connected changes nothing, so the held key stays down. The
    // request for a vanished input below releases it even though the request is refused.
    EXPECT_TRUE (screen.live.livePlayback.keyboardState.isNoteOn (1, 62));
    EXPECT_EQ (screen.live.livePlayback.connectMidiInput ("zolv-vanished-input"),
               "The selected MIDI input is no longer available. Refresh the MIDI inputs.");
    EXPECT_FALSE (screen.live.livePlayback.keyboardState.isNoteOn (1, 62));
    // A refused input does not end playback; the on-screen keys still work.
    EXPECT_TRUE (screen.live.livePlayback.isActive());

    // A saved-test action stops live playing first.
    screen.emptyRecycleBin();
    EXPECT_FALSE (screen.live.livePlayback.isActive());
    // The device is already closed when the action returns, without any messages being pumped.
    EXPECT_EQ (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (screen.controls.statusLabel.getText().startsWith ("Recycle bin emptied"));
}

// Follows an edit from the editor window into the slot's state and back into a newly loaded
// instance, with a parameter gesture mismatch recorded in between.
TEST_F (LiveScreen, editorWindowHandsEditsAndGestureMismatchesBack)
{
    if (! jackAvailable())
        GTEST_SKIP() << "no JACK dummy server (run through scripts/test.sh)";

    MobileLab screen;
    screen.controls.pluginControlsButton.onClick();
    ASSERT_TRUE (waitUntil ([&] { return screen.hosting.pluginWindow != nullptr; }))
        << screen.controls.statusLabel.getText();
    // Opening the controls also starts live playing, so the keyboard in the window can be heard.
    EXPECT_TRUE (screen.live.livePlayback.isActive());
    auto* content = screen.hosting.pluginWindow->getPluginContent();
    ASSERT_NE (content, nullptr);
    ASSERT_NE (content->getKeyboard(), nullptr);
    // The built-in synth is shown in JUCE's generic editor, which lists its parameters.
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (&content->getEditor()), nullptr);

    auto* gain = screen.hosting.controlsInstance->getParameters()[0];
    // A complete begin and end pair, so closing the window must not report a mismatch. The value
    // 0.75 is looked for again at the end of the test.
    gain->beginChangeGesture();
    gain->setValueNotifyingHost (0.75f);
    gain->endChangeGesture();
    screen.hosting.pluginWindow->closeButtonPressed();
    // The window goes away through the message queue, so the test pumps until the pointer is null.
    ASSERT_TRUE (waitUntil ([&] { return screen.hosting.pluginWindow == nullptr; }));
    // Closing the editor ends neither playback nor the instance; it only stores the edited state
    // in the slot.
    EXPECT_TRUE (screen.live.livePlayback.isActive());
    ASSERT_NE (screen.hosting.controlsInstance, nullptr);
    EXPECT_GT (screen.hosting.slots[0].editedState.getSize(), 0u);
    EXPECT_EQ (screen.hosting.slots[0].stateTarget, "builtin:synth");
    EXPECT_FALSE (screen.evidence.evidenceText.getText().startsWith ("Plug-in parameter gesture mismatch"));

    // A gesture end without its begin while the window is open is recorded when it closes.
    screen.showPluginWindow (*screen.hosting.controlsInstance);
    // The window was reopened on the same instance, so the gain pointer taken earlier is still
    // valid here.
    gain->endChangeGesture();
    screen.hosting.pluginWindow->closeButtonPressed();
    ASSERT_TRUE (waitUntil ([&] { return screen.hosting.pluginWindow == nullptr; }));
    // The evidence starts with a sentence for the reader, then a blank line and the JSON report.
    EXPECT_TRUE (screen.evidence.evidenceText.getText().startsWith (
        "Plug-in parameter gesture mismatch observed while controls were open. Audio testing remains available.\n\n{"));
    EXPECT_TRUE (screen.evidence.evidenceText.getText().contains ("\"unmatched_end_count\": 1"));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Plug-in controls / parameter gesture mismatch recorded");

    // Another slot: live playing stops and slot 1's instance goes, its edits kept in slot 1.
    screen.hosting.slots[0].editedState.reset();
    // Two instances are needed before slot index 1 can be selected. The box changes silently, so
    // that selectSlot alone causes what follows.
    screen.controls.instanceCountBox.setSelectedId (2, juce::dontSendNotification);
    // The gain pointer must not be used after this call, because the instance that owned the
    // parameter is given up.
    screen.selectSlot (1);
    EXPECT_FALSE (screen.live.livePlayback.isActive());
    EXPECT_EQ (screen.hosting.controlsInstance, nullptr);
    EXPECT_EQ (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);
    // The state was emptied just before the switch, so its size now proves that leaving the slot
    // saved it again.
    EXPECT_GT (screen.hosting.slots[0].editedState.getSize(), 0u);

    // The kept state is restored into the next controls instance of slot 1.
    screen.selectSlot (0);
    screen.controls.playLiveButton.onClick();
    ASSERT_TRUE (waitUntil ([&] { return screen.live.livePlayback.isActive(); }))
        << screen.controls.statusLabel.getText();
    // The value has gone from the parameter into the saved state and from there into a new
    // instance, which would not start at 0.75 by itself.
    EXPECT_FLOAT_EQ (screen.hosting.controlsInstance->getParameters()[0]->getValue(), 0.75f);
    screen.stopLivePlugin();
}

// Covers two ways to obtain a controls instance: taking over one that a warm run kept, which needs
// no load, and replacing one whose target no longer matches the box, which must save the old edits
// first.
TEST_F (LiveScreen, warmInstanceIsTakenOverAndAChangedTargetSavesTheOldEditsFirst)
{
    if (! jackAvailable())
        GTEST_SKIP() << "no JACK dummy server (run through scripts/test.sh)";

    MobileLab screen;
    auto warm = std::make_unique<lab::Fixture> ("builtin:synth");
    // Ownership moves into the retained list below, so a plain pointer is kept to show later that
    // this very object became the controls instance.
    auto* warmFixture = warm.get();
    warm->getParameters()[0]->setValueNotifyingHost (0.5f);
    // The processors, targets and instance ids are parallel lists, so each retained instance needs
    // one entry in all three at the same index.
    screen.run.retainedInstances.processors.push_back (std::move (warm));
    screen.run.retainedInstances.targets.add ("builtin:synth");
    screen.run.retainedInstances.instanceIds.add (1);

    // The retained instance becomes the controls instance without a load; its state goes to slot 1.
    screen.controls.playLiveButton.onClick();
    // Playback is expected at once, without pumping, because a takeover involves no asynchronous
    // load.
    EXPECT_TRUE (screen.live.livePlayback.isActive()) << screen.controls.statusLabel.getText();
    EXPECT_EQ (screen.hosting.controlsInstance.get(), warmFixture);
    // The retained list must give the instance up, otherwise a later warm run and the live player
    // would use the same processor.
    EXPECT_TRUE (screen.run.retainedInstances.processors.empty());
    EXPECT_EQ (screen.hosting.slots[0].stateTarget, "builtin:synth");
    EXPECT_GT (screen.hosting.slots[0].editedState.getSize(), 0u);

    // Another target in the box: the old instance's edits are saved into its slot, then the new
    // target loads.
    screen.hosting.slots[0].editedState.reset();
    // Item ids are list positions plus one, since JUCE reserves 0 for no selection. A missing
    // target gives -1 + 1 = 0, which the next check catches.
    const auto gainId = screen.hosting.targetBoxIds.indexOf ("builtin:gain") + 1;
    ASSERT_GT (gainId, 0);
    // The box changes without running its handler, so it disagrees with the loaded instance when
    // openSlotControls is called; that mismatch is what the test is about.
    screen.controls.targetBox.setSelectedId (gainId, juce::dontSendNotification);
    screen.openSlotControls (false);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Loading Slot #1 controls...");
    EXPECT_EQ (screen.hosting.controlsInstance, nullptr);
    EXPECT_GT (screen.hosting.slots[0].editedState.getSize(), 0u);
    // The saved state keeps the name of the plug-in it came from, although the box already shows
    // another, so it is not mistaken for the new target's state.
    EXPECT_EQ (screen.hosting.slots[0].stateTarget, "builtin:synth");
    ASSERT_TRUE (waitUntil ([&] { return screen.live.livePlayback.isActive(); }))
        << screen.controls.statusLabel.getText();
    EXPECT_EQ (screen.hosting.controlsInstanceTarget, "builtin:gain");
    screen.stopLivePlugin();
}

// Runs the path from key to sound through a real VST3 plug-in with its editor open, then checks
// that closing the editor saves the state and that stopping keeps the instance.
TEST_F (LiveScreen, vst3SynthPlaysFromTheKeyboardWithItsEditorOpen)
{
    if (! jackAvailable())
        GTEST_SKIP() << "no JACK dummy server (run through scripts/test.sh)";

    MobileLab screen;
    const juce::File bundle (ZOLV_TEST_VST3_SYNTH);
    ASSERT_TRUE (bundle.exists()) << ZOLV_TEST_VST3_SYNTH;
    screen.addPluginFile (bundle);
    // Adding the file has also put it into the first slot, so the controls button loads this
    // plug-in without a further choice.
    ASSERT_EQ (screen.slotTarget (0), bundle.getFullPathName());

    screen.controls.pluginControlsButton.onClick();
    EXPECT_TRUE (screen.controls.statusLabel.getText().startsWith ("Loading Slot #1 controls..."));
    ASSERT_TRUE (waitUntil ([&] { return screen.hosting.pluginWindow != nullptr; }))
        << screen.controls.statusLabel.getText();
    EXPECT_TRUE (screen.live.livePlayback.isActive());
    // The window must show the processor's own active editor and not a second one made for
    // display.
    EXPECT_EQ (screen.hosting.controlsInstance->getActiveEditor(),
               &screen.hosting.pluginWindow->getPluginContent()->getEditor());

    EXPECT_TRUE (keyPressSounds (screen, 64));
    // The helper leaves its note held, so it is released here before the editor is closed.
    screen.live.livePlayback.keyboardState.noteOff (1, 64, 0.0f);

    screen.hosting.pluginWindow->closeButtonPressed();
    ASSERT_TRUE (waitUntil ([&] { return screen.hosting.pluginWindow == nullptr; }));
    EXPECT_GT (screen.hosting.slots[0].editedState.getSize(), 0u);
    screen.stopLivePlugin();
    EXPECT_EQ (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);
    // Stopping closes the device but keeps the loaded instance, so it can be played again without
    // a load.
    EXPECT_NE (screen.hosting.controlsInstance, nullptr);
}

// The slot's state is shown in two places, the slot list and the status line. The test changes
// state and source in turn and expects both places to agree after each change.
TEST_F (LiveScreen, theActiveSlotsStateLineReadsWhatTheSlotListAndTheSourceBoxShow)
{
    if (! jackAvailable())
        GTEST_SKIP() << "no JACK dummy server (run through scripts/test.sh)";

    MobileLab screen;
    // The list is read when the lambda is called, not when it is made, so the expected line
    // follows the label shown at that moment.
    const auto lineOf = [&screen]
    {
        return "Slot #1 state: " + screen.controls.instanceRoster.getRows()[0].stateLabel + " / source: ";
    };

    // An imported audio source, then a VST3 effect edited in its editor.
    const auto wav = lab::test::makeTempFolder ("source").getChildFile ("source.wav");
    // 4800 silent samples at 48000 Hz are 0.1 seconds. The content does not matter, only that the
    // file exists and that its name appears in the status line.
    juce::AudioBuffer<float> audio (2, 4800);
    audio.clear();
    lab::writeFloatWav (wav, audio, audio.getNumSamples(), 48000.0);
    screen.hosting.importedAudioFile = wav;
    // The synchronous notification runs the box's handler before the call returns. The file is set
    // first, so the handler finds it.
    screen.controls.sourceBox.setSelectedId (lab::sourceChoice::importedAudio, juce::sendNotificationSync);
    const juce::File bundle (ZOLV_TEST_VST3_GAIN);
    ASSERT_TRUE (bundle.exists()) << ZOLV_TEST_VST3_GAIN;
    screen.addPluginFile (bundle);
    screen.controls.pluginControlsButton.onClick();
    ASSERT_TRUE (waitUntil ([&] { return screen.hosting.pluginWindow != nullptr; }))
        << screen.controls.statusLabel.getText();
    // The state reads as edited as soon as the controls are open, before any parameter is moved.
    EXPECT_EQ (screen.controls.instanceRoster.getRows()[0].stateLabel, "edited");
    EXPECT_EQ (screen.controls.slotStatusLabel.getText(), "Slot #1 state: edited / source: source.wav");
    screen.hosting.controlsInstance->getParameters()[0]->setValueNotifyingHost (0.3f);
    screen.hosting.pluginWindow->closeButtonPressed();
    ASSERT_TRUE (waitUntil ([&] { return screen.hosting.pluginWindow == nullptr; }));
    EXPECT_EQ (screen.controls.instanceRoster.getRows()[0].stateLabel, "edited");
    EXPECT_EQ (screen.controls.slotStatusLabel.getText(), "Slot #1 state: edited / source: source.wav");

    // Slot 1 to another plug-in, then a factory source.
    screen.selectTargetById ("builtin:gain", true);
    EXPECT_EQ (screen.controls.slotStatusLabel.getText(), lineOf() + "source.wav");
    // Id 1 is a factory source. The check on the box's text below guards against a reordered
    // catalogue, which would otherwise make the later failures hard to read.
    screen.controls.sourceBox.setSelectedId (1, juce::sendNotificationSync);
    ASSERT_EQ (screen.controls.sourceBox.getText(), "Factory MIDI / envelope");
    EXPECT_EQ (screen.controls.instanceRoster.getRows()[0].stateLabel, "factory");
    EXPECT_EQ (screen.controls.slotStatusLabel.getText(), "Slot #1 state: factory / source: Factory MIDI / envelope");
}

// When the saved output is missing, another device is opened and the status line has to say so
// once. The second case names a device that exists and must add nothing.
TEST_F (LiveScreen, aSavedDeviceThatIsGoneStaysNamedInTheLiveStatusLine)
{
    if (! jackAvailable())
        GTEST_SKIP() << "no JACK dummy server (run through scripts/test.sh)";

    struct Case
    {
        const char* savedOutput;
        juce::String status;
    };
    const juce::String live ("Live plug-in / play on-screen keys or the selected MIDI input");
    // The dummy server's device is called system, so "gone-device" falls back to it while "system"
    // matches directly.
    for (const auto& [savedOutput, status] : { Case { "gone-device", live + " / Saved audio device unavailable / opened JACK: system" },
                                               Case { "system", live } })
    {
        MobileLab screen;
        // The saved state is put in place before the start, because the device is opened only when
        // playing begins.
        screen.audioDevice.savedDeviceState =
            juce::parseXML (juce::String (R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName=")")
                                                              + savedOutput + "\"/>");
        screen.controls.playLiveButton.onClick();
        ASSERT_TRUE (waitUntil ([&] { return screen.live.livePlayback.isActive(); }))
            << screen.controls.statusLabel.getText();
        EXPECT_EQ (screen.controls.statusLabel.getText(), status) << savedOutput;

        // A second start while playing opens nothing and names nothing again.
        screen.playPluginLive (*screen.hosting.controlsInstance, false);
        // The device is already open, so the note about the unavailable one is gone from the line
        // in both cases.
        EXPECT_EQ (screen.controls.statusLabel.getText(), live) << savedOutput;
        screen.stopLivePlugin();
    }
}

// The input disappears between filling the box and pressing play. The instance still loads, but
// the start ends with a message and leaves no device open.
TEST_F (LiveScreen, vanishedMidiInputEndsTheStartWithItsMessage)
{
    if (! jackAvailable())
        GTEST_SKIP() << "no JACK dummy server (run through scripts/test.sh)";

    MobileLab screen;
    ASSERT_GE (screen.controls.midiInputBox.getNumItems(), 1);
    EXPECT_EQ (screen.controls.midiInputBox.getItemText (0), "On-screen keyboard only");
    EXPECT_EQ (screen.controls.midiInputBox.getSelectedId(), 1);
    screen.live.midiInputIds.add ("zolv-vanished-input");
    // The id is worked out after the input was added to the list. With no other inputs the list
    // has 1 entry and the item gets id 2, which maps back to index 0.
    screen.controls.midiInputBox.addItem ("Vanished", screen.live.midiInputIds.size() + 1);
    screen.controls.midiInputBox.setSelectedId (screen.live.midiInputIds.size() + 1, juce::dontSendNotification);

    screen.controls.playLiveButton.onClick();
    // Playback never becomes active here, so the wait is for the instance to be present and the
    // loading flag to be cleared.
    ASSERT_TRUE (waitUntil ([&] { return screen.hosting.controlsInstance != nullptr
                                        && ! screen.run.loadingControls; }));
    EXPECT_EQ (screen.controls.statusLabel.getText(),
               "The selected MIDI input is no longer available. Refresh the MIDI inputs.");
    EXPECT_FALSE (screen.live.livePlayback.isActive());
    EXPECT_EQ (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (screen.run.runState, MobileLab::RunState::idle);

    // Refreshing drops the input that is gone and goes back to the on-screen keyboard.
    screen.refreshMidiInputs();
    EXPECT_EQ (screen.controls.midiInputBox.getSelectedId(), 1);
    // The made-up input is not among the system's devices, so rebuilding the list removes it and
    // the selection falls back to id 1.
    EXPECT_FALSE (screen.live.midiInputIds.contains ("zolv-vanished-input"));
}

// No JACK check is needed: both starts fail before a device is opened, one while the state is read
// and one after the load, because the app is not in front.
TEST_F (LiveScreen, failuresBeforeTheDeviceLeaveLivePlayingOff)
{
    {
        MobileLab screen;
        const auto big = lab::test::makeTempFolder ("state").getChildFile ("big.bin");
        // One byte over the limit, the smallest size that must be refused.
        juce::MemoryBlock bytes ((size_t) lab::InstanceSlot::maxEditedStateBytes + 1, true);
        ASSERT_TRUE (big.replaceWithData (bytes.getData(), bytes.getSize()));
        screen.hosting.slots[0].rawStateFile = big;
        screen.controls.playLiveButton.onClick();
        // The click has only begun the load at this point. The state must return to idle after the
        // failure, or the screen would stay busy.
        EXPECT_EQ (screen.run.runState, MobileLab::RunState::preparing);
        ASSERT_TRUE (waitUntil ([&] { return ! screen.run.loadingControls; }));
        EXPECT_EQ (screen.controls.statusLabel.getText(), "Raw plug-in state exceeds 16 MiB");
        EXPECT_EQ (screen.run.runState, MobileLab::RunState::idle);
        EXPECT_FALSE (screen.live.livePlayback.isActive());
        // Reading the state failed, so no half-restored instance may be left behind.
        EXPECT_EQ (screen.hosting.controlsInstance, nullptr);
    }
    {
        MobileLab screen;
        screen.run.appActive = false;
        screen.controls.playLiveButton.onClick();
        // Unlike the oversized state, this refusal comes after loading, so the instance stays
        // available for a later start.
        ASSERT_TRUE (waitUntil ([&] { return screen.hosting.controlsInstance != nullptr
                                            && ! screen.run.loadingControls; }));
        EXPECT_EQ (screen.controls.statusLabel.getText(), "Return to the app before playing the plug-in");
        EXPECT_FALSE (screen.live.livePlayback.isActive());
        EXPECT_EQ (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);
    }
}

// A device may restart on its own thread, where the plug-in is not prepared again. The player then
// only has a waiting processor, and a watchdog has to end playback. The fake device makes this
// repeatable without JACK.
TEST_F (LiveScreen, aDeviceRestartOffTheMessageThreadEndsLivePlayingUnprepared)
{
    MobileLab screen;
    lab::test::FakeDeviceSettings settings;
    settings.rate = 48000.0;
    // Installed before the play button is pressed, so live playing opens the fake device instead
    // of a real one.
    lab::test::useFakeDevice (screen.audioDevice.deviceManager, screen.audioDevice.savedDeviceState, settings);

    screen.controls.playLiveButton.onClick();
    ASSERT_TRUE (waitUntil ([&] { return screen.live.livePlayback.isActive(); }))
        << screen.controls.statusLabel.getText();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Live plug-in / play on-screen keys or the selected MIDI input");

    // Prepared and playing: the watchdog leaves it alone well past its bound.
    lab::test::pumpMessages (1500);
    EXPECT_TRUE (screen.live.livePlayback.isActive());
    // Being active is not enough: the watchdog looks for a processor that is prepared, and this is
    // the condition the restart breaks.
    EXPECT_TRUE (screen.live.livePlayback.getPlayer().isPlayingPrepared());

    // The restart leaves the processor waiting, unprepared: live playing ends instead of playing
    // silence.
    settings.restartOnDeviceThread = true;
    // Messages are pumped for up to 5 seconds, since the watchdog ends playback by itself some
    // time after the restart.
    ASSERT_TRUE (waitUntil ([&] { return ! screen.live.livePlayback.isActive(); }, 5000));
    EXPECT_EQ (screen.controls.statusLabel.getText(), "The plug-in could not be prepared for live playing.");
    EXPECT_EQ (screen.audioDevice.deviceManager.getCurrentAudioDevice(), nullptr);
    // Only playback ends. The loaded instance and its edits stay with the screen.
    EXPECT_NE (screen.hosting.controlsInstance, nullptr);
    // The processor must not stay pending in the player, where a later device start would prepare
    // it unasked.
    EXPECT_EQ (screen.live.livePlayback.getPlayer().getPendingProcessor(), nullptr);
}

TEST (RawStateFile, readsWholeFilesWithinTheLimit)
{
    const auto folder = lab::test::makeTempFolder ("raw");
    const auto small = folder.getChildFile ("small.bin");
    ASSERT_TRUE (small.replaceWithText ("state"));
    EXPECT_EQ (lab::readRawStateFile (small).toString(), "state");
    const auto empty = folder.getChildFile ("empty.bin");
    ASSERT_TRUE (empty.create());
    // An empty file is valid and gives an empty block; only a file that cannot be read is an
    // error.
    EXPECT_EQ (lab::readRawStateFile (empty).getSize(), 0u);
    try
    {
        lab::readRawStateFile (folder.getChildFile ("missing.bin"));
        // Reached only when no exception was thrown. An exception of another type is not caught
        // here and fails the test as well.
        FAIL() << "a missing file was read";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Cannot read state");
    }
}
