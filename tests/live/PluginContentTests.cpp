// The plug-in editor panel and window: the layout rules as tables, the scroll bars of a fixed
// editor larger than its viewport, fit mode, and real windows under the test display around a
// VST3 test plug-in's editor, JUCE's generic editor and an overlay that follows its host.
#include "engine/Fixture.h"
#include "engine/ProcessorFactory.h"
#include "model/Json.h"
#include "support/StubProcessor.h"
#include "support/TestSupport.h"
#include "ui/PluginContent.h"
#include "ui/PluginContentLayout.h"
#include "ui/PluginWindow.h"
#include "XWindowAreas.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using R = juce::Rectangle<int>;

// An editor of a fixed size, or one the host may resize.
class SizedEditor : public juce::AudioProcessorEditor
{
public:
    // The resizable flag is what later decides whether PluginContent fits the editor to its
    // viewport or leaves it at its own size and scrolls. The second argument of setResizable
    // leaves out the corner resizer.
    SizedEditor (juce::AudioProcessor& processor, int width, int height, bool resizable)
        : juce::AudioProcessorEditor (processor)
    {
        setResizable (resizable, false);
        setSize (width, height);
    }
};
} // namespace

// Margins are 18 px left and right, and 8 px above, below and between the rows; the top row is 44
// px high. In the first case the row is 400 - 36 = 364 wide: Done takes 80 at its right end, All
// Notes Off the 112 before it, and the name keeps 172. The keyboard's 86 px end at 600 - 8 = 592,
// so the viewport gets 506 - 8 - 60 = 438.
TEST (PluginContentLayout, placesRowViewportAndKeyboard)
{
    struct Case
    {
        const char* name;
        R area;
        bool keyboard, fit;
        // Listed in the order name, fit toggle, All Notes Off, Done, viewport, keyboard. A control
        // that was not asked for has an empty rectangle at the origin, even when the area is
        // offset.
        lab::PluginContentLayout expected;
    };
    // When space runs out, Done keeps its width longest. At 200 wide the row has 164: Done takes
    // 80, All Notes Off gets the remaining 84 of its 112, and the name nothing. Of the 82 px below
    // that row the keyboard gets 27, about a third, so the viewport keeps 47 after the gap. At 30
    // x 20 the margins use up the width, and each rectangle must stop at zero instead of going
    // negative.
    const Case cases[] = {
        { "keyboard", { 0, 0, 400, 600 }, true, false,
          { { 18, 8, 172, 44 }, {}, { 190, 8, 112, 44 }, { 302, 8, 80, 44 }, { 18, 60, 364, 438 }, { 18, 506, 364, 86 } } },
        { "no keyboard, offset area", { 10, 20, 300, 200 }, false, false,
          { { 28, 28, 184, 44 }, {}, {}, { 212, 28, 80, 44 }, { 28, 80, 264, 132 }, {} } },
        { "fit toggle and keyboard", { 0, 0, 400, 600 }, true, true,
          { { 18, 8, 60, 44 }, { 78, 8, 112, 44 }, { 190, 8, 112, 44 }, { 302, 8, 80, 44 }, { 18, 60, 364, 438 },
            { 18, 506, 364, 86 } } },
        { "short keyboard on a low area", { 0, 0, 200, 150 }, true, false,
          { { 18, 8, 0, 44 }, {}, { 18, 8, 84, 44 }, { 102, 8, 80, 44 }, { 18, 60, 164, 47 }, { 18, 115, 164, 27 } } },
        { "nothing fits", { 0, 0, 30, 20 }, true, true,
          { { 18, 8, 0, 4 }, { 18, 8, 0, 4 }, { 18, 8, 0, 4 }, { 18, 8, 0, 4 }, { 18, 12, 0, 0 }, { 18, 12, 0, 0 } } },
    };
    for (const auto& c : cases)
    {
        const auto got = lab::layOutPluginContent (c.area, c.keyboard, c.fit);
        EXPECT_EQ (got.name, c.expected.name) << c.name;
        EXPECT_EQ (got.fitToggle, c.expected.fitToggle) << c.name;
        EXPECT_EQ (got.allNotesOff, c.expected.allNotesOff) << c.name;
        EXPECT_EQ (got.done, c.expected.done) << c.name;
        EXPECT_EQ (got.viewport, c.expected.viewport) << c.name;
        EXPECT_EQ (got.keyboard, c.expected.keyboard) << c.name;
    }
}

TEST (PluginContentLayout, initialAndDesktopWindowSizes)
{
    // The side margins add 36 to the editor's width. The row and its gaps add 68 to the height,
    // 300 + 68 = 368, and the keyboard with its gap adds another 94, which gives 462.
    EXPECT_EQ (lab::pluginContentSize (400, 300, true), juce::Point<int> (436, 462));
    EXPECT_EQ (lab::pluginContentSize (400, 300, false), juce::Point<int> (436, 368));

    // With a known display the limit is its area less 60 px each way: 1920 - 60 = 1860 and 1080 -
    // 60 = 1020. Without one the size is held between 320 x 260 and 1380 x 900.
    EXPECT_EQ (lab::pluginWindowSize ({ 2000, 1500 }, R (0, 0, 1920, 1080)), juce::Point<int> (1860, 1020));
    EXPECT_EQ (lab::pluginWindowSize ({ 100, 100 }, std::nullopt), juce::Point<int> (320, 260));
    EXPECT_EQ (lab::pluginWindowSize ({ 3000, 3000 }, std::nullopt), juce::Point<int> (1380, 900));
    // A small display still allows 480 x 400.
    EXPECT_EQ (lab::pluginWindowSize ({ 600, 500 }, R (0, 0, 400, 300)), juce::Point<int> (480, 400));
}

TEST (PluginContentLayout, aWindowFollowingItsEditorStaysOnTheScreen)
{
    struct Case
    {
        const char* name;
        R window;
        // The wanted size passes through the same limits as pluginWindowSize before it is placed:
        // 40 x 30 becomes 320 x 260, and 2400 x 1400 on the 1920 x 1056 area becomes 1860 x 996.
        juce::Point<int> content;
        std::optional<R> userArea;
        R expected;
    };
    const R screen (0, 0, 1920, 1080);
    // The new size is centred on the old window and then moved back inside the user area. In the
    // third case the old centre is (1660, 930), so 900 x 700 would reach from (1210, 580) to
    // (2110, 1280); it moves to x = 1920 - 900 = 1020 and y = 1080 - 700 = 380. Where even the
    // smallest window is too big for the screen, its top left corner stays visible and the rest
    // hangs over.
    const Case cases[] = {
        { "grows about its centre", { 800, 410, 320, 260 }, { 900, 700 }, screen, { 510, 190, 900, 700 } },
        { "shrinks to the smallest window", { 500, 200, 900, 700 }, { 40, 30 }, screen, { 790, 420, 320, 260 } },
        { "pushed back from the right and bottom edges", { 1500, 800, 320, 260 }, { 900, 700 }, screen,
          { 1020, 380, 900, 700 } },
        { "pushed back from the left and top edges", { 0, 0, 320, 260 }, { 900, 700 }, screen, { 0, 0, 900, 700 } },
        { "larger than the screen: clamped", { 800, 410, 320, 260 }, { 2400, 1400 }, R (0, 24, 1920, 1056),
          { 30, 42, 1860, 996 } },
        { "larger than a small screen: at its top left", { 0, 0, 320, 260 }, { 600, 500 }, R (0, 0, 400, 300),
          { 0, 0, 480, 400 } },
        { "user area away from the origin", { 1900, 0, 320, 260 }, { 600, 500 }, R (1920, 0, 1280, 1024),
          { 1920, 0, 600, 500 } },
        { "no display known: centred, not moved", { -100, -100, 320, 260 }, { 600, 500 }, std::nullopt,
          { -240, -220, 600, 500 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::followedPluginWindowBounds (c.window, c.content, c.userArea), c.expected) << c.name;
}

TEST (PluginContent, fixedEditorScrollsWithReachableBarsAndFitModeFollowsTheViewport)
{
    lab::test::StubProcessor processor;
    juce::MidiKeyboardState keys;
    int allNotesOff = 0, done = 0;

    // Passing a keyboard state makes the content build a keyboard; false for the third argument
    // leaves out the fit toggle. Both callbacks only count, so a click that ran twice would show.
    PluginContent fixed (std::make_unique<SizedEditor> (processor, 1200, 900, false), [&] { ++done; }, false, &keys,
                         [&] { ++allNotesOff; });
    // 1200 + 36 and 900 + 68 + 94: the content opens just large enough to show the whole editor
    // without scrolling.
    EXPECT_EQ (fixed.getWidth(), 1236);
    EXPECT_EQ (fixed.getHeight(), 1062);
    ASSERT_NE (fixed.getKeyboard(), nullptr);
    EXPECT_EQ (fixed.getFitToggle(), nullptr);

    // The first two sizes are smaller than the editor on both axes. At 1440 x 900 the viewport is
    // 1404 wide, enough for the editor's 1200, but only 738 high, so just the vertical axis still
    // has to scroll.
    for (const auto& size : { R (0, 0, 393, 852), R (0, 0, 852, 393), R (0, 0, 1440, 900) })
    {
        fixed.setBounds (size);
        EXPECT_EQ (fixed.getEditor().getWidth(), 1200);
        EXPECT_TRUE (fixed.editorScrollBarsAccessible()) << size.toString();
        EXPECT_TRUE (size.contains (fixed.getDoneButtonBounds()));
        EXPECT_EQ (fixed.getDoneButtonBounds().getHeight(), 44);
    }
    fixed.getDoneButton().triggerClick();
    fixed.getAllNotesOffButton().triggerClick();
    // triggerClick posts its click as a message, so neither callback has run until the queue is
    // pumped.
    lab::test::pumpMessagesUntil ([&] { return done == 1 && allNotesOff == 1; }, 2000);
    EXPECT_EQ (done, 1);
    EXPECT_EQ (allNotesOff, 1);

    // A scroll bar hidden on an axis where the editor is larger counts as unreachable.
    fixed.setBounds (0, 0, 393, 852);
    // The arguments are vertical, then horizontal. At this size the viewport is 690 px high, so
    // the 900 px editor can no longer be scrolled down with a bar.
    fixed.getViewport().setScrollBarsShown (false, true);
    EXPECT_FALSE (fixed.editorScrollBarsAccessible());

    // The content takes ownership; the raw pointer is kept to watch the size and is valid only
    // while the content lives.
    auto* fitEditor = new SizedEditor (processor, 1200, 900, false);
    PluginContent fit (std::unique_ptr<juce::AudioProcessorEditor> (fitEditor), {}, true, &keys, {});
    ASSERT_NE (fit.getFitToggle(), nullptr);
    EXPECT_TRUE (fit.getFitToggle()->getToggleState());
    fit.setBounds (0, 0, 852, 393);
    // Only the sizes are compared, because the two rectangles lie in different parents. Here the
    // editor is squeezed to 816 x 231, although it is not resizable by the host: fit mode
    // overrides that.
    EXPECT_EQ (fitEditor->getBounds().withZeroOrigin(), fit.getViewportBounds().withZeroOrigin());
    fit.setBounds (0, 0, 393, 852);
    EXPECT_EQ (fitEditor->getWidth(), fit.getViewportBounds().getWidth());
    EXPECT_EQ (fitEditor->getHeight(), fit.getViewportBounds().getHeight());
    // Off again: the fixed editor returns to its own size and scrolls.
    fit.getFitToggle()->setToggleState (false, juce::sendNotificationSync);
    // The synchronous notification ran the toggle's handler inside the call, so the size is
    // already back and nothing has to be pumped.
    EXPECT_EQ (fitEditor->getWidth(), 1200);
    EXPECT_TRUE (fit.editorScrollBarsAccessible());

    // An editor the host may resize is bounded by the viewport and needs no scrolling.
    auto* resizable = new SizedEditor (processor, 1200, 900, true);
    PluginContent bounded (std::unique_ptr<juce::AudioProcessorEditor> (resizable), {}, false, nullptr, {});
    EXPECT_EQ (bounded.getKeyboard(), nullptr);
    bounded.setBounds (0, 0, 600, 500);
    // Without a keyboard the 600 x 500 content leaves a viewport of 564 x 432. The editor may be
    // smaller than that, for instance to keep its own proportions, so the check is an upper bound.
    EXPECT_LE (resizable->getWidth(), bounded.getViewportBounds().getWidth());
    EXPECT_LE (resizable->getHeight(), bounded.getViewportBounds().getHeight());
}

TEST (PluginWindow, desktopWindowsAroundAPluginEditorAndTheGenericEditor)
{
    // A desktop window needs a display to open on; a machine without one skips the test instead of
    // failing it.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    const auto plugin = lab::createProcessorForTarget (ZOLV_TEST_VST3_SYNTH, formats, 48000.0, 256);
    lab::Fixture fixture ("builtin:gain");
    juce::MidiKeyboardState keys;

    // The first processor brings an editor of its own, the second gets JUCE's generic one. Both
    // must pass through the same window code with the same results.
    for (auto* processor : { plugin.get(), static_cast<juce::AudioProcessor*> (&fixture) })
    {
        int closes = 0;
        // No parent component is given, which makes this a window on the desktop and not an
        // overlay.
        auto window = std::make_unique<PluginWindow> (*processor, nullptr, [&] { ++closes; }, false, &keys,
                                                      [] {});
        EXPECT_TRUE (window->isOnDesktop());
        EXPECT_TRUE (window->isVisible());
        EXPECT_EQ (window->getName(), processor->getName());
        auto* content = window->getPluginContent();
        ASSERT_NE (content, nullptr);
        EXPECT_NE (content->getKeyboard(), nullptr);
        EXPECT_GE (window->getWidth(), 320);
        EXPECT_GE (window->getHeight(), 260);
        // A generic editor is recognised by its class, a hosted one by being the editor its
        // processor has registered as active.
        if (processor == &fixture)
            EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (&content->getEditor()), nullptr);
        else
            EXPECT_EQ (processor->getActiveEditor(), &content->getEditor());
        EXPECT_EQ (lab::jsonString (window->auditReport(), "status", {}), "measured");

        // Done hides the window and calls back later; the owner deletes it then.
        content->getDoneButton().triggerClick();
        EXPECT_TRUE (lab::test::pumpMessagesUntil ([&] { return closes == 1; }, 3000));
        EXPECT_FALSE (window->isVisible());
        window.reset();
        // The window owns the content and with it the editor, so deleting the window must also
        // clear the processor's active editor. One left behind would be a dangling pointer for the
        // next window.
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
    }
}

// A hosted editor is a native window of its own that the viewport cannot clip: the desktop window
// has to grow with it when it sizes itself after it opens and stay on the screen, and the editor
// shows only inside its clip window, clear of the rows and the keyboard, also where it scrolls. The test plug-in's editor opens at 200 x 120 and then asks for its
// size through audioMasterSizeWindow (VST2) or resizeView (VST3).
TEST (PluginWindow, aDesktopWindowFollowsAnEditorThatSizesItselfAfterItOpens)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        GTEST_SKIP() << "no display";
    const auto userArea = display->userArea;

    struct Case
    {
        const char* name;
        const char* path;
        bool vst3;
        juce::Point<int> grown;
    };
    // The oversized cases are 400 px wider than the screen but only as high. The row, keyboard and
    // margins take the height past the screen as well, so those editors have to scroll on both
    // axes.
    const Case cases[] = {
        { "VST2", ZOLV_TEST_VST2_GAIN, false, { 900, 600 } },
        { "VST3", ZOLV_TEST_VST3_GAIN, true, { 900, 600 } },
        { "VST2 larger than the screen", ZOLV_TEST_VST2_GAIN, false, { userArea.getWidth() + 400, userArea.getHeight() } },
        { "VST3 larger than the screen", ZOLV_TEST_VST3_GAIN, true, { userArea.getWidth() + 400, userArea.getHeight() } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto grown = juce::String (c.grown.x) + "x" + juce::String (c.grown.y);
        // The plug-in reads it when it creates its editor.
        ::setenv ("ZOLV_TEST_PLUGIN_EDITOR_GROWS_TO", grown.toRawUTF8(), 1);
        // Used as a scope guard: the deleter frees no memory and only unsets the variable, also
        // when an ASSERT leaves the test early. Being declared before the plug-in and the window,
        // it runs after both are gone.
        const std::unique_ptr<const char, void (*) (const char*)> unsetLater (
            "ZOLV_TEST_PLUGIN_EDITOR_GROWS_TO", [] (const char* name) { ::unsetenv (name); });
        juce::AudioPluginFormatManager formats;
        if (c.vst3)
            formats.addFormat (new juce::VST3PluginFormat());
        else
            formats.addFormat (new juce::VSTPluginFormat());
        auto plugin = lab::createProcessorForTarget (c.path, formats, 48000.0, 256);
        ASSERT_NE (plugin, nullptr);

        juce::MidiKeyboardState keys;
        auto window = std::make_unique<PluginWindow> (*plugin, nullptr, [] {}, false, &keys, [] {});
        auto* content = window->getPluginContent();
        ASSERT_NE (content, nullptr);
        auto& editor = content->getEditor();
        // Taken before any message is pumped, since the result depends on the centre of the window
        // as it opened. For a 900 x 600 editor the wanted size is 936 x 762, less if the screen is
        // too small for that.
        const auto fitted = lab::followedPluginWindowBounds (window->getBounds(),
                                                             lab::pluginContentSize (c.grown.x, c.grown.y, true),
                                                             userArea);
        // The editor's request and the window's reaction both need messages to arrive, so the test
        // waits until the two sizes hold at the same moment.
        EXPECT_TRUE (lab::test::pumpMessagesUntil ([&]
        {
            return editor.getWidth() == c.grown.x && editor.getHeight() == c.grown.y
                   && window->getBounds() == fitted;
        }, 5000)) << "editor " << editor.getBounds().toString() << ", window " << window->getBounds().toString()
                  << ", expected " << fitted.toString();
        // Gives a late resize the chance to arrive, so that the checks below see a size that has
        // settled.
        lab::test::pumpMessages (100);

        EXPECT_TRUE (userArea.contains (window->getScreenBounds())) << window->getScreenBounds().toString();
        // The editor shows only through its clip window, which lies over the viewport's visible
        // area, clear of the rows and the keyboard, whether the editor fits or scrolls.
        const auto* clip = content->getNativeEditorClip();
        ASSERT_NE (clip, nullptr);
        // Sharing the peer shows that the editor is drawn in the scroller's native window and not
        // directly in the plug-in window, where nothing would clip it.
        EXPECT_EQ (editor.getPeer(), clip->getScroller().getPeer());
        // A window attached to another is placed relative to it; the plug-in window's origin is its
        // component's.
        const auto inWindow = [&] (juce::Component& part)
        {
            return window->getLocalArea (&part, part.getLocalBounds());
        };
        auto& viewport = content->getViewport();
        const auto viewportArea = [&]
        {
            // The view's width and height leave out the scroll bars. A clip window as large as the
            // whole viewport component would cover them.
            return window->getLocalArea (&viewport, juce::Rectangle<int> (viewport.getViewWidth(), viewport.getViewHeight()));
        };
        const auto clipCoversTheViewportOnly = [&]
        {
            EXPECT_EQ (clip->getClipWindow().getBounds(), viewportArea());
            // The editor's native window would hide any JUCE component it overlaps, so each row's
            // area must be apart from the visible area.
            for (juce::Component* row : { static_cast<juce::Component*> (content->getKeyboard()),
                                          static_cast<juce::Component*> (&content->getDoneButton()),
                                          static_cast<juce::Component*> (&content->getAllNotesOffButton()) })
                EXPECT_FALSE (inWindow (*row).intersects (viewportArea())) << inWindow (*row).toString();
        };
        clipCoversTheViewportOnly();

        // What the X server shows: every window inside the plug-in window (the clip window, the
        // scroller and the plug-in's own) only within the viewport's visible area, and the
        // plug-in's pixels where the viewport's scroll position puts the editor.
        const auto xShowsTheEditorScrolledTo = [&] (juce::Point<int> position)
        {
            // The moves go to the X server as requests; without this wait the query could still
            // find the windows at their old places.
            lab::test::pumpMessages (200);
            const auto viewArea = viewportArea();
            const auto areas = lab::test::visibleDescendantAreas (
                static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (window->getWindowHandle())));
            EXPECT_GE (areas.size(), 3u);
            // Scrolling moves the editor up and to the left of the visible area. With the view at
            // (18, 60), a scroll position of (300, 200) puts it at (-282, -140), still at its full
            // size.
            const juce::Rectangle<int> editorArea (viewArea.getX() - position.x, viewArea.getY() - position.y,
                                                   c.grown.x, c.grown.y);
            int windowsAtTheEditor = 0;
            for (const auto& area : areas)
            {
                EXPECT_TRUE (viewArea.contains (area.visible)) << area.visible.toString() << " outside " << viewArea.toString();
                // This compares the uncut rectangle, because a scrolled editor's visible part
                // never equals its full area.
                if (area.bounds == editorArea)
                    ++windowsAtTheEditor;
            }
            // The scroller and the plug-in's window (VST2) or its embedding window (VST3).
            EXPECT_GE (windowsAtTheEditor, 2) << "none at " << editorArea.toString();
        };
        // The 36 px are the side margins: a 900 px editor needs a window 936 wide. On a narrower
        // screen this case also takes the scrolling branch.
        if (c.grown.x + 36 <= fitted.getWidth())
        {
            EXPECT_EQ (viewport.getViewArea(), editor.getLocalBounds());
            xShowsTheEditorScrolledTo ({});
        }
        else
        {
            EXPECT_TRUE (content->editorScrollBarsAccessible());
            // When the window is the screen less 60 px each way, the editor is 496 px wider and
            // 222 px higher than its viewport, so this position can be reached without being cut
            // back.
            viewport.setViewPosition (300, 200);
            // The scroller moves against the view position, which is what brings the hidden part
            // of the editor under the clip window.
            EXPECT_EQ (clip->getScroller().getBounds().getTopLeft(), juce::Point<int> (-300, -200));
            xShowsTheEditorScrolledTo ({ 300, 200 });
        }

        // Made smaller by hand, the window scrolls the editor, still only inside the viewport.
        window->setBoundsConstrained (window->getBounds().withSizeKeepingCentre (500, 400));
        lab::test::pumpMessages (100);
        // Even content of the full 500 x 400 would leave a viewport of only 464 x 238, so each of
        // these editors has to scroll now.
        EXPECT_EQ (window->getWidth(), 500);
        EXPECT_TRUE (content->editorScrollBarsAccessible());
        clipCoversTheViewportOnly();
        // Asks the viewport for its position, as the resize may have changed the one set above.
        xShowsTheEditorScrolledTo (viewport.getViewPosition());
        window.reset();
    }
}

TEST (PluginWindow, overlayFollowsItsHostAndACloseAfterDeletionDoesNothing)
{
    lab::Fixture fixture ("builtin:synth");
    juce::Component host;
    host.setSize (393, 852);
    int closes = 0;
    // With a parent component the window becomes its child, so this test needs no display.
    auto overlay = std::make_unique<PluginWindow> (fixture, &host, [&] { ++closes; }, true, nullptr, [] {});
    EXPECT_EQ (overlay->getParentComponent(), &host);
    EXPECT_FALSE (overlay->isOnDesktop());
    EXPECT_EQ (overlay->getBounds(), host.getLocalBounds());
    EXPECT_FALSE (overlay->getWantsKeyboardFocus());
    EXPECT_EQ (overlay->getPluginContent()->getKeyboard(), nullptr);

    overlay->setVisible (false);
    // A hidden overlay must follow too, or it would come back at the old size after the host was
    // turned.
    host.setSize (852, 393);
    EXPECT_EQ (overlay->getBounds(), host.getLocalBounds());

    // The close callback is only queued here. Deleting the overlay before the queue runs must
    // cancel it, since it would otherwise reach an object that is gone.
    overlay->closeButtonPressed();
    overlay.reset();
    // Without pumping, the count would be zero even if the queued call were still alive.
    lab::test::pumpMessages (50);
    EXPECT_EQ (closes, 0);
    EXPECT_EQ (host.getNumChildComponents(), 0);
}

TEST (PluginWindow, unmatchedGestureEndsArePrintedWhenTheWindowGoes)
{
    struct Processor : lab::test::StubProcessor
    {
        Processor() { addParameter (new lab::test::PlainParameter ("level")); }
    } processor;
    juce::Component host;
    host.setSize (400, 300);

    auto window = std::make_unique<PluginWindow> (processor, &host, [] {}, true, nullptr, [] {});
    // A begin followed by its end is a complete gesture and leaves the audit without anomalies;
    // the lone end further down is what changes the status.
    processor.getParameters()[0]->beginChangeGesture();
    processor.getParameters()[0]->endChangeGesture();
    EXPECT_EQ (lab::jsonString (window->auditReport(), "status", {}), "measured");
    processor.getParameters()[0]->endChangeGesture();
    EXPECT_EQ (lab::jsonString (window->auditReport(), "status", {}), "observed_anomalies");

    // Capturing starts right before the deletion, because the window prints its report while it is
    // destroyed.
    testing::internal::CaptureStderr();
    window.reset();
    const auto printed = juce::String (testing::internal::GetCapturedStderr());
    EXPECT_TRUE (printed.startsWith ("Plug-in editor parameter gestures: {\"status\": \"observed_anomalies\"")) << printed;
    EXPECT_TRUE (printed.endsWith ("}\n")) << printed;
    // The only line break is the last character, so the whole report stays on one line.
    EXPECT_EQ (printed.indexOf ("\n"), printed.length() - 1);

    // The audit left with the window: later gestures reach no listener.
    processor.getParameters()[0]->endChangeGesture();
}
