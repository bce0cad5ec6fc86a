/*
 * Produces mouse input for the self-checks at two levels. The tap and scroll helpers build
 * MouseEvent objects and call a component's handlers directly, which bypasses JUCE's hit testing.
 * peerDrag instead feeds raw events to the window's peer, so JUCE itself finds the component under
 * the pointer; it therefore needs the target scrolled into view first.
 */
#include "smoke/SyntheticInput.h"

#include "ui/MobileLab.h"
#include "widgets/TouchGesture.h"

#include <stdexcept>

namespace lab::smoke
{
namespace
{
const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
} // namespace

juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position,
                                 juce::Point<float> mouseDownPosition, juce::ModifierKeys modifiers,
                                 bool mouseWasDragged)
{
    const auto now = juce::Time::getCurrentTime();
    // Pressure follows the button: 1 while the left one is held, 0 on a release without modifiers.
    const auto pressure = modifiers.isLeftButtonDown() ? 1.0f : 0.0f;
    // One time stamp serves as event time and mouse-down time, so the event reports a press of
    // zero length, and a click count of 1.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers, pressure, 0.0f,
                             0.0f, 0.0f, 0.0f, &component, &component, now, mouseDownPosition, now, 1,
                             mouseWasDragged);
}

juce::MouseEvent makeScrollEvent (juce::Component& component, juce::Point<float> position, bool mouseWasDragged)
{
    return makeMouseEvent (component, position, { 20.0f, 20.0f }, leftButton, mouseWasDragged);
}

void scrollDrag (juce::Component& control)
{
    control.mouseDown (makeScrollEvent (control, { 20.0f, 20.0f }, false));
    if (! touchScroll::isInDragScrollViewport (control, juce::Desktop::getInstance().getMainMouseSource().canHover()))
        throw std::runtime_error ("Control blocks viewport drag");
    // Moves 18 pixels up and then back to the start, so the pointer ends with no net offset.
    control.mouseDrag (makeScrollEvent (control, { 20.0f, 2.0f }, true));
    control.mouseDrag (makeScrollEvent (control, { 20.0f, 20.0f }, true));
    control.mouseUp (makeScrollEvent (control, { 20.0f, 20.0f }, true));
}

void tapCentre (juce::Component& component)
{
    const auto bounds = component.getLocalBounds();
    const juce::Point<float> centre ((float) (bounds.getX() + bounds.getWidth() / 2),
                                     (float) (bounds.getY() + bounds.getHeight() / 2));
    component.mouseDown (makeMouseEvent (component, centre, centre, leftButton, false));
    component.mouseUp (makeMouseEvent (component, centre, centre, {}, false));
}

void tapScrollPoint (juce::Component& component)
{
    component.mouseDown (makeScrollEvent (component, { 20.0f, 20.0f }, false));
    component.mouseUp (makeScrollEvent (component, { 20.0f, 20.0f }, false));
}

juce::Point<float> keyTapPoint (const juce::MidiKeyboardComponent& keyboard, int midiNote)
{
    const auto key = keyboard.getRectangleForKey (midiNote);
    // Four fifths down a horizontal keyboard's white key lies below shorter black keys. A key at
    // (40, 0), 20 wide and 100 high, gives (50, 80).
    return { key.getX() + 0.5f * key.getWidth(), key.getY() + 0.8f * key.getHeight() };
}

juce::Point<float> toPeerPoint (juce::ComponentPeer& peer, const juce::Component& component, juce::Point<float> point)
{
    return peer.globalToLocal (component.localPointToGlobal (point));
}

void scrollIntoMainView (MobileLab& screen, const juce::Component& component)
{
    if (! screen.pages.mainContent.isParentOf (&component))
        return;
    const auto y = screen.pages.mainContent.getLocalPoint (&component, juce::Point<int>()).y;
    // Leaves 40 pixels above the component and never scrolls to a negative position: y = 300
    // scrolls to 260, y = 30 to 0.
    screen.pages.mainViewport.setViewPosition (0, y > 40 ? y - 40 : 0);
}

bool peerDrag (MobileLab& screen, juce::ComponentPeer& peer, juce::Component& component, juce::Point<float> start,
               juce::Point<float> offset, juce::int64 timeMs)
{
    // Must come before the conversions below, because scrolling moves the component and would
    // leave earlier peer points stale.
    scrollIntoMainView (screen, component);
    const auto from = toPeerPoint (peer, component, start);
    const auto to = toPeerPoint (peer, component, start + offset);
    // Tests the start point alone; the end may lie outside the screen. On false no event has been
    // sent, though the page may have scrolled.
    const auto onScreen = screen.getLocalPoint (&peer.getComponent(), from.roundToInt());
    if (! screen.contains (onScreen))
        return false;

    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const juce::PenDetails pen {};
    // Press, move with the button held, then release at the end point, 10 ms apart. The empty
    // modifiers of the last event are what tell JUCE that the button went up.
    peer.handleMouseEvent (mouse, from, leftButton, 1.0f, 0.0f, timeMs, pen, 0);
    peer.handleMouseEvent (mouse, to, leftButton, 1.0f, 0.0f, timeMs + 10, pen, 0);
    peer.handleMouseEvent (mouse, to, {}, 0.0f, 0.0f, timeMs + 20, pen, 0);
    return true;
}
} // namespace lab::smoke
