/*
 * Holds the fixed tables of screen shapes for the layout check, and the arithmetic that turns a
 * shape into its safe rectangle and decides whether that rectangle should show the split pane.
 */
#include "smoke/LayoutShapes.h"

namespace lab::smoke
{
const std::vector<LayoutShape>& deviceShapes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The insets are positional: top, left, bottom, right.
    static const std::vector<LayoutShape> shapes {
        { "small-phone", 320, 568, 20, 0, 0, 0 },        { "island-portrait", 393, 852, 59, 0, 34, 0 },
        { "island-landscape", 852, 393, 0, 59, 21, 59 }, { "notch-landscape", 812, 375, 0, 44, 21, 44 },
        { "tablet-split", 320, 1024, 24, 0, 20, 0 },     { "tablet-portrait", 768, 1024, 24, 0, 20, 0 },
        { "tablet-landscape", 1024, 768, 24, 0, 20, 0 }, { "desktop-1280", 1280, 800, 0, 0, 0, 0 },
        { "desktop-1440", 1440, 900, 0, 0, 0, 0 },
    };
    return shapes;
}

const std::vector<LayoutShape>& variableTempoShapes()
{
    static const std::vector<LayoutShape> shapes {
        { "small-phone-var", 320, 568, 20, 0, 0, 0 },
        { "desktop-var", 1280, 800, 0, 0, 0, 0 },
    };
    return shapes;
}

juce::Rectangle<int> safeRectangle (const LayoutShape& shape)
{
    // island-landscape gives x 59, y 0, width 852 - 59 - 59 = 734 and height 393 - 0 - 21 = 372.
    return { shape.left, shape.top, shape.width - shape.left - shape.right, shape.height - shape.top - shape.bottom };
}

bool expectsSplitLayout (juce::Rectangle<int> safe) noexcept
{
    // Both limits are inclusive and apply after the insets: tablet-landscape (1024 x 724) splits,
    // tablet-portrait (768 wide) does not.
    return safe.getWidth() >= 920 && safe.getHeight() >= 480;
}
} // namespace lab::smoke
