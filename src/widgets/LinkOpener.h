#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace lab::ui
{
// Opens a link target (a web address or a "mailto:" address); the About overlay's links and
// checks pass their own to record what would be opened.
using LinkOpener = std::function<void (const juce::String& target)>;

// Hands the target to the opener, or, when there is none, to the desktop's browser or mail
// program through the platform layer.
void openLinkTarget (const LinkOpener& opener, const juce::String& target);
} // namespace lab::ui
