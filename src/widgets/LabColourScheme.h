#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Gives a look-and-feel the program's one dark palette: the nine scheme colours first, then the
// colours of combo boxes, menus, buttons, sliders, labels, toggles, text editors, the caret and
// scroll bars.
void applyLabColourScheme (juce::LookAndFeel_V4& lookAndFeel);
