#pragma once

#include <juce_core/juce_core.h>

namespace lab
{
// Reads an imported raw plug-in state whole, at most InstanceSlot::maxEditedStateBytes (16 MiB).
// Throws std::runtime_error "Raw plug-in state exceeds 16 MiB" for a larger file and "Cannot read
// state" when the file cannot be opened or read to its end.
juce::MemoryBlock readRawStateFile (const juce::File& file);
} // namespace lab
