#pragma once

#include <juce_core/juce_core.h>

namespace lab
{
// Turns free text (a plug-in name, a test label) into a piece of a file or folder name that is
// safe on every desktop file system. ASCII letters, digits, '.' and '_' stay; each run of other
// characters becomes one '-' (nothing before the first kept character); '.', '-' and '_' are
// trimmed from both ends. A limit above 0 cuts the result to that many characters and trims its
// end again. Device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any case) get a "t-" prefix, and
// an empty result becomes "plugin". Never empty; never throws.
juce::String sanitiseFileName (const juce::String& text, int maxLength = 0);
} // namespace lab
