#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

class MobileLab;

namespace lab::smoke
{
// Made-up pointer input for the self-checks. Events come from the desktop's main mouse source,
// name the target as event component and originator, carry one click and the current time.
// Message thread only.

// Pressure 1.0 when the modifiers hold the left button, else 0.0.
juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position,
                                 juce::Point<float> mouseDownPosition, juce::ModifierKeys modifiers,
                                 bool mouseWasDragged);

// The scroll checks' form: left button, pressure 1.0, mouse-down position (20,20).
juce::MouseEvent makeScrollEvent (juce::Component& component, juce::Point<float> position, bool mouseWasDragged);

// A press at (20,20), drags to (20,2) and back, and a release, each to the control's own
// handlers. Throws std::runtime_error "Control blocks viewport drag" (after the press) when the
// control does not sit in a viewport that scrolls on drag for a mouse.
void scrollDrag (juce::Component& control);

// A press and a release at the centre of the component's local bounds (integer halves), to its
// own handlers; the release carries no button.
void tapCentre (juce::Component& component);

// A tap at (20,20) to the component's own handlers, both events with the left button.
void tapScrollPoint (juce::Component& component);

// The point (x + 0.5 w, y + 0.8 h) of the note's key in the keyboard's coordinates.
juce::Point<float> keyTapPoint (const juce::MidiKeyboardComponent& keyboard, int midiNote);

// A point of the component converted to the screen and then into the peer's coordinates.
juce::Point<float> toPeerPoint (juce::ComponentPeer& peer, const juce::Component& component, juce::Point<float> point);

// When the component lies inside the screen's main content, scrolls the main viewport so that it
// is 40 pixels below the view's top (or to the top).
void scrollIntoMainView (MobileLab& screen, const juce::Component& component);

// A press, a move by the offset and a release delivered through the screen's window peer at the
// given time (+10 and +20 ms), as the windowing system would. False, with nothing sent, when the
// start point does not lie on the screen after scrolling.
bool peerDrag (MobileLab& screen, juce::ComponentPeer& peer, juce::Component& component, juce::Point<float> start,
               juce::Point<float> offset, juce::int64 timeMs);
} // namespace lab::smoke
