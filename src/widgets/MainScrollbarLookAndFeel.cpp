/*
 * Computes the shapes of a scroll bar separately from painting them. The drawing method passes its
 * arguments to the static geometry function, then paints track, thumb and grip in that order, so
 * each lies on top of the one before. The geometry depends on its arguments alone and can be
 * checked without a graphics context.
 */
#include "widgets/MainScrollbarLookAndFeel.h"

#include "widgets/LabColourScheme.h"

#include <algorithm>

MainScrollbarLookAndFeel::Geometry MainScrollbarLookAndFeel::geometry (int x, int y, int width, int height, bool isVertical,
                                                                       int thumbStart, int thumbSize)
{
    const auto thickness = static_cast<float> (isVertical ? width : height);
    // Below 28 pixels the insets shrink so that a narrow bar still has a visible thumb: at 20
    // thick the thumb keeps 14 pixels across, and each grip line reaches 4 to either side of the
    // centre.
    const bool thin = thickness < 28.0f;
    const auto trackInset = thin ? 2.0f : 3.0f;
    const auto thumbInsetAcross = thin ? 3.0f : 6.0f;
    const auto gripHalfLength = thin ? std::max (0.2f * thickness, 2.0f) : 6.0f;

    Geometry result;
    result.cornerRadius = std::min (0.35f * thickness, 6.0f);

    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat();
    result.track = area.reduced (trackInset);

    // Returning here leaves the thumb empty and the grip lines at their defaults, so callers must
    // test the thumb before using the grip.
    if (thumbSize <= 0)
        return result;

    // A vertical bar 48 wide at x 0 with thumbStart 100 and thumbSize 60 gives a thumb from 6 to
    // 42 across and 102 to 158 along. Its grip lines run from 18 to 30 at 127 and 133.
    const auto full = (isVertical ? juce::Rectangle<int> (x, thumbStart, width, thumbSize)
                                  : juce::Rectangle<int> (thumbStart, y, thumbSize, height)).toFloat();
    result.thumb = isVertical ? full.reduced (thumbInsetAcross, 2.0f) : full.reduced (2.0f, thumbInsetAcross);

    const auto centre = full.getCentre();
    for (size_t i = 0; i < 2; ++i)
    {
        const auto along = i == 0 ? -3.0f : 3.0f;
        result.grip[i] = isVertical
                             ? juce::Line<float> (centre.x - gripHalfLength, centre.y + along,
                                                  centre.x + gripHalfLength, centre.y + along)
                             : juce::Line<float> (centre.x + along, centre.y - gripHalfLength,
                                                  centre.x + along, centre.y + gripHalfLength);
    }
    return result;
}

void MainScrollbarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                              bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                              bool isMouseOver, bool isMouseDown)
{
    const auto shape = geometry (x, y, width, height, isScrollbarVertical, thumbStartPosition, thumbSize);

    g.setColour (juce::Colour (lab::colours::widgetBackground));
    g.fillRoundedRectangle (shape.track, shape.cornerRadius);

    if (! shape.thumb.has_value())
        return;

    g.setColour (juce::Colour (lab::colours::defaultFill).withAlpha (isMouseOver || isMouseDown ? 1.0f : 0.9f));
    g.fillRoundedRectangle (*shape.thumb, shape.cornerRadius);

    g.setColour (juce::Colour (lab::colours::screenBackground));
    for (const auto& line : shape.grip)
        g.drawLine (line, 1.5f);
}

int MainScrollbarLookAndFeel::getDefaultScrollbarWidth()
{
    return 48;
}
