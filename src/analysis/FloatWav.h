#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace lab
{
// Writes frames 0..numFrames-1 of every channel (one silent channel for a buffer without
// channels) as a 32-bit floating-point WAV file. The file is written beside the target and
// renamed over it, so the target is replaced whole or left as it was. Throws std::runtime_error
// "Cannot create WAV", "Cannot create float WAV writer" or "WAV write failed" (also for a frame
// count outside 0..the buffer's length).
void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, int numFrames, double sampleRate);
} // namespace lab
