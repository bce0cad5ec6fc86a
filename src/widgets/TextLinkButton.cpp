/*
 * Draws underlined text as a button and opens its target on a click. The base button decides which
 * gestures count as clicks; the preferred width uses the same font as the painting, which shrinks
 * the text only when the button is narrower than that.
 */
#include "widgets/TextLinkButton.h"

#include "widgets/LabColourScheme.h"

#include <algorithm>
#include <cmath>

namespace lab::ui
{
TextLinkButton::TextLinkButton (const juce::String& text, const juce::String& target, LinkOpener linkOpener,
                                float height)
    : touchScroll::Button<juce::Button> (text), linkTarget (target), opener (std::move (linkOpener)),
      fontHeight (height)
{
    setButtonText (text);
    setTooltip (target);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

int TextLinkButton::getPreferredWidth() const
{
    const juce::Font font (fontHeight, juce::Font::underlined);
    return static_cast<int> (std::ceil (font.getStringWidthFloat (getButtonText()))) + 16;
}

void TextLinkButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    if (down || highlighted)
    {
        // Pressed wins over highlighted, here and in the text colour below.
        g.setColour (juce::Colour (lab::colours::defaultFill).withAlpha (down ? 0.2f : 0.1f));
        g.fillRoundedRectangle (2.0f, 4.0f, width - 4.0f, height - 8.0f, 6.0f);
    }

    auto colour = juce::Colour (lab::colours::linkText);
    if (down)
        colour = colour.brighter (0.35f);
    else if (highlighted)
        colour = colour.brighter (0.2f);

    auto textHeight = fontHeight;
    // The size follows the width but stays between 11 and fontHeight: with fontHeight 18, a width
    // of 200 gives 14 and a width of 100 gives 11. A fontHeight below 11 is kept as it is.
    if (getWidth() < getPreferredWidth())
        textHeight = std::min (fontHeight, std::max (0.07f * width, 11.0f));

    g.setColour (colour);
    g.setFont (juce::Font (textHeight, juce::Font::underlined));
    // What is still too wide may wrap onto a second line or be squeezed to 0.72 of its width.
    g.drawFittedText (getButtonText(), 4, 0, getWidth() - 8, getHeight(), juce::Justification::centred, 2, 0.72f);
}

void TextLinkButton::clicked()
{
    openLinkTarget (opener, linkTarget);
}
} // namespace lab::ui
