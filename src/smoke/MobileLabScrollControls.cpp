/*
 * Sends synthetic mouse events to touch-safe controls in a scrollable viewport and checks that a
 * drag activates none of them while a tap activates each. ScrollScene owns the viewport, its
 * content and the controls; the click count, the toggle state and the probes' counters are the
 * evidence. The counters are not reset between steps, so an expected number includes earlier taps
 * and the steps depend on their order.
 */
#include "smoke/MobileLabSelfChecks.h"

#include "model/Json.h"
#include "smoke/PopupProbe.h"
#include "smoke/SyntheticInput.h"
#include "smoke/TextEditorProbe.h"
#include "widgets/TouchButton.h"

#include <stdexcept>

namespace
{
// A drag-scrolled viewport over a tall content holding one control of each touch-safe kind;
// never put on the desktop.
struct ScrollScene
{
    // The content is 600 high in a view of 150, which leaves 450 to scroll.
    ScrollScene()
    {
        viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
        viewport.setSize (300, 150);
        viewport.setVisible (true);
        content.setSize (280, 600);
        // The false argument keeps ownership here: content is a member and must not be deleted by
        // the viewport.
        viewport.setViewedComponent (&content, false);
        button.onClick = [this] { ++clicks; };
        toggle.setToggleState (false, juce::dontSendNotification);
        textField.setMultiLine (false);
        place (button, 0);
        place (toggle, 50);
        place (dropDown, 100);
        place (textField, 150);
    }

    ~ScrollScene()
    {
        // Members are destroyed in reverse order, content before viewport, so the links between
        // them are cut while both still exist.
        content.removeAllChildren();
        viewport.setViewedComponent (nullptr, false);
    }

    void place (juce::Component& control, int y)
    {
        content.addAndMakeVisible (control);
        control.setBounds (0, y, 280, 44);
    }

    juce::Viewport viewport;
    juce::Component content;
    touchScroll::Button<juce::TextButton> button;
    touchScroll::Button<juce::ToggleButton> toggle;
    PopupProbe dropDown;
    TextEditorProbe textField, multiLineField;
    int clicks = 0;
};

// The point 20, 20 lies inside the 44 high controls and the 92 high multi-line field.
juce::MouseEvent pressAt (juce::Component& control, bool dragged)
{
    return lab::smoke::makeScrollEvent (control, { 20.0f, 20.0f }, dragged);
}
} // namespace

void lab::smoke::smokeScrollControls()
{
    ScrollScene scene;

    // The casts give the braced list one element type; the four controls have different classes.
    for (juce::Component* control : { (juce::Component*) &scene.button, (juce::Component*) &scene.toggle,
                                      (juce::Component*) &scene.dropDown, (juce::Component*) &scene.textField })
        lab::smoke::scrollDrag (*control);
    lab::require (scene.clicks == 0 && ! scene.toggle.getToggleState() && scene.dropDown.popups == 0
                      && scene.textField.focusRequests == 0,
                  "Scrolling activated a button, checkmark, dropdown or text editor");

    lab::smoke::tapScrollPoint (scene.button);
    lab::smoke::tapScrollPoint (scene.toggle);
    // Press and release are sent separately so that the count can be read between them: the popup
    // may open only on release.
    scene.dropDown.mouseDown (pressAt (scene.dropDown, false));
    lab::require (scene.dropDown.popups == 0, "Dropdown intercepted touch before release");
    scene.dropDown.mouseUp (pressAt (scene.dropDown, false));
    scene.textField.mouseDown (pressAt (scene.textField, false));
    lab::require (scene.textField.focusRequests == 0, "Scrollable TextEditor grabbed keyboard focus before tap release");
    scene.textField.mouseUp (pressAt (scene.textField, false));

    // The message is put together by hand to show all four counters, since one lost tap is hard to
    // tell from another otherwise.
    if (! (scene.clicks == 1 && scene.toggle.getToggleState() && scene.dropDown.popups == 1
           && scene.textField.focusRequests == 1))
        throw std::runtime_error ("Tap interaction was lost (button=" + std::to_string (scene.clicks)
                                  + ", check=" + (scene.toggle.getToggleState() ? "1" : "0")
                                  + ", dropdown=" + std::to_string (scene.dropDown.popups)
                                  + ", text=" + std::to_string (scene.textField.focusRequests) + ")");

    // With this flag set, a drag on the field no longer scrolls the viewport, so it need not wait
    // for the release. The tap raises the count from 1 to 2.
    scene.textField.setViewportIgnoreDragFlag (true);
    lab::smoke::tapScrollPoint (scene.textField);
    lab::require (scene.textField.focusRequests == 2, "Mouse click on protected TextEditor did not request focus on mouseDown");

    scene.textField.setViewportIgnoreDragFlag (false);
    // The field is scrollable again but read-only, so the count must stay at 2.
    scene.textField.setReadOnly (true);
    lab::smoke::tapScrollPoint (scene.textField);
    lab::require (scene.textField.focusRequests == 2, "Read-only TextEditor unexpectedly requested keyboard focus on tap");

    // A separate probe with its own counter, which starts at 0. It is placed at y 210, below the
    // single-line field that ends at 194.
    auto& multiLine = scene.multiLineField;
    multiLine.setMultiLine (true, true);
    multiLine.setReturnKeyStartsNewLine (true);
    scene.content.addAndMakeVisible (multiLine);
    multiLine.setBounds (0, 210, 280, 92);
    lab::smoke::scrollDrag (multiLine);
    lab::require (multiLine.focusRequests == 0, "Scrolling across multiline TextEditor unexpectedly opened keyboard");
    multiLine.mouseDown (pressAt (multiLine, false));
    lab::require (multiLine.focusRequests == 0, "Multiline TextEditor grabbed focus before tap release");
    multiLine.mouseUp (pressAt (multiLine, false));
    lab::require (multiLine.focusRequests == 1, "Tap on multiline TextEditor did not focus");
}
