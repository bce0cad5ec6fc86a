#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The mouse wheel over controls that use it themselves (a plot zooms, the keyboard transposes)
// inside a page that scrolls with it. While the wheel scrolls the page, a control that comes
// under the resting pointer lets the wheel go on scrolling the page; the control takes the wheel
// once the pointer rests on it. Message thread only.
namespace touchScroll
{
// One turn of the wheel as the program saw it: its event time, the pointer's screen position and
// whether the page (anything but a control that takes the wheel) got it.
struct WheelTurn
{
    double timeMs = 0.0;
    juce::Point<int> position;
    bool toPage = false;
};

// How long a resting wheel keeps its page scrolling.
constexpr double pageWheelHoldMs = 1000.0;

// Whether a turn at this time and pointer position over a control that takes the wheel belongs
// to the page: the last turn went to the page, the pointer has not moved since, and it came less
// than pageWheelHoldMs before. Otherwise (no turn seen yet, the last one was a control's, the
// pointer moved, the wheel rested) the control takes it.
bool wheelScrollsPage (const std::optional<WheelTurn>& last, double nowMs, juce::Point<int> position) noexcept;

// The wheel routing of one control. Every control shares one listener to all wheel events of the
// program, which remembers the last turn.
class PageWheel
{
public:
    PageWheel();
    ~PageWheel();

    // True when the event belongs to the page: the control then passes it to its parent
    // (juce::Component::mouseWheelMove). False: the control uses it, and the turn counts as the
    // control's.
    bool passToPage (const juce::MouseEvent& event);

    class Tracker;

private:
    juce::SharedResourcePointer<Tracker> tracker;

    JUCE_DECLARE_NON_COPYABLE (PageWheel)
};

// The on-screen keyboard: it scrolls its keys with the wheel only when the pointer rests on it.
class PageWheelKeyboard : public juce::MidiKeyboardComponent
{
public:
    using juce::MidiKeyboardComponent::MidiKeyboardComponent;

    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    PageWheel pageWheel;
};
} // namespace touchScroll
