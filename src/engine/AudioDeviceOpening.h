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
    // The channels asked of the open device, of those it has: the saved state's own choice, else
    // the first ones, as many as were asked for.
    juce::BigInteger askedInputs, askedOutputs;

    bool isOpen() const noexcept { return error.isEmpty(); }
};

// Opens the audio device on demand, with the channel counts, rate and buffer size one use asks
// for: the device of the saved settings-dialog state when there is one, with the requested rate
// and buffer size applied (and no input device when no inputs are asked for); otherwise, or when
// that fails, the first device type that lists devices with its default devices. The rate and
// buffer size are requests: the result holds what the driver granted and the channels asked of
// the device (the device itself tells which channels are active; a JACK device marks a channel
// active once its port is connected). Never throws. Message thread only; the caller closes the
// device (closeAudioDevice) when its use ends.
AudioDeviceOpening openAudioDevice (juce::AudioDeviceManager& deviceManager, int numInputChannels,
                                    int numOutputChannels, double sampleRate, int bufferSize,
                                    const juce::XmlElement* savedDeviceState);

// True when every channel in `asked` is also in `active`.
bool channelsActive (const juce::BigInteger& asked, const juce::BigInteger& active);

// True when every channel asked of the device is active. A device just opened may not be there
// yet: JACK marks a channel active once its port connection reached the client, a little after
// the device opened, and the device's callback is then stopped and started again, which a take
// already running on it does not survive.
bool askedChannelsActive (const AudioDeviceOpening& opened, juce::AudioIODevice& device);

// How long a take waits at most for the asked channels after the device opened; a channel whose
// port never connects leaves the take to run on those that are active.
constexpr double askedChannelsWaitMs = 5000.0;
} // namespace lab
