#pragma once

#include <juce_core/juce_core.h>

namespace lab
{
// Numbers as the screen and the reports print them. A value that rounds to zero prints without a
// sign ("0.000", never "-0.000"), since a sign on zero tells the reader of a difference that does
// not exist. Pure functions, any thread.

// The value with exactly that many decimals (1 or more), as juce::String writes it.
juce::String fixedNumberText (double value, int decimals);

// The value in the general form of printf's %g (up to six significant digits, no trailing zeros).
juce::String generalNumberText (double value);
} // namespace lab
