// The wheel over controls that use it themselves, inside a page that scrolls with it: the rule,
// and a window whose wheel events go through its peer as the windowing system delivers them.
#include "plots/CanvasTestSupport.h"
#include "widgets/PageWheel.h"

#include <gtest/gtest.h>

namespace
{
using touchScroll::WheelTurn;

TEST (PageWheel, aControlTakesTheWheelOnceThePointerRestsOnIt)
{
    const juce::Point<int> here (100, 200);
    struct Case
    {
        const char* what;
        std::optional<WheelTurn> last;
        double now;
        juce::Point<int> position;
        bool page;
    };
    const Case cases[] = {
        { "no turn seen yet", std::nullopt, 1000.0, here, false },
        { "the page turned here just now", WheelTurn { 1000.0, here, true }, 1040.0, here, true },
        { "... 999 ms ago", WheelTurn { 1000.0, here, true }, 1999.0, here, true },
        { "... a second ago: the wheel rested", WheelTurn { 1000.0, here, true }, 2000.0, here, false },
        { "the pointer moved since", WheelTurn { 1000.0, here, true }, 1040.0, here + juce::Point<int> (1, 0), false },
        { "the last turn was a control's", WheelTurn { 1000.0, here, false }, 1040.0, here, false },
        { "a turn from the future (clock change)", WheelTurn { 5000.0, here, true }, 1040.0, here, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (touchScroll::wheelScrollsPage (c.last, c.now, c.position), c.page) << c.what;
}

// A 300 x 200 window with a page (a viewport) over a 300 x 1400 content: an on-screen keyboard at
// 400..480 and an analysis plot at 700..1100. The pointer rests at (150, 100) of the window unless
// a step moves it; it goes back where it was at the end.
struct Page
{
    Page()
    {
        window.setBounds (40, 40, 300, 200);
        window.addAndMakeVisible (viewport);
        viewport.setBounds (window.getLocalBounds());
        viewport.setViewedComponent (&content, false);
        content.setSize (300, 1500);
        content.addAndMakeVisible (keyboard);
        keyboard.setBounds (0, 400, 280, 80);
        keyboard.setAvailableRange (24, 108);
        keyboard.setLowestVisibleKey (48);
        content.addAndMakeVisible (plot.view);
        plot.view.setBounds (0, 700, 280, 400);
        plot.view.setDocument (lab::test::plots::decodedDocument (
            lab::test::plots::writeSine ("wheel", 1000.0, 48000, 48000.0)));
        plot.view.renderActiveGraphNow();
        window.addToDesktop (0);
        window.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        time = juce::Time::currentTimeMillis();
    }

    ~Page()
    {
        juce::Desktop::setMousePosition (pointerBefore);
        content.removeAllChildren();
        viewport.setViewedComponent (nullptr, false);
        window.removeFromDesktop();
    }

    // One wheel turn down the page, `after` ms after the last one, with the pointer at `at`
    // (window coordinates): the pointer itself is put there, since the wheel's routing asks the
    // pointer where it is.
    void turn (juce::Point<float> at = { 150.0f, 100.0f }, juce::int64 after = 40)
    {
        juce::Desktop::setMousePosition (window.localPointToGlobal (at.roundToInt()));
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = -0.25f;
        time += after;
        window.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, time, wheel);
    }

    // Whether the pointer's row (window y 100) lies on the component.
    bool under (juce::Component& c)
    {
        const auto area = content.getLocalArea (&c, c.getLocalBounds());
        const auto y = 100 + viewport.getViewPositionY();
        return y >= area.getY() && y < area.getBottom();
    }

    juce::Component window;
    juce::Viewport viewport;
    juce::Component content;
    juce::MidiKeyboardState keys;
    touchScroll::PageWheelKeyboard keyboard { keys, juce::MidiKeyboardComponent::horizontalKeyboard };
    struct Plot
    {
        AnalysisPlotView view { true };
    } plot;
    juce::int64 time = 0;
    const juce::Point<int> pointerBefore = juce::Desktop::getMousePosition();
};

TEST (PageWheel, scrollingThePageDoesNotTransposeTheKeyboardOrZoomThePlot)
{
    Page page;
    ASSERT_NE (page.window.getPeer(), nullptr);
    ASSERT_TRUE (page.plot.view.canvas.isVisible());
    page.plot.view.zoomAt (4.0, 0.5, 0.5, false, false);   // so that a turn down (zoom out) shows
    const auto key = page.keyboard.getLowestVisibleKey();
    const auto ranges = page.plot.view.ranges;

    for (int i = 0; i < 40 && ! page.under (page.keyboard); ++i)
        page.turn();
    ASSERT_TRUE (page.under (page.keyboard)) << page.viewport.getViewPositionY();
    auto& canvas = page.plot.view.canvas;
    for (int i = 0; i < 40 && ! page.under (canvas); ++i)
        page.turn();
    ASSERT_TRUE (page.under (canvas)) << page.viewport.getViewPositionY();
    EXPECT_EQ (page.keyboard.getLowestVisibleKey(), key);
    EXPECT_EQ (page.plot.view.ranges.spectrogramLength, ranges.spectrogramLength);
    const auto scrolled = page.viewport.getViewPositionY();
    page.turn();
    EXPECT_GT (page.viewport.getViewPositionY(), scrolled);

    // The wheel rested, then turns again over the plot: the plot zooms out and the page stays.
    const auto resting = page.viewport.getViewPositionY();
    page.turn ({ 150.0f, 100.0f }, 1500);
    EXPECT_GT (page.plot.view.ranges.spectrogramLength, ranges.spectrogramLength);
    EXPECT_EQ (page.viewport.getViewPositionY(), resting);

    // Above the keyboard the wheel scrolls the page; a pointer moved onto the keyboard then
    // transposes it at once.
    page.viewport.setViewPosition (0, 300);
    page.turn ({ 150.0f, 60.0f }, 1500);
    const auto y = page.viewport.getViewPositionY();
    ASSERT_GT (y, 300);
    page.turn ({ 160.0f, (float) (440 - y) });
    EXPECT_NE (page.keyboard.getLowestVisibleKey(), key);
    EXPECT_EQ (page.viewport.getViewPositionY(), y);
}
} // namespace
