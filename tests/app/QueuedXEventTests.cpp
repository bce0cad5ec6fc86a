// An X event that Xlib already holds in its own queue (read off the socket by an earlier Xlib
// call) reaches its JUCE window although the X connection's socket never becomes readable again.
// GoogleTest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/QueuedXEventDispatcher.h"

namespace
{
struct ClickTarget : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

int queuedInXlib (::Display* display)
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return XEventsQueued (display, QueuedAlready);
}

TEST (QueuedXEventDispatcher, handsAnEventWaitingInXlibsQueueToItsWindow)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr) << "needs an X display";

    ClickTarget target;
    target.setBounds (100, 100, 200, 150);
    target.addToDesktop (0);
    target.setVisible (true);
    {
        // Let the window settle. On a slow machine some of its own events are left in Xlib's queue
        // (the fault under test), so a dispatcher of its own clears them before the test starts.
        QueuedXEventDispatcher settling;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        settling.dispatchQueuedEvents();
    }
    ASSERT_EQ (queuedInXlib (display), 0);

    XEvent press {};
    press.xbutton.type = ButtonPress;
    press.xbutton.display = display;
    press.xbutton.window = (::Window) target.getWindowHandle();
    press.xbutton.root = DefaultRootWindow (display);
    press.xbutton.x = 20;
    press.xbutton.y = 30;
    press.xbutton.x_root = 120;
    press.xbutton.y_root = 130;
    press.xbutton.button = Button1;
    press.xbutton.same_screen = True;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XPutBackEvent (display, &press);
    }
    ASSERT_EQ (queuedInXlib (display), 1);

    QueuedXEventDispatcher dispatcher;
    for (int waited = 0; waited < 2000 && target.presses == 0; waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (target.presses, 1);
    EXPECT_EQ (queuedInXlib (display), 0);
    EXPECT_EQ (dispatcher.dispatchQueuedEvents(), 0);
}
} // namespace
