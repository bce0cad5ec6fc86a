#pragma once

// An audio callback for the device tests: writes silence and counts its calls, frames, starts and
// stops.
#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace lab::test
{
class CountingCallback : public juce::AudioIODeviceCallback
{
public:
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int ch = 0; ch < numOutputs; ++ch)
            if (outputs[ch] != nullptr)
                juce::FloatVectorOperations::clear (outputs[ch], numSamples);
        callbacks.fetch_add (1);
        frames.fetch_add (numSamples);
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override { started = true; }
    void audioDeviceStopped() override { stops.fetch_add (1); }

    std::atomic<int> callbacks { 0 }, stops { 0 };
    std::atomic<juce::int64> frames { 0 };
    std::atomic<bool> started { false };
};
} // namespace lab::test
