#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace lab
{
// The audition chain of the main screen: the reader source of the WAV being played (it owns its
// reader), the transport that plays it and the player that feeds the transport to the audio device.
//
// Threading: start, stop and every query run on the message thread. While a WAV plays the player
// is one of the device manager's audio callbacks and pulls the transport on the device's thread,
// which reads the WAV there directly (no read-ahead buffer or thread). The message thread only
// starts, stops and polls the transport.
class AuditionPlayback
{
public:
    explicit AuditionPlayback (juce::AudioDeviceManager& deviceManager);
    ~AuditionPlayback(); // stops playing; leaves the device as it is

    // Opens the WAV and the device (0 inputs, 2 outputs, the saved device state or the default
    // device) and starts playing. Returns the failure text ("Cannot decode recording" or the
    // device manager's error), empty on success; after a failure the caller ends the audition
    // with stop.
    juce::String start (juce::AudioFormatManager& formats, const juce::File& wavFile,
                        const juce::XmlElement* savedDeviceState);

    // Ends the audition: stops the transport, removes the player from the device, detaches the
    // chain and deletes the reader source; closes the audio device when closeDevice is set.
    void stop (bool closeDevice);

    bool isPlaying() const noexcept { return playing; }
    // True once a started WAV has played to its end (the transport stopped by itself).
    bool hasEnded() const noexcept { return playing && ! transport.isPlaying(); }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::int64 getLength() const noexcept { return length; }

    // The transport's position as a play cursor (a sample position; -1 while nothing plays).
    double cursorSample() const;

private:
    juce::AudioDeviceManager& devices;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    juce::AudioTransportSource transport;
    juce::AudioSourcePlayer player;
    bool playing = false;
    bool playerAdded = false;
    double sampleRate = 0.0;
    juce::int64 length = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionPlayback)
};
} // namespace lab
