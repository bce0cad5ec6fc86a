#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lab::ui
{
// The viewport inside a text editor (its first child that is a juce::Viewport), whose view
// position holds the editor's scroll position; null when there is none.
juce::Viewport* textEditorViewport (juce::TextEditor& editor);
} // namespace lab::ui
