#include "widgets/PageWheel.h"

namespace touchScroll
{
bool wheelScrollsPage (const std::optional<WheelTurn>& last, double nowMs, juce::Point<int> position) noexcept
{
    if (! last.has_value() || ! last->toPage || last->position != position)
        return false;
    const double since = nowMs - last->timeMs;
    return since >= 0.0 && since < pageWheelHoldMs;
}

namespace
{
// The pointer's place on the screen, asked of its input source (for the mouse, the pointer
// itself): the event's own position is relative to its component, which the page may have
// scrolled away by the time the tracker sees the event.
juce::Point<int> pointerOf (const juce::MouseEvent& event)
{
    return event.source.getScreenPosition().roundToInt();
}
} // namespace

// Sees every wheel event after its component did (a global mouse listener) and keeps the last
// turn; a control that took the turn marks it before.
class PageWheel::Tracker : private juce::MouseListener
{
public:
    Tracker() { juce::Desktop::getInstance().addGlobalMouseListener (this); }
    ~Tracker() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }

    std::optional<WheelTurn> last;
    bool takenByControl = false;

private:
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails&) override
    {
        last = WheelTurn { (double) event.eventTime.toMilliseconds(), pointerOf (event), ! takenByControl };
        takenByControl = false;
    }
};

PageWheel::PageWheel() = default;
PageWheel::~PageWheel() = default;

bool PageWheel::passToPage (const juce::MouseEvent& event)
{
    const bool page = wheelScrollsPage (tracker->last, (double) event.eventTime.toMilliseconds(), pointerOf (event));
    if (! page)
        tracker->takenByControl = true;
    return page;
}

void PageWheelKeyboard::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (pageWheel.passToPage (event))
        juce::Component::mouseWheelMove (event, wheel);
    else
        juce::MidiKeyboardComponent::mouseWheelMove (event, wheel);
}
} // namespace touchScroll
