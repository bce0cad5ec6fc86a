#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace lab
{
// True for every identifier that begins with "builtin:" (case-sensitive), whether or not it names
// one of the four built-in processors.
bool isBuiltinTarget (const juce::String& target);

// True for exactly "builtin:synth", "builtin:gain", "builtin:click" and "builtin:dropout".
bool isKnownBuiltinTarget (const juce::String& target);

// Turns a target identifier into a processor, synchronously:
// - a "builtin:" identifier gives a new lab::Fixture, or throws "Unknown built-in target";
// - otherwise the named file must exist (unless the identifier begins with "AudioUnit:", any case):
//   else "Target not found: <target>"; the file is taken in its normal form (no trailing slash);
//   every registered format is asked, in registration order, for the plug-in types in it: none
//   found gives "No supported VST2/VST3/Audio Unit plug-in found at <target>"; the first type
//   found is instantiated at the rate and block size, or "Cannot instantiate plug-in: <error text>".
// Throws std::runtime_error; nothing is created on failure. Call it on the message thread when the
// target is a plug-in file.
std::unique_ptr<juce::AudioProcessor> createProcessorForTarget (const juce::String& target,
                                                                juce::AudioPluginFormatManager& formats,
                                                                double sampleRate,
                                                                int blockSize);

// Hands a stored state to a processor (setStateInformation) from a copy followed by a zero byte
// that is not part of the state: some VST2 plug-ins read the chunk the host passes as a C string,
// past its end (amsynth's effSetChunk calls strlen on it).
void restoreProcessorState (juce::AudioProcessor& processor, const void* data, size_t size);
} // namespace lab
