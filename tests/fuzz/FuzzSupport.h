// Shared pieces of the fuzz targets: a scratch folder for inputs that readers take as files, and
// the message thread that the engine and the built-in processors expect.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace lab::fuzz
{
// A folder of this process, emptied at exit.
juce::File scratchFolder();

// Writes the input into the scratch folder under the name (replacing an earlier one).
juce::File writeInput (const juce::String& name, const uint8_t* data, size_t size);

// Makes the calling thread JUCE's message thread, once.
void initialiseMessageThread();

// The input up to its first zero byte, taken as UTF-8 the way JUCE makes a Linux file name or an
// editor's text into a string (malformed sequences read as U+FFFD).
juce::String rawText (const uint8_t* data, size_t size);
} // namespace lab::fuzz
