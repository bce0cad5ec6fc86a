/*
 * Builds the repeatable input signals that the capture tests share, and lists an object's keys in
 * stored order so that a test can compare key order as well as values.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <vector>

namespace capture_test
{
// A buffer whose channel c, frame i holds f (c, i).
inline juce::AudioBuffer<float> makeBuffer (int channels, int frames, const std::function<double (int, int)>& f)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, (float) f (c, i));
    return buffer;
}

inline juce::AudioBuffer<float> silence (int channels, int frames)
{
    // A new AudioBuffer leaves its memory uninitialised, so this clear is what makes the samples
    // zero.
    juce::AudioBuffer<float> buffer (channels, frames);
    buffer.clear();
    return buffer;
}

inline double sine (double amplitude, double frequency, double rate, int i)
{
    return amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);
}

// A var that holds no object gives an empty list instead of failing.
inline std::vector<juce::String> keysOf (const juce::var& object)
{
    std::vector<juce::String> keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.push_back (p.name.toString());
    return keys;
}
} // namespace capture_test
