/*
 * Draws an image on a plate that reacts to hover and press, and passes its stored target to the
 * stored opener on a click. The plate is painted even when there is no usable image.
 */
#include "widgets/ImageLinkButton.h"

#include "widgets/LabColourScheme.h"

#include <algorithm>

namespace lab::ui
{
ImageLinkButton::ImageLinkButton (const juce::String& name, const juce::Image& linkImage, const juce::String& target,
                                  LinkOpener linkOpener)
    : touchScroll::Button<juce::Button> (name), image (linkImage), linkTarget (target), opener (std::move (linkOpener))
{
    setTitle (name);
    setTooltip (target);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Neither tabbing nor clicking moves keyboard focus to the button, so a focused text field
    // keeps it.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

bool ImageLinkButton::hasImage() const noexcept
{
    return image.isValid() && image.getWidth() >= 1 && image.getHeight() >= 1;
}

void ImageLinkButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    // Insetting by half a pixel keeps the one-pixel stroke inside the bounds: at width 100 its
    // centre runs from 0.5 to 99.5.
    const auto outline = bounds.reduced (0.5f);
    // The pressed look takes precedence over the hover look.
    if (down)
    {
        g.setColour (juce::Colour (lab::colours::defaultFill).withAlpha (0.18f));
        g.fillRoundedRectangle (bounds, 10.0f);
        g.setColour (juce::Colour (lab::colours::linkText).withAlpha (0.65f));
    }
    else
    {
        g.setColour (juce::Colour (lab::colours::screenBackground).withAlpha (highlighted ? 0.75f : 0.35f));
        g.fillRoundedRectangle (bounds, 10.0f);
        g.setColour (juce::Colour (lab::colours::outline).withAlpha (highlighted ? 0.85f : 0.35f));
    }
    g.drawRoundedRectangle (outline, 10.0f, 1.0f);

    if (hasImage())
    {
        // Images are drawn with the current colour's alpha, so without this reset the outline's
        // 0.35 to 0.85 would fade the picture.
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // Leaves 14 pixels at the sides and 8 above and below. The floor of 1 keeps the area
        // positive in a tiny button: a width of 20 would otherwise give -8.
        const juce::Rectangle<float> area (14.0f, 8.0f, std::max (1.0f, bounds.getWidth() - 28.0f),
                                           std::max (1.0f, bounds.getHeight() - 16.0f));
        g.drawImage (image, area, juce::RectanglePlacement::centred);
    }
}

void ImageLinkButton::clicked()
{
    openLinkTarget (opener, linkTarget);
}
} // namespace lab::ui
