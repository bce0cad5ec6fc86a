// The touch-safe widgets in a small window: gestures go through the window peer as the windowing
// system would deliver them (hit-testing, the viewport's own drag-to-scroll, mouse listeners).
// JUCE on Linux creates no touch sources, so the peer gestures come from the mouse; a viewport
// that scrolls on drag for all input gives the mouse the touch rules.
#include "widgets/TouchButton.h"
#include "widgets/TouchComboBox.h"
#include "widgets/TouchTextEditor.h"

#include <gtest/gtest.h>

namespace
{
using Mode = juce::Viewport::ScrollOnDragMode;

// Counts requests and opens no menu, so no modal popup is left behind to swallow the next case's
// input.
struct PopupProbe : touchScroll::ComboBox
{
    int popups = 0;
    void showPopup() override { ++popups; }
};

// Counts focus requests without passing them on, so the result doesn't depend on whether the
// window system grants the focus.
struct FocusProbe : touchScroll::TextEditor
{
    int focusRequests = 0;
    void requestFocus() override { ++focusRequests; }
};

// The callback captures this, which stays valid because a JUCE component can't be copied or moved.
struct ClickProbe : touchScroll::Button<juce::TextButton>
{
    ClickProbe() { onClick = [this] { ++clicks; }; }
    int clicks = 0;
};

// A 300 x 150 window holding a viewport over a 280 x 600 content with one control at its top.
// The framework asks the live pointer whether it is over a button, so the window is put where
// the point (20, 20) of the control lies under the pointer, which the test never moves.
struct Scene
{
    // The control is borrowed: declare it before the Scene, so that it still exists when the
    // destructor detaches it.
    Scene (juce::Component& controlToShow, Mode mode, bool controlIgnoresDrag)
        : control (controlToShow)
    {
        const auto pointer = juce::Desktop::getMousePosition();
        window.setBounds (pointer.x - 20, pointer.y - 20, 300, 150);
        window.addAndMakeVisible (viewport);
        viewport.setBounds (0, 0, 300, 150);
        // False leaves ownership with the Scene, whose content is a plain member that the viewport
        // must not delete.
        viewport.setViewedComponent (&content, false);
        viewport.setScrollOnDragMode (mode);
        content.setSize (280, 600);
        content.addAndMakeVisible (control);
        control.setBounds (0, 0, 280, 44);
        control.setViewportIgnoreDragFlag (controlIgnoresDrag);
        // This creates the window's peer, which gesture() needs to deliver its events.
        window.addToDesktop (0);
        window.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // Undoes the links by hand, so neither the control nor the viewport keeps a pointer into a
    // scene that is being destroyed.
    ~Scene()
    {
        content.removeChildComponent (&control);
        viewport.setViewedComponent (nullptr, false);
        window.removeFromDesktop();
    }

    // Press at the first point, move through the others, release at the last (peer coordinates).
    void gesture (const std::vector<juce::Point<float>>& path)
    {
        auto* peer = window.getPeer();
        // A fatal assertion leaves only this function; the calling test goes on and then fails on
        // its counts.
        ASSERT_NE (peer, nullptr);
        const auto time = juce::Time::currentTimeMillis();
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        // Events are spaced 10 ms apart: a path of three points is sent at 0, 10 and 20 ms, and
        // its release at 30.
        int step = 0;
        for (const auto& point : path)
            peer->handleMouseEvent (mouse, point, left, 1.0f, 0.0f, time + 10 * step++);
        // No button in the modifiers is what makes this event a release.
        peer->handleMouseEvent (mouse, path.back(), juce::ModifierKeys(), 0.0f, 0.0f, time + 10 * step);
        // Lets anything the gesture posted to the message loop run before the caller reads its
        // counters.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    juce::Component& control;
    juce::Component window;
    juce::Viewport viewport;
    juce::Component content;
};

// The walk goes from the control up through its parents. It must find a viewport that scrolls on
// drag for this kind of input, with no ignore flag met on the way.
TEST (TouchWidgets, dragScrollViewportWalk)
{
    struct Case
    {
        Mode mode;
        // True stands for a mouse, false for touch: in nonHover mode the same viewport counts for
        // touch and not for the mouse.
        bool canHover;
        bool flagOnControl, flagOnContent;
        bool expected;
    };
    const Case cases[] = {
        { Mode::all, true, false, false, true },
        { Mode::all, false, false, false, true },
        { Mode::nonHover, false, false, false, true },
        { Mode::nonHover, true, false, false, false },
        { Mode::never, false, false, false, false },
        { Mode::all, false, true, false, false },   // the control's own flag ends the walk
        { Mode::all, false, false, true, false },   // so does a parent's
    };
    for (const auto& c : cases)
    {
        juce::Viewport viewport;
        juce::Component content, control;
        viewport.setViewedComponent (&content, false);
        viewport.setScrollOnDragMode (c.mode);
        content.addAndMakeVisible (control);
        control.setViewportIgnoreDragFlag (c.flagOnControl);
        content.setViewportIgnoreDragFlag (c.flagOnContent);
        EXPECT_EQ (touchScroll::isInDragScrollViewport (control, c.canHover), c.expected)
            << (int) c.mode << " hover " << c.canHover << " flags " << c.flagOnControl << c.flagOnContent;
        // Content and control are destroyed before the viewport, as they are declared later, so
        // both links are cut first.
        content.removeChildComponent (&control);
        viewport.setViewedComponent (nullptr, false);
    }
    // With no parent the walk runs out and the answer is false.
    juce::Component alone;
    EXPECT_FALSE (touchScroll::isInDragScrollViewport (alone, false));
}

// Each movement ends in a release: a tap, 8 pixels (still a tap), 6 right and 7 up (9.2 pixels),
// and 20 pixels away and back to the start.
TEST (TouchWidgets, tapActivatesAndScrollDoesNot)
{
    // The diagonal is the square root of 36 + 49, about 9.2, which is past the 8 pixels that still
    // count as a tap although neither axis is. The last movement ends where it began, so the
    // farthest point decides and not the release point.
    const std::vector<juce::Point<float>> movements[] = {
        { { 20, 20 } },
        { { 20, 20 }, { 28, 20 } },
        { { 20, 20 }, { 26, 13 } },
        { { 20, 20 }, { 20, 40 }, { 20, 20 } },
    };
    struct Case
    {
        const char* name;
        Mode mode;
        bool ignoresDrag;
        // The character at index m belongs to movements[m]: "++--" means the first two activate
        // the control and the last two scroll.
        const char* button;  // per movement: + activated, - not
        const char* comboBox;
        const char* textEditor;
    };
    const Case cases[] = {
        { "scrolls on drag for all input", Mode::all, false, "++--", "++--", "++--" },
        { "scrolls on drag for touch only: mouse acts at once", Mode::nonHover, false, "++++", "++++", "++++" },
        { "never scrolls on drag", Mode::never, false, "++++", "++++", "++++" },
        { "control ignores viewport drags", Mode::all, true, "++++", "++++", "++++" },
    };

    // Each combination of case, movement and widget gets a new widget and window, so no count or
    // scroll position carries over.
    for (const auto& c : cases)
        for (size_t m = 0; m < std::size (movements); ++m)
        {
            const auto expect = [&] (const char* marks) { return marks[m] == '+'; };
            const auto label = juce::String (c.name) + ", movement " + juce::String ((int) m);
            {
                // Declared before the scene, so the scene is destroyed first and can detach it.
                ClickProbe button;
                Scene scene (button, c.mode, c.ignoresDrag);
                scene.gesture (movements[m]);
                EXPECT_EQ (button.clicks, expect (c.button) ? 1 : 0) << "button: " << label;
                // A press that turned into a scroll must not leave the button drawn as held down.
                EXPECT_FALSE (button.isDown()) << label;
            }
            {
                PopupProbe box;
                box.addItem ("one", 1);
                Scene scene (box, c.mode, c.ignoresDrag);
                scene.gesture (movements[m]);
                EXPECT_EQ (box.popups, expect (c.comboBox) ? 1 : 0) << "combo box: " << label;
            }
            {
                FocusProbe editor;
                Scene scene (editor, c.mode, c.ignoresDrag);
                scene.gesture (movements[m]);
                EXPECT_EQ (editor.focusRequests, expect (c.textEditor) ? 1 : 0) << "text editor: " << label;
            }
        }
}

// Moving 20 pixels up is past the tap distance. The content is 600 high in a view of 150, so there
// is room to scroll down.
TEST (TouchWidgets, scrollingGestureScrollsThePageAndLeavesTheButtonReleased)
{
    ClickProbe button;
    Scene scene (button, Mode::all, false);
    scene.gesture ({ { 20, 30 }, { 20, 10 } });
    EXPECT_EQ (button.clicks, 0);
    EXPECT_GT (scene.viewport.getViewPositionY(), 0);
    EXPECT_FALSE (button.isDown());
}

// Calls the mouse handlers directly, without peer or viewport, to separate what happens at the
// press from what happens at the release.
TEST (TouchWidgets, deferredPressWaitsForTheRelease)
{
    PopupProbe box;
    FocusProbe editor;
    Scene boxScene (box, Mode::all, false);
    Scene editorScene (editor, Mode::all, false);

    // Press and release share one position and one time and are marked as not dragged, so the pair
    // can only be a tap.
    const auto press = [] (juce::Component& c, bool down)
    {
        const auto now = juce::Time::getCurrentTime();
        const auto mods = down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 20, 20 }, mods, down ? 1.0f : 0.0f,
                                 0, 0, 0, 0, &c, &c, now, { 20, 20 }, now, 1, false);
    };
    box.mouseDown (press (box, true));
    editor.mouseDown (press (editor, true));
    // Gives a popup or focus request posted by the press the chance to run; both counts must still
    // be 0.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (box.popups, 0);
    EXPECT_EQ (editor.focusRequests, 0);
    box.mouseUp (press (box, false));
    editor.mouseUp (press (editor, false));
    // The loop isn't run between the release and this check, so a popup shown through a posted
    // message would still count 0.
    EXPECT_EQ (box.popups, 1) << "shown at the release, not from a posted message";
    EXPECT_EQ (editor.focusRequests, 1);

    editor.setReadOnly (true);
    editor.mouseDown (press (editor, true));
    editor.mouseUp (press (editor, false));
    EXPECT_EQ (editor.focusRequests, 1) << "read-only text never asks for focus";
}

// Uses the real combo box, because the probe never opens a menu that could be closed.
TEST (TouchWidgets, secondTapOnAnOpenComboBoxClosesIt)
{
    touchScroll::ComboBox box;
    box.addItem ("one", 1);
    box.addItem ("two", 2);
    Scene scene (box, Mode::all, false);

    // The events go straight to the box, so the open modal menu can't intercept the second tap
    // before the box sees it.
    const auto tap = [&box]
    {
        const auto now = juce::Time::getCurrentTime();
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent down (source, { 20, 20 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f,
                                     0, 0, 0, 0, &box, &box, now, { 20, 20 }, now, 1, false);
        const juce::MouseEvent up (source, { 20, 20 }, juce::ModifierKeys(), 0.0f, 0, 0, 0, 0, &box, &box, now,
                                   { 20, 20 }, now, 1, false);
        box.mouseDown (down);
        box.mouseUp (up);
    };

    tap();
    EXPECT_TRUE (box.isPopupActive());
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 1);

    tap();
    // The menu is dismissed through the message loop, so its state is read only after the loop has
    // run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (box.isPopupActive());
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    // Id 0 means no selection: closing the menu must not choose an item.
    EXPECT_EQ (box.getSelectedId(), 0);
}
} // namespace
