// The reader of the JSON documents of a saved folder: lab::readJsonFile under the saved-input rule.
#pragma once

#include <juce_core/juce_core.h>

namespace lab
{
// Reads a document of a saved folder as lab::readJsonFile does, under the saved-input rule: a file
// that is not a regular file whose real location lies inside the storage root (a link that leads
// out of it, say) reads as missing, "File not found: <path>".
juce::var readSavedJsonFile (const juce::File& file, const juce::File& storageRoot);
} // namespace lab
