// The main screen's audio device: opening it for a use, and the audio device settings dialog, which
// does not block the screen. Message thread only.
#include "ui/MobileLab.h"

#include "engine/AudioDeviceOpening.h"

juce::String MobileLab::openAudioDevice (int inputChannels, int outputChannels, double sampleRate, int bufferSize)
{
    const auto opening = lab::openAudioDevice (audioDevice.deviceManager, inputChannels, outputChannels, sampleRate,
                                               bufferSize,
                                               audioDevice.savedDeviceState.get());
    audioDevice.deviceOpeningStatus = opening.isOpen() ? opening.status : juce::String();
    audioDevice.deviceOpening = opening;
    return opening.error;
}

bool MobileLab::audioDeviceInUse() const
{
    return (run.engine != nullptr && run.engine->live) || audition.isPlaying() || live.livePlayback.isActive();
}

void MobileLab::openAudioSettings()
{
    if (isBusy())
        return;

    stopLivePlugin();

    stopAuditionPlayback();
    if (audioDevice.deviceManager.getCurrentAudioDevice() == nullptr)
    {
        // The selector shows whatever state the manager is left in; its errors show inside it.
        const auto rate = (double) controls.sampleRateBox.getSelectedId();
        const auto bufferSize = controls.bufferSizeBox.getSelectedId();
        if (openAudioDevice (2, 2, rate, bufferSize).isNotEmpty())
            openAudioDevice (0, 2, rate, bufferSize);
        if (audioDevice.deviceOpeningStatus.isNotEmpty())
            setStatus (audioDevice.deviceOpeningStatus);
    }

    // A dialog still open goes without saving its state.
    dialogs.audioSettingsWindow.reset();
    // The posted end names the dialog it was posted for, so it never ends one opened after it.
    juce::Component::SafePointer<MobileLab> safeScreen (this);
    auto closing = std::make_shared<juce::Component::SafePointer<AudioSettingsWindow>>();
    dialogs.audioSettingsWindow = std::make_unique<AudioSettingsWindow> (
        audioDevice.deviceManager, audioDevice.savedDeviceState, [this] { return audioDeviceInUse(); },
        [safeScreen, closing]
        {
            juce::MessageManager::callAsync ([safeScreen, window = *closing]
                                             {
                                                 auto* screen = safeScreen.getComponent();
                                                 if (screen != nullptr && window != nullptr
                                                     && window.getComponent()
                                                            == screen->dialogs.audioSettingsWindow.get())
                                                     screen->audioSettingsClosed();
                                             });
        });
    *closing = dialogs.audioSettingsWindow.get();
}

void MobileLab::audioSettingsClosed()
{
    dialogs.audioSettingsWindow.reset();
    setStatus ("Audio device settings updated");
}
