// The main screen's live playing: the controls instance on the audio device with the on-screen
// keyboards and the chosen MIDI input, and the list of MIDI inputs. Message thread only.
#include "ui/MobileLab.h"

#include "engine/SampleRateMismatch.h"

#include <stdexcept>

void MobileLab::playPluginLive (juce::AudioProcessor& processor, bool showWindow)
{
    if (! appActive)
        throw std::runtime_error ("Return to the app before playing the plug-in");

    const auto requestedRate = (double) (sampleRateBox.getSelectedId() > 0 ? sampleRateBox.getSelectedId() : 48000);
    juce::String deviceNote;
    if (! livePlayback.isActive())
    {
        try
        {
            stopAuditionPlayback();
            const auto bufferSize = bufferSizeBox.getSelectedId() > 0 ? bufferSizeBox.getSelectedId() : 256;
            const auto deviceError = openAudioDevice (0, 2, requestedRate, bufferSize);
            if (deviceError.isNotEmpty())
                throw std::runtime_error (("Cannot start audio output: " + deviceError).toStdString());
            deviceNote = deviceOpeningStatus;
            processor.setPlayHead (nullptr);
            if (const auto error = livePlayback.start (deviceManager, processor); error.isNotEmpty())
                throw std::runtime_error (error.toStdString());
            const auto input = lab::midiInputForBoxId (midiInputIds, midiInputBox.getSelectedId());
            if (const auto error = livePlayback.connectMidiInput (input); error.isNotEmpty())
                throw std::runtime_error (error.toStdString());
            // The screen's platform subscription (made at construction) forwards notifications.
            liveAudioConfiguration = lab::mobilePlatform::platformInfo();
        }
        catch (...)
        {
            livePlayback.stop();
            deviceManager.closeAudioDevice();
            throw;
        }
    }

    runState = RunState::idle;
    loadingControls = false;
    // The slot lines name the processor now loaded for the slot.
    updateSlotStatus();
    updateControlStates();

    auto* device = deviceManager.getCurrentAudioDevice();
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
    const auto wasLive = livePlayback.isActive();
    livePlayback.stop();
    if (! wasLive)
        return;
    deviceManager.closeAudioDevice();
    updateControlStates();
    setStatus ("Live plug-in stopped / edits retained for the next test");
}

void MobileLab::refreshMidiInputs()
{
    const auto previous = lab::midiInputForBoxId (midiInputIds, midiInputBox.getSelectedId());
    midiInputBox.clear (juce::dontSendNotification);
    midiInputIds.clear();
    midiInputBox.addItem ("On-screen keyboard only", 1);
    for (const auto& input : juce::MidiInput::getAvailableDevices())
    {
        midiInputIds.add (input.identifier);
        const auto name = input.name.isNotEmpty() ? input.name : input.identifier;
        midiInputBox.addItem (name.isNotEmpty() ? name : juce::String ("MIDI input"), midiInputIds.size() + 1);
    }
    const auto index = previous.isNotEmpty() ? midiInputIds.indexOf (previous) : -1;
    midiInputBox.setSelectedId (index >= 0 ? index + 2 : 1, juce::dontSendNotification);

    if (livePlayback.isActive())
    {
        const auto error = livePlayback.connectMidiInput (lab::midiInputForBoxId (midiInputIds,
                                                                                   midiInputBox.getSelectedId()));
        if (error.isNotEmpty())
            setStatus (error);
    }
}

void MobileLab::installLiveHandlers()
{
    pluginControlsButton.onClick = [this] { openSlotControls (true); };
    playLiveButton.onClick = [this]
    {
        if (livePlayback.isActive())
            stopLivePlugin();
        else
            openSlotControls (false);
    };
    allNotesOffButton.onClick = [this] { livePlayback.allNotesOff(); };
    refreshMidiButton.onClick = [this] { refreshMidiInputs(); };
    midiInputBox.onChange = [this]
    {
        // While not live the choice waits for the next start of live playing.
        if (! livePlayback.isActive())
            return;
        const auto error = livePlayback.connectMidiInput (lab::midiInputForBoxId (midiInputIds, midiInputBox.getSelectedId()));
        if (error.isNotEmpty())
            setStatus (error);
    };
    // A new rate or buffer size takes effect at the next opening of the device.
    sampleRateBox.onChange = [this] { stopLivePlugin(); };
    bufferSizeBox.onChange = sampleRateBox.onChange;
}
