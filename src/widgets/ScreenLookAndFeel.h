#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The main screen's look: the framework's look in the lab's palette, with the text of toggles and
// combo boxes at one font size: never squeezed, wrapped onto the lines that fit at that size.
class ScreenLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // The text of a toggle of this height: the framework's size, min(15, 0.75 x height).
    static float toggleFontHeight (int buttonHeight) noexcept;

    // How many lines of text of this height fit whole into an area of that height (at least 1).
    static int linesThatFit (int areaHeight, float fontHeight) noexcept;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
};
