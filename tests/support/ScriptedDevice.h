/*
 * Provides an audio device whose settings are fixed at construction. Its state queries give the
 * same answers for its whole life, and open, start, stop and close change nothing, so code that
 * reads a device's rate, block size or channel masks can run without hardware.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace lab::test
{
// A device that is only a configuration (open and playing, with a rate, a buffer size and active
// channel masks): tests drive the callbacks of what uses it by hand.
class ScriptedDevice : public juce::AudioIODevice
{
public:
    // The name serves as both device name and type name. The masks set bits by channel index: bits
    // 0 and 1 match the two names listed below.
    ScriptedDevice (const juce::String& name, double sampleRate, int bufferSize, juce::BigInteger activeOutputs,
                    juce::BigInteger activeInputs)
        : juce::AudioIODevice (name, name),
          rate (sampleRate),
          block (bufferSize),
          outputs (activeOutputs),
          inputs (activeInputs)
    {
    }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { block }; }
    int getDefaultBufferSize() override { return block; }
    // An empty string is JUCE's sign of success; the requested channels, rate and size are
    // ignored.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    // The callback is dropped, so this device never calls it.
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    double rate;
    int block;
    juce::BigInteger outputs, inputs;
};
} // namespace lab::test
