// The main screen's dialogs: the file dialog for imports and the audio device settings dialog,
// neither of which blocks the screen, and the buttons of the import, saved-test, comparison and
// export actions. Message thread only.
#include "ui/MobileLab.h"

#include "ui/ControlCatalogue.h"
#include "ui/ImportChooser.h"

void MobileLab::chooseImportFile (bool rawState)
{
    if (isBusy())
        return;

    const auto choice = lab::ui::importChooserChoice (rawState, activeSlot,
                                                      sourceBox.getSelectedId() == lab::sourceChoice::importedMidi);
    // The slot is the one active now, even when another is selected before the answer comes.
    juce::Component::SafePointer<MobileLab> safeScreen (this);
    const auto slot = activeSlot;
    fileChooser = lab::ui::launchImportChooser (choice, [safeScreen, rawState, slot, midi = choice.midi] (const juce::URL& chosen)
    {
        if (auto* screen = safeScreen.getComponent())
            screen->importChosenFile (chosen, rawState, slot, midi);
    });
}

bool MobileLab::audioDeviceInUse() const
{
    return (engine != nullptr && engine->live) || audition.isPlaying() || livePlayback.isActive();
}

void MobileLab::openAudioSettings()
{
    if (isBusy())
        return;

    stopLivePlugin();

    stopAuditionPlayback();
    if (deviceManager.getCurrentAudioDevice() == nullptr)
    {
        // The selector shows whatever state the manager is left in; its errors show inside it.
        const auto rate = (double) sampleRateBox.getSelectedId();
        const auto bufferSize = bufferSizeBox.getSelectedId();
        if (openAudioDevice (2, 2, rate, bufferSize).isNotEmpty())
            openAudioDevice (0, 2, rate, bufferSize);
        if (deviceOpeningStatus.isNotEmpty())
            setStatus (deviceOpeningStatus);
    }

    // A dialog still open goes without saving its state.
    audioSettingsWindow.reset();
    // The posted end names the dialog it was posted for, so it never ends one opened after it.
    juce::Component::SafePointer<MobileLab> safeScreen (this);
    auto closing = std::make_shared<juce::Component::SafePointer<AudioSettingsWindow>>();
    audioSettingsWindow = std::make_unique<AudioSettingsWindow> (
        deviceManager, savedDeviceState, [this] { return audioDeviceInUse(); },
        [safeScreen, closing]
        {
            juce::MessageManager::callAsync ([safeScreen, window = *closing]
                                             {
                                                 auto* screen = safeScreen.getComponent();
                                                 if (screen != nullptr && window != nullptr
                                                     && window.getComponent() == screen->audioSettingsWindow.get())
                                                     screen->audioSettingsClosed();
                                             });
        });
    *closing = audioSettingsWindow.get();
}

void MobileLab::audioSettingsClosed()
{
    audioSettingsWindow.reset();
    setStatus ("Audio device settings updated");
}

void MobileLab::installSavedTestActionHandlers()
{
    importStateButton.onClick = [this] { chooseImportFile (true); };
    chooseSourceFileButton.onClick = [this] { chooseImportFile (false); };
    audioSettingsButton.onClick = [this] { openAudioSettings(); };
    prepareButton.onClick = [this] { prepareSavedTest(); };
    replayButton.onClick = [this] { replaySavedTest(); };
    compareButton.onClick = [this] { compareSelectedTests(); };
    exportButton.onClick = [this] { exportEvidenceZip(); };
}
