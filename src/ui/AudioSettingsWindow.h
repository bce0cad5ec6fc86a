#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

// The desktop dialog in which the user picks the audio device, its channels, sample rate and
// buffer size with the framework's device selector. The choice is kept in memory as the device
// manager's state for every later opening of the device. Not modal; message thread only.
//
// The close button and Escape both save the manager's state into the owner's saved state, close
// the device unless the owner reports it still in use (a running device test, live playing or
// audition), and call onClose once. The window never deletes itself: onClose should post its
// deletion, since it runs inside the click or key press.
class AudioSettingsWindow : public juce::DialogWindow
{
public:
    static constexpr int defaultWidth = 520;
    static constexpr int defaultHeight = 420;

    AudioSettingsWindow (juce::AudioDeviceManager& deviceManager, std::unique_ptr<juce::XmlElement>& savedDeviceState,
                         std::function<bool()> deviceInUse, std::function<void()> onClose);

    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

private:
    juce::AudioDeviceManager& manager;
    std::unique_ptr<juce::XmlElement>& savedState;
    std::function<bool()> isDeviceInUse;
    std::function<void()> closeHandler;
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsWindow)
};
