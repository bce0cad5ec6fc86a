#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace lab
{
// Largest channels x frames of a residual (256 MiB of float samples).
constexpr juce::int64 nullResidualSampleLimit = 67108864;

// Sample-wise residual online - offline (no alignment, no gain matching) and its evidence object
// (comparison.json, method "samplewise-online-minus-offline-v1"). On usable input the residual
// takes the captures' shape; otherwise it is emptied and the object carries "status" "invalid"
// and a "reason". Throws only when memory runs out.
juce::var nullResidual (const juce::AudioBuffer<float>& online, const juce::AudioBuffer<float>& offline,
                        double sampleRate, juce::AudioBuffer<float>& residual);
} // namespace lab
