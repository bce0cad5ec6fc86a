// The section layout cursor, the slider restore rule, the scroll-bar geometry and the colour
// scheme: plain values, no window.
#include "widgets/LabColourScheme.h"
#include "ui/SectionLayout.h"
#include "widgets/MainScrollbarLookAndFeel.h"
#include "widgets/SliderSetup.h"

#include <gtest/gtest.h>

namespace juce
{
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads have to live in
// namespace juce beside Rectangle. With them a failed comparison shows the coordinates as text.
void PrintTo (const Rectangle<int>& r, std::ostream* os) { *os << r.toString(); }
void PrintTo (const Rectangle<float>& r, std::ostream* os) { *os << r.toString(); }
} // namespace juce

namespace
{
using Rect = juce::Rectangle<int>;

// Each case lays out one card holding a single row, then compares control bounds, caption bounds,
// the recorded heading and the cursor's final position. The side margin is 8 pixels up to a column
// width of 359 and 12 from 360: 359 - 16 = 343 and 360 - 24 = 336. A column of 10 would leave a
// negative width, and the control still gets 1 pixel.
TEST (SectionLayout, cardsMarginsRowsAndCaptions)
{
    struct Case
    {
        const char* name;
        int columnWidth;
        // The heights and captioned lists are read with the same index, so they need the same
        // length; the expected controls have one entry per item too.
        std::vector<int> heights;          // one item per entry
        std::vector<bool> captioned;
        // Three items share an inner width of 100 with gaps of 10: (100 - 20) / 3 rounds down to
        // 26, so they start at 13, 49 and 85. The last one takes what is left up to the inner edge
        // at 113, which makes it 28 wide.
        std::vector<Rect> expectedControls;
        // A caption is 18 high in a band of 20. The band pushes down every control of the row,
        // from y 42 to 62, including those without a caption, so the controls stay aligned.
        std::vector<Rect> expectedCaptions; // for the captioned items, in order
        // The sum is title band, caption band if there is one, tallest control, row gap and 6
        // pixels at the bottom. With heights 44, 30 and 20 only the 44 counts: 32 + 44 + 4 + 6 =
        // 86.
        int expectedCardHeight;
    };
    // Cards start at y 10 in a column at x 5; the title band is 32 high, the row gap after 4.
    const Case cases[] = {
        { "narrow margins", 359, { 44 }, { false }, { { 13, 42, 343, 44 } }, {}, 32 + 44 + 4 + 6 },
        { "wide margins", 360, { 44 }, { false }, { { 17, 42, 336, 44 } }, {}, 32 + 44 + 4 + 6 },
        { "narrower than its margins", 10, { 44 }, { false }, { { 13, 42, 1, 44 } }, {}, 32 + 44 + 4 + 6 },
        { "three items in an inner width of 100, the last takes the rest", 116, { 44, 30, 20 }, { false, false, false },
          { { 13, 42, 26, 44 }, { 49, 42, 26, 30 }, { 85, 42, 28, 20 } }, {}, 32 + 44 + 4 + 6 },
        { "one caption gives the whole row a caption band", 116, { 44, 44, 44 }, { false, true, false },
          { { 13, 62, 26, 44 }, { 49, 62, 26, 44 }, { 85, 62, 28, 44 } }, { { 49, 42, 26, 18 } }, 32 + 20 + 44 + 4 + 6 },
    };

    for (const auto& c : cases)
    {
        // Both vectors are built at their final size, because components can't be copied and the
        // row keeps pointers into them.
        std::vector<juce::Component> controls (c.heights.size());
        std::vector<juce::Label> captions (c.heights.size());
        std::vector<SectionRowItem> row;
        // A null label marks an item without a caption.
        for (size_t i = 0; i < c.heights.size(); ++i)
            row.push_back ({ &controls[i], c.captioned[i] ? &captions[i] : nullptr, c.heights[i] });

        // The layout records its cards here; the heading is read after endSection, when the card's
        // height is known.
        std::vector<SectionHeading> headings;
        SectionLayout layout (headings, 5, c.columnWidth, 10);
        layout.beginSection ("TITLE", juce::Colours::red);
        layout.addRow (row, 10, 4);
        layout.endSection (12);

        std::vector<Rect> placed, placedCaptions;
        for (size_t i = 0; i < controls.size(); ++i)
        {
            placed.push_back (controls[i].getBounds());
            EXPECT_TRUE (controls[i].isVisible()) << c.name;
            if (c.captioned[i])
                placedCaptions.push_back (captions[i].getBounds());
        }
        EXPECT_EQ (placed, c.expectedControls) << c.name;
        EXPECT_EQ (placedCaptions, c.expectedCaptions) << c.name;
        ASSERT_EQ (headings.size(), 1u) << c.name;
        const auto& h = headings.front();
        // The card spans the whole column, so the side margins apply to the controls and not to
        // the heading.
        EXPECT_EQ (Rect (h.x, h.y, h.width, h.height), Rect (5, 10, c.columnWidth, c.expectedCardHeight)) << c.name;
        EXPECT_EQ (h.title, "TITLE");
        EXPECT_EQ (h.accent, juce::Colours::red);
        // The 12 passed to endSection is the space below the card: for a card 86 high the cursor
        // ends at 10 + 86 + 12 = 108.
        EXPECT_EQ (layout.getY(), 10 + c.expectedCardHeight + 12) << c.name;
    }
}

// Starts at y 0 with no space between cards, so each position can be read as a plain sum.
TEST (SectionLayout, emptyRowChangesNothingAndItemIsARowOfOne)
{
    std::vector<SectionHeading> headings;
    SectionLayout layout (headings, 0, 400, 0);
    layout.beginSection ("A", juce::Colours::blue);
    // The gap of 50 must not be added for a row without items: the cursor stays just below the
    // title band.
    layout.addRow ({}, 10, 50);
    EXPECT_EQ (layout.getY(), 32);

    juce::Component control;
    juce::Label label;
    layout.addItem (&control, &label, 44, 10);
    // A column of 400 has the 12-pixel margins, hence 400 - 24 = 376. The caption covers y 32 to
    // 50 and the control starts 2 pixels below it, at 52.
    EXPECT_EQ (label.getBounds(), Rect (12, 32, 376, 18));
    EXPECT_EQ (control.getBounds(), Rect (12, 52, 376, 44));
    EXPECT_EQ (layout.getY(), 32 + 20 + 44 + 10);

    layout.endSection (0);
    layout.beginSection ("B", juce::Colours::green);
    layout.endSection (0);
    ASSERT_EQ (headings.size(), 2u);
    // The first card starts at 0 and nothing follows it, so its height, 106 + 6 = 112, is also
    // where the second one starts.
    EXPECT_EQ (headings[1].y, headings[0].height);
    // A card without rows is its title band and bottom space: 32 + 6.
    EXPECT_EQ (headings[1].height, 38);
}

TEST (SliderRestore, rangeWidensAndStepDropsOffTheGrid)
{
    struct Case
    {
        double value, minimum, maximum, step;
        // The initialisers below are listed as minimum, maximum, step, value.
        lab::ui::SliderValueAndRange expected;
    };
    const Case cases[] = {
        { 7.3, 1, 60, 1, { 1, 60, 0, 7.3 } },     // off the grid: continuous
        { 80, 1, 60, 1, { 1, 80, 1, 80 } },       // widened, still on the grid
        { 0.5, 0, 5, 0.5, { 0, 5, 0.5, 0.5 } },   // nothing changes but the value
        { -2, 0, 4, 0.05, { -2, 4, 0.05, -2 } },  // widened below
        { 1.0 + 1e-12, 0, 4, 0.05, { 0, 4, 0.05, 1.0 + 1e-12 } },  // within the tolerance
        { 0.37, 0, 4, 0, { 0, 4, 0, 0.37 } },     // no step at all
        { 3, 3, 3, 1, { 3, 3, 1, 3 } },           // empty range: the minimum
    };
    for (const auto& c : cases)
    {
        const auto r = lab::ui::sliderValueAndRange (c.value, c.minimum, c.maximum, c.step);
        EXPECT_DOUBLE_EQ (r.minimum, c.expected.minimum) << c.value;
        EXPECT_DOUBLE_EQ (r.maximum, c.expected.maximum) << c.value;
        EXPECT_DOUBLE_EQ (r.step, c.expected.step) << c.value;
        // EXPECT_DOUBLE_EQ allows only 4 units in the last place, far less than 1e-12 near 1.0, so
        // this also fails if a value within the grid tolerance is rounded to the grid.
        EXPECT_DOUBLE_EQ (r.value, c.expected.value) << c.value;
    }
}

// Counts value-change callbacks through setup and restore, letting the message loop run after each
// so that a queued notification is counted as well.
TEST (SliderRestore, showsTheValueWithoutNotifying)
{
    juce::Slider slider;
    int notifications = 0;
    // Attached before the slider is configured, so the announcement of the start value is seen
    // too.
    slider.onValueChange = [&] { ++notifications; };
    configureSlider (slider, 1, 60, 1, 8, " s");
    EXPECT_EQ (notifications, 0) << "the start value is announced later";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (notifications, 1);

    setSliderValueAndRange (slider, 7.3, 1, 60, 1);
    // Without this run of the loop, a notification posted by the restore would go unnoticed and
    // the next check would prove nothing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (notifications, 1);
    EXPECT_DOUBLE_EQ (slider.getValue(), 7.3);
    // With an interval of 1 the slider would snap 7.3 to a whole number; the value survives
    // because the step was dropped.
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.0);

    // The flag keeps an enclosing viewport from scrolling while the slider is dragged.
    EXPECT_TRUE (slider.getViewportIgnoreDragFlag());
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_TRUE (slider.isTextBoxEditable());
    EXPECT_EQ (slider.getTextBoxWidth(), 85);
    EXPECT_EQ (slider.getTextBoxHeight(), 36);
}

// For the 20-pixel bar the track is inset by 2 on each side. The thumb is inset by 3 across the
// bar and by 2 at each end, so start 100 and size 60 become y 102 and height 56. The grip lines
// lie 3 pixels either side of the thumb's middle: 130 - 3 and 130 + 3. At 48 pixels the insets
// across grow to 3 for the track and 6 for the thumb.
TEST (ScrollbarLook, geometryOfThinAndThickBars)
{
    struct Case
    {
        const char* name;
        int x, y, width, height;
        bool vertical;
        int thumbStart, thumbSize;
        float radius;
        juce::Rectangle<float> track, thumb;
        juce::Line<float> firstGrip, secondGrip;
    };
    const Case cases[] = {
        { "20-pixel vertical", 0, 0, 20, 300, true, 100, 60, 6.0f, { 2, 2, 16, 296 }, { 3, 102, 14, 56 },
          { 6, 127, 14, 127 }, { 6, 133, 14, 133 } },
        { "48-pixel vertical", 10, 0, 48, 400, true, 0, 100, 6.0f, { 13, 3, 42, 394 }, { 16, 2, 36, 96 },
          { 28, 47, 40, 47 }, { 28, 53, 40, 53 } },
        { "12-pixel horizontal", 0, 5, 200, 12, false, 40, 80, 4.2f, { 2, 7, 196, 8 }, { 42, 8, 76, 6 },
          { 77, 8.6f, 77, 13.4f }, { 83, 8.6f, 83, 13.4f } },
    };
    for (const auto& c : cases)
    {
        const auto g = MainScrollbarLookAndFeel::geometry (c.x, c.y, c.width, c.height, c.vertical, c.thumbStart, c.thumbSize);
        EXPECT_FLOAT_EQ (g.cornerRadius, c.radius) << c.name;
        EXPECT_EQ (g.track, c.track) << c.name;
        // Fatal, because the thumb is dereferenced on the next line.
        ASSERT_TRUE (g.thumb.has_value()) << c.name;
        EXPECT_EQ (*g.thumb, c.thumb) << c.name;
        for (const auto& [line, expected] : { std::pair (g.grip[0], c.firstGrip), std::pair (g.grip[1], c.secondGrip) })
        {
            // The grip ends are compared with a tolerance, as values such as 8.6 have no exact
            // float form.
            EXPECT_NEAR (line.getStartX(), expected.getStartX(), 1e-4) << c.name;
            EXPECT_NEAR (line.getStartY(), expected.getStartY(), 1e-4) << c.name;
            EXPECT_NEAR (line.getEndX(), expected.getEndX(), 1e-4) << c.name;
            EXPECT_NEAR (line.getEndY(), expected.getEndY(), 1e-4) << c.name;
        }
    }

    // A thumb size of 0 leaves the optional thumb empty. The track is still returned, and its
    // 2-pixel insets use up the full width of 4.
    const auto empty = MainScrollbarLookAndFeel::geometry (0, 0, 4, 100, true, 10, 0);
    EXPECT_FALSE (empty.thumb.has_value());
    EXPECT_EQ (empty.track, juce::Rectangle<float> (2, 2, 0, 96));
    EXPECT_EQ (MainScrollbarLookAndFeel().getDefaultScrollbarWidth(), 48);
}

// Checks the scheme's slots first and then the colour ids that widgets look up, since an id can be
// overridden without changing its slot.
TEST (ColourScheme, schemeSlotsAndColourIds)
{
    juce::LookAndFeel_V4 lookAndFeel;
    applyLabColourScheme (lookAndFeel);

    using UI = juce::LookAndFeel_V4::ColourScheme::UIColour;
    const std::pair<UI, juce::uint32> scheme[] = {
        { UI::windowBackground, 0xff23283c }, { UI::widgetBackground, 0xff1b1f2e }, { UI::menuBackground, 0xff1b1f2e },
        { UI::outline, 0xff484e66 },          { UI::defaultText, 0xfff0f0f0 },      { UI::defaultFill, 0xff008cc8 },
        { UI::highlightedText, 0xff0a0a0f },  { UI::highlightedFill, 0xffe65078 },  { UI::menuText, 0xfff0f0f0 },
    };
    for (const auto& [slot, argb] : scheme)
        EXPECT_EQ (lookAndFeel.getCurrentColourScheme().getUIColour (slot), juce::Colour (argb)) << (int) slot;

    const std::pair<int, juce::uint32> ids[] = {
        { juce::ComboBox::backgroundColourId, 0xff0a0a0f }, { juce::ComboBox::textColourId, 0xfff0f0f0 },
        { juce::ComboBox::outlineColourId, 0xff484e66 }, { juce::ComboBox::focusedOutlineColourId, 0xff008cc8 },
        { juce::ComboBox::arrowColourId, 0xffc2c3cb }, { juce::PopupMenu::highlightedBackgroundColourId, 0xff008cc8 },
        { juce::PopupMenu::highlightedTextColourId, 0xff0a0a0f }, { juce::TextButton::buttonColourId, 0xff1b1f2e },
        { juce::TextButton::buttonOnColourId, 0xffe65078 }, { juce::TextButton::textColourOffId, 0xfff0f0f0 },
        { juce::TextButton::textColourOnId, 0xff0a0a0f }, { juce::Slider::backgroundColourId, 0xff0a0a0f },
        { juce::Slider::thumbColourId, 0xffb43cdc }, { juce::Slider::trackColourId, 0xffb43cdc },
        { juce::Slider::rotarySliderFillColourId, 0xffb43cdc }, { juce::Slider::rotarySliderOutlineColourId, 0xff0a0a0f },
        { juce::Slider::textBoxTextColourId, 0xffff8c14 }, { juce::Slider::textBoxBackgroundColourId, 0xff0a0a0f },
        { juce::Slider::textBoxOutlineColourId, 0xff484e66 }, { juce::Slider::textBoxHighlightColourId, 0xff008cc8 },
        { juce::Label::textColourId, 0xfff0f0f0 }, { juce::ToggleButton::textColourId, 0xfff0f0f0 },
        { juce::ToggleButton::tickColourId, 0xff48c878 }, { juce::ToggleButton::tickDisabledColourId, 0xff484e66 },
        { juce::TextEditor::backgroundColourId, 0xff0a0a0f }, { juce::TextEditor::textColourId, 0xfff0f0f0 },
        { juce::TextEditor::outlineColourId, 0xff484e66 }, { juce::TextEditor::focusedOutlineColourId, 0xff008cc8 },
        { juce::TextEditor::highlightColourId, 0xff008cc8 }, { juce::TextEditor::highlightedTextColourId, 0xff0a0a0f },
        { juce::CaretComponent::caretColourId, 0xff00dcf5 }, { juce::ScrollBar::backgroundColourId, 0xff1b1f2e },
        { juce::ScrollBar::thumbColourId, 0xff008cc8 },
        // Set by the scheme itself and not overridden afterwards.
        { juce::ResizableWindow::backgroundColourId, 0xff23283c }, { juce::PopupMenu::backgroundColourId, 0xff1b1f2e },
    };
    // JUCE answers an unregistered id with black, which no entry expects, so a colour that was
    // never set fails here. The message gives the id in hex, as JUCE's headers write it.
    for (const auto& [id, argb] : ids)
        EXPECT_EQ (lookAndFeel.findColour (id), juce::Colour (argb)) << juce::String::toHexString (id);
}
} // namespace
