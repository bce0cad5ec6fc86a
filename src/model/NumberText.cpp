#include "model/NumberText.h"

#include <cstdio>

namespace lab
{
namespace
{
// "-0", "-0.00" and the like: a minus sign followed by zeros and at most one point.
juce::String withoutSignOfZero (const juce::String& text)
{
    if (text.startsWithChar ('-') && text.substring (1).containsOnly ("0.") && text.length() > 1)
        return text.substring (1);
    return text;
}
} // namespace

juce::String fixedNumberText (double value, int decimals)
{
    return withoutSignOfZero (juce::String (value, decimals));
}

juce::String generalNumberText (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", value);
    return withoutSignOfZero (text);
}
} // namespace lab
