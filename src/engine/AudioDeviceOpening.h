#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace lab
{
// What one opening of the audio device gave.
struct AudioDeviceOpening
{
    juce::String error;         // the device layer's error text of the last attempt; empty when open
    juce::String typeName;      // "JACK", "ALSA" ...
    juce::String outputDevice;  // names of the open devices (the input one empty without inputs)
    juce::String inputDevice;
    double sampleRate = 0.0;    // what the driver granted
    int bufferSize = 0;
    bool savedDeviceReplaced = false;  // a saved state named another device than the one opened
    juce::String status;        // for the status line when the saved device was replaced, else empty

    bool isOpen() const noexcept { return error.isEmpty(); }
};

// Opens the audio device on demand, with the channel counts, rate and buffer size one use asks
// for: the device of the saved settings-dialog state when there is one, with the requested rate
// and buffer size applied (and no input device when no inputs are asked for); otherwise, or when
// that fails, the first device type that lists devices with its default devices. The rate and
// buffer size are requests: the result holds what the driver granted (the device itself tells
// which channels are active; a JACK device marks a channel active once its port is connected). Never throws. Message
// thread only; the caller closes the device (closeAudioDevice) when its use ends.
AudioDeviceOpening openAudioDevice (juce::AudioDeviceManager& deviceManager, int numInputChannels,
                                    int numOutputChannels, double sampleRate, int bufferSize,
                                    const juce::XmlElement* savedDeviceState);
} // namespace lab
