/*
 * Hosts the framework's device selector in a resizable native dialog that shows itself on
 * construction. The selector works directly on the shared device manager, while the owner's saved
 * state is replaced only on closing.
 */
#include "ui/AudioSettingsWindow.h"

#include "widgets/LabColourScheme.h"

AudioSettingsWindow::AudioSettingsWindow (juce::AudioDeviceManager& deviceManager,
                                          std::unique_ptr<juce::XmlElement>& savedDeviceState,
                                          std::function<bool()> deviceInUse, std::function<void()> onClose)
    : juce::DialogWindow ("Audio Device Settings", juce::Colour (lab::colours::screenBackground), true, true, 1.0f),
      manager (deviceManager),
      savedState (savedDeviceState),
      isDeviceInUse (std::move (deviceInUse)),
      closeHandler (std::move (onClose))
{
    // Up to 16 inputs and outputs, no MIDI choices, channels listed as stereo pairs and the
    // advanced options always visible.
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (manager, 0, 16, 0, 16, false, false, true, false);
    selector->setSize (defaultWidth, defaultHeight);
    setContentOwned (selector.release(), true);

    setUsingNativeTitleBar (true);
    setResizable (true, false);
    centreWithSize (defaultWidth, defaultHeight);
    setVisible (true);
}

void AudioSettingsWindow::closeButtonPressed()
{
    if (closed)
        return;
    closed = true;

    // Null when no device setup was ever chosen, which then empties the owner's saved state.
    savedState = manager.createStateXml();
    // Without a callback the device counts as unused and is closed.
    if (! (isDeviceInUse && isDeviceInUse()))
        manager.closeAudioDevice();

    if (closeHandler)
        closeHandler();
}

// The framework's dialog only hides itself on Escape; here Escape is the close button.
bool AudioSettingsWindow::escapeKeyPressed()
{
    closeButtonPressed();
    return true;
}
