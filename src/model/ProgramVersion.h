#pragma once

#include <juce_core/juce_core.h>

// The program's version and the texts made from it: one home for the version the build gives
// (the project's version in CMake), read by the window title, the screen, the About card and the
// self-checks.
namespace lab
{
// The program's version ("1.0").
juce::String programVersion();

// "v" and programVersion() for an empty text; texts already starting with v or V stay as they
// are; others get a "v".
juce::String makeVersionText (const juce::String& versionText);

// "ZOLV Tool " followed by makeVersionText.
juce::String makeAppTitle (const juce::String& versionText);
} // namespace lab
