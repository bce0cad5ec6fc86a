/*
 * Walks the tree of mapped windows below one X window and works out which part of each can show.
 * The entry function opens a connection of its own, waits for the server, and starts the recursion
 * with the top window's size as both origin and clip. Each level hands its rectangle and its cut
 * part down to its children, so an unmapped or fully hidden window ends its branch.
 */
#include "XWindowAreas.h"

#include <X11/Xlib.h>

namespace lab::test
{
namespace
{
void collect (Display* display, Window window, juce::Rectangle<int> origin, juce::Rectangle<int> clip,
              std::vector<XWindowArea>& areas)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        // X reports a child's position relative to its parent, so the parent's origin is added at
        // each level.
        const juce::Rectangle<int> bounds (origin.getX() + attributes.x, origin.getY() + attributes.y,
                                           attributes.width, attributes.height);
        const auto visible = bounds.getIntersection (clip);
        if (visible.isEmpty())
            continue;
        areas.push_back ({ bounds, visible });
        collect (display, children[i], bounds, visible, areas);
    }
    if (children != nullptr)
        XFree (children);
}
} // namespace

std::vector<XWindowArea> visibleDescendantAreas (unsigned long top)
{
    std::vector<XWindowArea> areas;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return areas;
    XSync (display, False);
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, static_cast<Window> (top), &attributes) != 0)
    {
        const juce::Rectangle<int> own (attributes.width, attributes.height);
        collect (display, static_cast<Window> (top), own, own, areas);
    }
    XCloseDisplay (display);
    return areas;
}
} // namespace lab::test
