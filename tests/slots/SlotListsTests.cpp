// The match list and the instance roster as components (under the test display).
#include "ui/InstanceRoster.h"
#include "ui/TargetMatchList.h"

#include <gtest/gtest.h>

namespace
{
// Without a primary display the tests below skip themselves.
bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// Paints one row at the given width into an image.
template <typename List>
juce::Image paintRow (List& list, int row, int width, int height)
{
    // The image starts fully transparent, so a pixel with alpha 0 is one that the row did not
    // paint.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // The selected flag is passed as false, so a bar in the picture can only come from the
    // selection the list itself keeps.
    list.paintListBoxItem (row, g, width, height, false);
    return image;
}

// Builds a single click without position, modifiers or drag. That is enough because the row number
// is passed to the click handler separately.
juce::MouseEvent clickOn (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, {}, now, 1, false };
}

void expectListStyle (juce::Component& component, juce::ListBox& listBox, const char* name, int rowHeight)
{
    EXPECT_EQ (listBox.getName(), name);
    EXPECT_EQ (listBox.getRowHeight(), rowHeight);
    EXPECT_FALSE (component.getMouseClickGrabsKeyboardFocus());
    EXPECT_TRUE (component.getViewportIgnoreDragFlag());
    EXPECT_TRUE (listBox.getViewportIgnoreDragFlag());
    // A failed assertion leaves only this helper, not the test that called it. It is needed
    // because the next lines use the viewport.
    ASSERT_NE (listBox.getViewport(), nullptr);
    EXPECT_TRUE (listBox.getViewport()->getViewportIgnoreDragFlag());
    EXPECT_EQ (listBox.getViewport()->getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::nonHover);
    EXPECT_EQ (listBox.findColour (juce::ListBox::backgroundColourId), juce::Colour (0xff0a0a0f));
    EXPECT_EQ (listBox.findColour (juce::ListBox::outlineColourId), juce::Colour (0xff484e66));
    // The resize has to reach the list box, which must then fill the whole component.
    component.setSize (320, 200);
    EXPECT_EQ (listBox.getBounds(), component.getLocalBounds());
}

TEST (SlotLists, matchListRowsSelectionAndClicks)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";
    TargetMatchList list;
    expectListStyle (list, list.getListBox(), "Matching plug-ins", 38);

    juce::StringArray clicked;
    list.onTargetClicked = [&clicked] (const juce::String& identifier) { clicked.add (identifier); };

    // Empty: one placeholder row that ignores clicks.
    EXPECT_EQ (list.getNumRows(), 1);
    list.listBoxItemClicked (0, clickOn (list));
    EXPECT_TRUE (clicked.isEmpty());
    const auto placeholder = paintRow (list, 0, 320, 38);
    // The pixel lies one in from the left edge and halfway down the 38 pixel row, where the bar
    // would be.
    EXPECT_EQ (placeholder.getPixelAt (1, 19).getAlpha(), 0);  // no selection bar

    const auto click = clickOn (list);
    // The second argument names the selected target by its identifier and not by its row number.
    list.setRows ({ { "builtin:synth", "Diagnostic Synth", "Built-in / Diagnostic" }, { "/p/a.vst3", "A", "VST3" } },
                  "/p/a.vst3");
    EXPECT_EQ (list.getNumRows(), 2);
    EXPECT_EQ (list.getSelectedTarget(), "/p/a.vst3");
    list.listBoxItemClicked (1, click);
    // Two rows have the indexes 0 and 1, so a click on row 2 lies past the end and must not reach
    // the callback.
    list.listBoxItemClicked (2, click);
    EXPECT_EQ (clicked, juce::StringArray { "/p/a.vst3" });

    // The selected row carries the bar at its left edge; the others do not.
    EXPECT_EQ (paintRow (list, 1, 320, 38).getPixelAt (1, 19), juce::Colour (0xff008cc8));
    EXPECT_EQ (paintRow (list, 0, 320, 38).getPixelAt (1, 19).getAlpha(), 0);
    // Changing the selection moves the bar without setting the rows again. The narrower picture
    // shows that the bar stays at the left edge at any of the tried widths.
    list.setSelectedTarget ("builtin:synth");
    EXPECT_EQ (paintRow (list, 0, 200, 38).getPixelAt (1, 19), juce::Colour (0xff008cc8));
}

TEST (SlotLists, rosterRowsActiveRowAndClicks)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";
    InstanceRoster roster;
    expectListStyle (roster, roster.getListBox(), "Configured instances", 40);

    std::vector<int> clicked;
    roster.onSlotClicked = [&clicked] (int slot) { clicked.push_back (slot); };
    const auto click = clickOn (roster);
    // Unlike the match list, an empty roster has no placeholder row.
    EXPECT_EQ (roster.getNumRows(), 0);
    // The last argument is the index of the active row, here the one named "A".
    roster.setRows ({ { "Diagnostic Synth", "factory", 0, 1.0 }, { "A", "edited", 3, 0.5 }, { "B", "factory", 16, 4.0 } }, 1);
    EXPECT_EQ (roster.getNumRows(), 3);
    EXPECT_EQ (roster.getActiveIndex(), 1);
    roster.listBoxItemClicked (2, click);
    roster.listBoxItemClicked (3, click);
    // Row 3 lies past the end and adds nothing. The braces make a vector holding the single value
    // 2, not two elements.
    EXPECT_EQ (clicked, std::vector<int> { 2 });

    // Halfway down the 40 pixel row the active one shows its bar; the row above it stays unpainted
    // at that spot.
    EXPECT_EQ (paintRow (roster, 1, 400, 40).getPixelAt (1, 20), juce::Colour (0xffe65078));
    EXPECT_EQ (paintRow (roster, 0, 300, 40).getPixelAt (1, 20).getAlpha(), 0);

    // The middle dot is built from its code point, so the source needs no character outside ASCII.
    const auto dot = juce::String::charToString ((juce::juce_wchar) 0x00b7);
    // Channel 0 is shown as any channel, other numbers as themselves, and the gain has two
    // decimals: 0.5 becomes "0.50x".
    EXPECT_EQ (InstanceRoster::rowDetail (roster.getRows()[0]), "factory " + dot + " Any ch " + dot + " 1.00x");
    EXPECT_EQ (InstanceRoster::rowDetail (roster.getRows()[1]), "edited " + dot + " Ch 3 " + dot + " 0.50x");
}
} // namespace
