/*
 * Sets up list boxes and components used with them through plain setters, keeping no state of its
 * own.
 */
#include "widgets/ListBoxStyle.h"

#include "widgets/LabColourScheme.h"

namespace lab
{
void styleListBox (juce::ListBox& listBox, int rowHeight)
{
    listBox.setRowHeight (rowHeight);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colour (lab::colours::fieldBackground));
    listBox.setColour (juce::ListBox::outlineColourId, juce::Colour (lab::colours::outline));
    listBox.setOutlineThickness (1);
    listBox.setViewportIgnoreDragFlag (true);
    // The rows scroll in the list's own inner viewport, which needs its own flag; nonHover lets a
    // touch drag scroll it but not a mouse drag.
    if (auto* viewport = listBox.getViewport())
    {
        viewport->setViewportIgnoreDragFlag (true);
        viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::nonHover);
    }
}

void styleListComponent (juce::Component& component)
{
    component.setMouseClickGrabsKeyboardFocus (false);
    component.setViewportIgnoreDragFlag (true);
}
} // namespace lab
