// The main screen's live playing: the controls instance on the audio device with the on-screen
// keyboards and the chosen MIDI input, and the list of MIDI inputs. Message thread only.
#include "ui/MobileLab.h"

#include "engine/SampleRateMismatch.h"

#include <stdexcept>

// Keeps live playing consistent around one shared question, whether live.livePlayback is active. A
// start runs in a fixed order: open the device, start the processor on it, connect the chosen MIDI
// input. A failure at any of these steps undoes the earlier ones and is rethrown to the caller.
// The MIDI box and live.midiInputIds are rebuilt together, because a box ID has meaning only as a
// position in that list. The handlers act on a running session at once, while a choice made when
// nothing is live is read at the next start.
void MobileLab::playPluginLive (juce::AudioProcessor& processor, bool showWindow)
{
    if (! run.appActive)
        throw std::runtime_error ("Return to the app before playing the plug-in");

    // The box's item ID is the rate itself, and an ID of 0 means nothing is selected, so 48000 is
    // used.
    const auto requestedRate = (double) (controls.sampleRateBox.getSelectedId() > 0
                                         ? controls.sampleRateBox.getSelectedId() : 48000);
    juce::String deviceNote;
    // When live playing is already active, the device and processor are left running and just the
    // state, status line and window are refreshed.
    if (! live.livePlayback.isActive())
    {
        try
        {
            stopAuditionPlayback();
            const auto bufferSize = controls.bufferSizeBox.getSelectedId() > 0 ? controls.bufferSizeBox.getSelectedId()
                : 256;
            const auto deviceError = openAudioDevice (0, 2, requestedRate, bufferSize);
            if (deviceError.isNotEmpty())
                throw std::runtime_error (("Cannot start audio output: " + deviceError).toStdString());
            deviceNote = audioDevice.deviceOpeningStatus;
            // A processor keeps the play head as a plain pointer, so an earlier one is cleared
            // before audio starts.
            processor.setPlayHead (nullptr);
            if (const auto error = live.livePlayback.start (audioDevice.deviceManager, processor); error.isNotEmpty())
                throw std::runtime_error (error.toStdString());
            const auto input = lab::midiInputForBoxId (live.midiInputIds, controls.midiInputBox.getSelectedId());
            if (const auto error = live.livePlayback.connectMidiInput (input); error.isNotEmpty())
                throw std::runtime_error (error.toStdString());
            // The screen's platform subscription (made at construction) forwards notifications.
            live.liveAudioConfiguration = lab::mobilePlatform::platformInfo();
        }
        catch (...)
        {
            // The failure may have come before or after the start, so playback is stopped before
            // the device beneath it is closed.
            live.livePlayback.stop();
            audioDevice.deviceManager.closeAudioDevice();
            throw;
        }
    }

    run.runState = RunState::idle;
    run.loadingControls = false;
    // The slot lines name the processor now loaded for the slot.
    updateSlotStatus();
    updateControlStates();

    auto* device = audioDevice.deviceManager.getCurrentAudioDevice();
    const auto actualRate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    const auto rates = lab::detectSampleRateMismatch (requestedRate, actualRate);
    auto status = rates.mismatch ? lab::rateFallbackText (rates, "Live plug-in at", "play keys or MIDI")
                                 : juce::String ("Live plug-in / play on-screen keys or the selected MIDI input");
    // The device that stood in for the saved one stays named in the line live playing leaves.
    if (deviceNote.isNotEmpty())
        status << " / " << deviceNote;
    setStatus (status);

    if (showWindow)
        showPluginWindow (processor);
    if (selfCheckHooks.livePlayingStarted != nullptr)
        selfCheckHooks.livePlayingStarted (*this);
}

void MobileLab::stopLivePlugin()
{
    // Read before stop() ends the activity. When nothing was live the method returns early, so a
    // device opened for a pass stays open.
    const auto wasLive = live.livePlayback.isActive();
    live.livePlayback.stop();
    if (! wasLive)
        return;
    audioDevice.deviceManager.closeAudioDevice();
    updateControlStates();
    setStatus ("Live plug-in stopped / edits retained for the next test");
}

void MobileLab::refreshMidiInputs()
{
    // The old selection must be resolved through the old list before both are cleared.
    const auto previous = lab::midiInputForBoxId (live.midiInputIds, controls.midiInputBox.getSelectedId());
    // A notification here would run onChange against a half-built list.
    controls.midiInputBox.clear (juce::dontSendNotification);
    live.midiInputIds.clear();
    controls.midiInputBox.addItem ("On-screen keyboard only", 1);
    for (const auto& input : juce::MidiInput::getAvailableDevices())
    {
        live.midiInputIds.add (input.identifier);
        const auto name = input.name.isNotEmpty() ? input.name : input.identifier;
        // The size is taken after the add, so the first input gets ID 2, next to ID 1 for the
        // on-screen keyboard.
        controls.midiInputBox.addItem (name.isNotEmpty() ? name : juce::String ("MIDI input"), live.midiInputIds.size()
                                       + 1);
    }
    const auto index = previous.isNotEmpty() ? live.midiInputIds.indexOf (previous) : -1;
    // Index 0 gives ID 2. An input that has disappeared gives -1 and falls back to ID 1.
    controls.midiInputBox.setSelectedId (index >= 0 ? index + 2 : 1, juce::dontSendNotification);

    // The selection was restored silently, so a running session must be reconnected here.
    if (live.livePlayback.isActive())
    {
        const auto error = live.livePlayback.connectMidiInput (
            lab::midiInputForBoxId (live.midiInputIds, controls.midiInputBox.getSelectedId()));
        if (error.isNotEmpty())
            setStatus (error);
    }
}

void MobileLab::installLiveHandlers()
{
    controls.pluginControlsButton.onClick = [this] { openSlotControls (true); };
    controls.playLiveButton.onClick = [this]
    {
        if (live.livePlayback.isActive())
            stopLivePlugin();
        else
            openSlotControls (false);
    };
    controls.allNotesOffButton.onClick = [this] { live.livePlayback.allNotesOff(); };
    controls.refreshMidiButton.onClick = [this] { refreshMidiInputs(); };
    controls.midiInputBox.onChange = [this]
    {
        // While not live the choice waits for the next start of live playing.
        if (! live.livePlayback.isActive())
            return;
        const auto error = live.livePlayback.connectMidiInput (
            lab::midiInputForBoxId (live.midiInputIds, controls.midiInputBox.getSelectedId()));
        // A failed connection is reported, but live playing goes on.
        if (error.isNotEmpty())
            setStatus (error);
    };
    // A new rate or buffer size takes effect at the next opening of the device.
    controls.sampleRateBox.onChange = [this] { stopLivePlugin(); };
    controls.bufferSizeBox.onChange = controls.sampleRateBox.onChange;
}
