// The self-checks' synthetic input and the scroll-control check on the real touch-safe widgets.
#include "smoke/MobileLabSelfChecks.h"
#include "smoke/SyntheticInput.h"
#include "smoke/TextEditorProbe.h"
#include "ui/MobileLab.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// Records what reaches a component's own handlers.
struct Recorder : juce::Component
{
    struct Event
    {
        char kind;
        juce::Point<float> position;
        bool dragged;
        float pressure;
        bool left;
    };

    void mouseDown (const juce::MouseEvent& e) override { add ('d', e); }
    void mouseDrag (const juce::MouseEvent& e) override { add ('m', e); }
    void mouseUp (const juce::MouseEvent& e) override { add ('u', e); }
    void add (char kind, const juce::MouseEvent& e)
    {
        events.push_back ({ kind, e.position, e.mouseWasDraggedSinceMouseDown(), e.pressure, e.mods.isLeftButtonDown() });
        // Positions are relative to the event's component, so this confirms that the stored ones
        // are in the recorder's own coordinates.
        EXPECT_EQ (e.eventComponent, this);
    }

    std::vector<Event> events;
};

// One letter per event in order of arrival, so "dmmu" is a press, two drags and a release.
std::string kinds (const Recorder& recorder)
{
    std::string text;
    for (const auto& event : recorder.events)
        text += event.kind;
    return text;
}

struct DragScene
{
    DragScene (juce::Viewport::ScrollOnDragMode mode)
    {
        viewport.setSize (300, 150);
        // The content is 600 high in a view of 150, which leaves room to scroll. Passing false
        // keeps the viewport from deleting it, as it is a member of the scene.
        viewport.setViewedComponent (&content, false);
        viewport.setScrollOnDragMode (mode);
        content.setSize (280, 600);
        content.addAndMakeVisible (control);
        control.setBounds (0, 0, 280, 44);
    }
    // Members are destroyed in reverse order, the content before the viewport, so the viewport
    // gives it up first.
    ~DragScene() { viewport.setViewedComponent (nullptr, false); }

    juce::Viewport viewport;
    juce::Component content;
    Recorder control;
};

TEST (SyntheticInput, scrollDragWalksOutAndBackOnlyInADragScrollViewport)
{
    {
        DragScene scene (juce::Viewport::ScrollOnDragMode::all);
        lab::smoke::scrollDrag (scene.control);
        ASSERT_EQ (kinds (scene.control), "dmmu");
        const auto& e = scene.control.events;
        // The first drag event is up at y 2 and the release is back at y 20. The left button still
        // counts as down in that release, unlike the one from tapCentre.
        EXPECT_EQ (e[1].position, juce::Point<float> (20.0f, 2.0f));
        EXPECT_EQ (e[3].position, juce::Point<float> (20.0f, 20.0f));
        EXPECT_FALSE (e[0].dragged);
        EXPECT_TRUE (e[1].dragged && e[2].dragged && e[3].dragged);
        for (const auto& event : e)
            EXPECT_TRUE (event.left && event.pressure == 1.0f);
    }

    struct Blocked
    {
        const char* what;
        juce::Viewport::ScrollOnDragMode mode;
        bool controlIgnoresDrag;
    };
    // A mouse can hover, so a nonHover viewport does not let it drag the content.
    for (const auto& c : { Blocked { "mouse in a non-hover viewport", juce::Viewport::ScrollOnDragMode::nonHover, false },
                           Blocked { "viewport that never drags", juce::Viewport::ScrollOnDragMode::never, false },
                           Blocked { "control that ignores drags", juce::Viewport::ScrollOnDragMode::all, true } })
    {
        DragScene scene (c.mode);
        scene.control.setViewportIgnoreDragFlag (c.controlIgnoresDrag);
        try
        {
            lab::smoke::scrollDrag (scene.control);
            ADD_FAILURE() << c.what << ": no error";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ (error.what(), "Control blocks viewport drag") << c.what;
        }
        // The control saw the press but no drag or release, so the error comes before the walk
        // starts.
        EXPECT_EQ (kinds (scene.control), "d") << c.what;
    }

    // Without a viewport around it there is nothing to scroll, which also counts as an error.
    Recorder loose;
    EXPECT_THROW (lab::smoke::scrollDrag (loose), std::runtime_error);
}

TEST (SyntheticInput, tapCentrePressesAtIntegerHalvesAndReleasesWithoutButton)
{
    Recorder recorder;
    // Odd sizes show the rounding: 45 / 2 = 22 and 31 / 2 = 15 in whole numbers, where 22.5 and
    // 15.5 would fail.
    recorder.setSize (45, 31);
    lab::smoke::tapCentre (recorder);
    ASSERT_EQ (kinds (recorder), "du");
    const auto& e = recorder.events;
    EXPECT_EQ (e[0].position, juce::Point<float> (22.0f, 15.0f));
    EXPECT_EQ (e[1].position, e[0].position);
    EXPECT_TRUE (e[0].left && e[0].pressure == 1.0f && ! e[0].dragged);
    EXPECT_TRUE (! e[1].left && e[1].pressure == 0.0f && ! e[1].dragged);
}

TEST (SyntheticInput, scrollIntoMainViewKeepsFortyPixelsAbove)
{
    MobileLab screen;
    screen.setSize (440, 860);
    // A viewport limits its position to what the content's height allows, so the main content has
    // to be tall enough here for the 260 expected below.
    screen.layoutScreen (screen.getLocalBounds());
    juce::Component probe;
    screen.pages.mainContent.addChildComponent (probe);
    for (const auto& [y, expected] : { std::pair { 40, 0 }, std::pair { 41, 1 }, std::pair { 300, 260 } })
    {
        probe.setBounds (0, y, 10, 10);
        // 77 is none of the expected positions, so a call that does nothing fails. A component at
        // 40 gives 40 - 40 = 0, and one at 300 gives 260.
        screen.pages.mainViewport.setViewPosition (0, 77);
        lab::smoke::scrollIntoMainView (screen, probe);
        EXPECT_EQ (screen.pages.mainViewport.getViewPositionY(), expected) << "component at " << y;
    }

    juce::Component outside;
    // This component is not in the main content, so the view has to stay where it was put.
    screen.pages.mainViewport.setViewPosition (0, 77);
    lab::smoke::scrollIntoMainView (screen, outside);
    EXPECT_EQ (screen.pages.mainViewport.getViewPositionY(), 77);
    screen.pages.mainContent.removeChildComponent (&probe);
}

TEST (ScrollControls, touchSafeWidgetsPassTheScrollControlCheck)
{
    EXPECT_NO_THROW (lab::smoke::smokeScrollControls());
}

TEST (ScrollControls, probeCountsEveryFocusRequestOnATap)
{
    // A plain editor, outside any viewport: a mouse press asks for focus at once, and the probe
    // never takes it, so a second tap asks again.
    TextEditorProbe editor;
    editor.setSize (100, 44);
    lab::smoke::tapScrollPoint (editor);
    lab::smoke::tapScrollPoint (editor);
    EXPECT_EQ (editor.focusRequests, 2);
    // Passing true also counts focus held by a child component, so the focus may not be inside the
    // editor either.
    EXPECT_FALSE (editor.hasKeyboardFocus (true));
}
} // namespace
