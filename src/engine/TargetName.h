#pragma once

#include <juce_core/juce_core.h>

namespace lab
{
// The display name of a target identifier taken from the identifier alone: the built-in
// fixtures' names, else the file name of a plug-in path without its plug-in extension (an
// "AudioUnit:" identifier without its prefix), trimmed. Empty for an empty identifier.
juce::String targetNameFromIdentifier (const juce::String& identifier);
} // namespace lab
