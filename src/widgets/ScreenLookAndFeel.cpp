/*
 * Sizes toggle text from the button's height and lets it wrap where space allows. Drawing takes
 * the font height first, then derives the tick box, the text area and the line count from it.
 */
#include "widgets/ScreenLookAndFeel.h"

#include <algorithm>
#include <cmath>

float ScreenLookAndFeel::toggleFontHeight (int buttonHeight) noexcept
{
    return std::min (15.0f, (float) buttonHeight * 0.75f);
}

int ScreenLookAndFeel::linesThatFit (int areaHeight, float fontHeight) noexcept
{
    // Written as a negation so that NaN is caught along with zero and negative heights, before the
    // division.
    if (! (fontHeight > 0.0f))
        return 1;
    // An area 40 high with a 15 high font gives 2.67, so 2 lines.
    return std::max (1, (int) std::floor ((float) areaHeight / fontHeight));
}

void ScreenLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const float fontHeight = toggleFontHeight (button.getHeight());
    const float tickSize = fontHeight * 1.1f;
    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickSize) * 0.5f, tickSize, tickSize,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    // For a button 16 high the font is 12 and the tick box spans 4 to 17.2; the text starts at 23,
    // clear of the box.
    const auto text = button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickSize) + 10).withTrimmedRight (2);
    g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.setFont (fontHeight);
    // A minimum horizontal scale of 1 keeps the glyphs at their size: a long text wraps instead.
    g.drawFittedText (button.getButtonText(), text, juce::Justification::centredLeft,
                      linesThatFit (text.getHeight(), fontHeight), 1.0f);
}

void ScreenLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    juce::LookAndFeel_V4::positionComboBoxText (box, label);
    label.setMinimumHorizontalScale (1.0f);
}
