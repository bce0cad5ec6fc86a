#pragma once

#include <juce_core/juce_core.h>

namespace lab
{
// Renames source over target in one step (POSIX rename): a reader sees either the old target or
// the new one, never no file. Both must be in the same folder. Returns false on failure, in which
// case the target is untouched and the source is left where it is.
bool replaceFileAtomically (const juce::File& source, const juce::File& target);

// The sibling used while a file is written: the target's name followed by ".tmp".
juce::File temporarySiblingFor (const juce::File& target);
} // namespace lab
