#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lab::ui
{
// The embedded image of a file name ("zolv-launch-wordmark.png" or "kelvaro.png"), decoded; any
// other name, a missing resource or data that does not decode gives a null image.
juce::Image loadEmbeddedImage (const juce::String& fileName);
} // namespace lab::ui
