// The oscillogram's controls, layout, keys, mouse and touch gestures and readout text.
#include "viewers/Oscillogram.h"

#include "widgets/LabColourScheme.h"

#include <algorithm>
#include <cmath>

namespace lab
{
namespace
{
// Turns keys, mouse gestures and typed times into moves of the window, the cursor or the MIDI
// selection, and also lays out the controls and writes the readout. Plot keeps the drag's starting
// point and hands the rest to its owner, whose windowStart, windowLength and cursorSample are the
// shared state. Pointer zooms must set the cursor first, because zoomAroundCursor centres on it.
// The installed window can still be the previous one while windowStart and windowLength already
// describe the requested one, so sample values are looked up by the installed window's own start.
constexpr float traceLeft = 46.0f;
// Both values must agree with the trace's left edge and right margin in OscillogramPaint.cpp, or
// clicks would pick other samples than the ones drawn under the pointer.
constexpr int traceMargin = 52; // trace left plus the 6 px kept free at the right

// Drops the fraction toward zero, so -2.7 becomes -2. The value must fit into 64 bits, since the
// cast is undefined beyond that.
juce::int64 truncated (double value) noexcept
{
    return (juce::int64) value;
}

juce::String signedInteger (juce::int64 value)
{
    return (value >= 0 ? "+" : "") + juce::String (value);
}
} // namespace

//==============================================================================
Oscillogram::Plot::Plot (Oscillogram& owner) : oscillogram (owner)
{
    // An opaque component must cover its whole area itself; paintWaveform does so by filling the
    // bounds first.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    // Keeps an enclosing viewport from scrolling on a drag that is meant to pan the plot.
    setViewportIgnoreDragFlag (true);
}

void Oscillogram::Plot::paint (juce::Graphics& g)
{
    oscillogram.paintWaveform (g, getLocalBounds().toFloat());
}

bool Oscillogram::Plot::keyPressed (const juce::KeyPress& key)
{
    auto& o = oscillogram;
    const auto modifiers = key.getModifiers();
    // The zoom characters are matched without this test, because '+' needs Shift on many
    // keyboards.
    const bool plain = ! modifiers.isShiftDown() && ! modifiers.isCtrlDown() && ! modifiers.isAltDown();
    // A step of three quarters keeps a quarter of the old view visible: a window of 1000 samples
    // moves by 750.
    const auto step = truncated (0.75 * (double) o.windowLength);
    const auto character = key.getTextCharacter();

    if (plain && key.getKeyCode() == juce::KeyPress::leftKey)
        o.setWindow (o.windowStart - step, o.windowLength);
    else if (plain && key.getKeyCode() == juce::KeyPress::rightKey)
        o.setWindow (o.windowStart + step, o.windowLength);
    else if (character == '+' || character == '=')
        o.zoomAroundCursor (0.5);
    else if (character == '-')
        o.zoomAroundCursor (2.0);
    else if (plain && key.getKeyCode() == juce::KeyPress::homeKey)
        o.setWindow (0, o.totalFrames);
    else
        return false;
    return true;
}

void Oscillogram::Plot::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    // Each drag event works from this fixed start and the total distance, so rounding does not add
    // up over a long drag.
    dragAnchor = oscillogram.windowStart;
    // A click that hits a marker selects it and leaves the cursor alone, so the readout can give
    // the distance between the two.
    if (! oscillogram.hitMidiMarker (e.position))
        oscillogram.setCursorFromX (e.position.x);
}

void Oscillogram::Plot::mouseDrag (const juce::MouseEvent& e)
{
    auto& o = oscillogram;
    if (e.getDistanceFromDragStart() < dragThresholdPx || o.windowLength <= 0)
        return;
    // Content follows the finger: dragging right shows earlier samples.
    const double dx = e.getDistanceFromDragStartX();
    const double span = (double) std::max (getWidth() - traceMargin, 1);
    // With a plot 1052 pixels wide the span is 1000, so dragging 100 pixels right in a window of
    // 5000 samples starts it 500 samples before the anchor.
    o.setWindow (dragAnchor - truncated (dx * (double) o.windowLength / span), o.windowLength);
}

void Oscillogram::Plot::mouseDoubleClick (const juce::MouseEvent& e)
{
    oscillogram.setCursorFromX (e.position.x);
    oscillogram.zoomAroundCursor (0.125);
}

void Oscillogram::Plot::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // When the wheel belongs to the page, the base class passes the event on to the parent and the
    // plot stays unchanged.
    if (pageWheel.passToPage (e))
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    oscillogram.setCursorFromX (e.position.x);
    oscillogram.zoomAroundCursor (wheel.deltaY > 0.0f ? 0.5 : 2.0);
}

//==============================================================================
void Oscillogram::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (colours::widgetBackground));
}

void Oscillogram::resized()
{
    auto area = getLocalBounds();
    const auto place = [] (juce::Component& c, juce::Rectangle<int> slot) { c.setBounds (slot.reduced (2)); };

    auto row = area.removeFromTop (std::min (area.getHeight(), 48));
    for (auto* button : { &fullButton, &zoomOutButton, &zoomInButton })
        place (*button, row.removeFromLeft (std::min (row.getWidth(), 48)));
    place (samples128Button, row);

    row = area.removeFromTop (std::min (area.getHeight(), 48));
    place (backButton, row.removeFromLeft (48));
    place (forwardButton, row.removeFromLeft (48));
    place (amplitudeBox, row);

    row = area.removeFromTop (std::min (area.getHeight(), 48));
    place (goButton, row.removeFromRight (48));
    place (centreTimeEditor, row);

    row = area.removeFromTop (std::min (area.getHeight(), 44));
    place (previousMidiButton, row.removeFromLeft (std::min (row.getWidth(), 76)));
    place (nextMidiButton, row.removeFromLeft (std::min (row.getWidth(), 76)));
    place (midiMarkersToggle, row);

    // The readout takes its height before the plot, which gets what remains. At a height of 400
    // the rows use 188 and the readout 132, leaving 80, of which the plot gets 72.
    readout.setBounds (area.removeFromBottom (std::min (area.getHeight(), 132)));
    plot.setBounds (area.getX(), area.getY() + 4, area.getWidth(), std::max (0, area.getHeight() - 8));
}

//==============================================================================
bool Oscillogram::midiLaneShown() const noexcept
{
    return midiMarkersToggle.getToggleState() && installed->midiTimeline != nullptr && installed->midiTimeline->valid;
}

juce::int64 Oscillogram::zoomCentre() const noexcept
{
    if (cursorSample >= windowStart && cursorSample < windowStart + windowLength)
        return cursorSample;
    // A cursor outside the window would make a zoom jump away from what is shown, so the middle is
    // used instead.
    return windowStart + windowLength / 2;
}

// With 1000 samples shown, the cursor at 300 and a factor of 0.5, the new window starts at 50 and
// is 500 long. The start can be negative and is passed to setWindow as it is.
void Oscillogram::zoomAroundCursor (double factor)
{
    const auto centre = zoomCentre();
    const auto length = truncated ((double) windowLength * factor);
    setWindow (centre - length / 2, length);
}

void Oscillogram::setCursorFromX (float x)
{
    if (windowLength <= 0)
        return;
    const double span = (double) std::max (plot.getWidth() - traceMargin, 1);
    // Clamping makes clicks in the margins pick the first or last sample of the window. It
    // reverses the painter's xOfSample: with 1001 samples and a span of 1000, x = 546 gives u =
    // 0.5 and the sample 500 after the start.
    const double u = std::clamp (((double) x - traceLeft) / span, 0.0, 1.0);
    cursorSample = windowStart + (juce::int64) std::round ((double) (windowLength - 1) * u);
    updateReadout();
    plot.repaint();
}

bool Oscillogram::hitMidiMarker (juce::Point<float> point)
{
    const auto& timeline = installed->midiTimeline;
    if (! midiMarkersToggle.getToggleState() || point.y < 16.0f || point.y > 44.0f || timeline == nullptr
        || windowLength <= 0)
        return false;

    const auto& events = timeline->events;
    const double span = (double) std::max (plot.getWidth() - traceMargin, 1);
    const auto sampleUnderX = windowStart
                              + (juce::int64) std::round (((double) point.x - traceLeft) / span * (double) (windowLength - 1));

    // The binary search needs the events sorted by sample. It finds the first event at or after
    // the pointer, so the nearest one is either that or its predecessor.
    const auto later = std::lower_bound (events.begin(), events.end(), sampleUnderX,
                                         [] (const midi::TimelineEvent& event, juce::int64 s) { return event.sample < s; });
    auto chosen = later;
    if (later != events.begin())
    {
        const auto earlier = std::prev (later);
        // On a tie the later event wins: between events at 100 and 200, position 149 picks the
        // first and 150 the second.
        if (later == events.end() || sampleUnderX - earlier->sample < later->sample - sampleUnderX)
            chosen = earlier;
    }
    if (chosen == events.end())
        return false;

    const auto sample = chosen->sample;
    // The reach is measured in pixels so that it feels the same at any zoom. At 0.5 pixels per
    // sample, the 10 pixels cover 20 samples.
    const double pixelsPerSample = span / (double) std::max<juce::int64> (windowLength - 1, 1);
    if (sample < windowStart || sample >= windowStart + windowLength
        || (double) std::abs (sample - sampleUnderX) * pixelsPerSample > 10.0)
        return false;

    selectedMidiIndex = (int) std::distance (events.begin(), chosen);
    updateMidiButtons ((int) events.size());
    updateReadout();
    plot.repaint();
    return true;
}

// Stops at the first and last event instead of wrapping round. The cursor moves onto the event as
// well, so the two start out with no distance between them.
void Oscillogram::stepMidiSelection (int direction)
{
    const auto& timeline = installed->midiTimeline;
    const int count = timeline != nullptr ? (int) timeline->events.size() : 0;
    if (count <= 0)
        return;
    const int wanted = selectedMidiIndex + direction;
    selectedMidiIndex = wanted < 0 ? 0 : std::min (count - 1, wanted);
    const auto sample = timeline->events[(size_t) selectedMidiIndex].sample;
    cursorSample = sample;
    // The event lands a quarter into the window.
    setWindow (sample - windowLength / 4, windowLength);
}

void Oscillogram::goToCentreTime()
{
    const auto text = centreTimeEditor.getText().trim();
    // This only filters characters, so a comma or a unit is refused; a huge exponent passes here
    // and is caught by the finite test below.
    if (text.isEmpty() || ! text.containsOnly ("0123456789.eE+-"))
        return;
    const double t = text.getDoubleValue();
    if (! std::isfinite (t))
        return;
    // Limits the time to the recording, with a divisor of at least 1 in case no rate is set. At
    // 48000 Hz, 2 s in a window of 9600 samples gives a start of 91200.
    const double seconds = t < 0.0 ? 0.0 : std::min ((double) totalFrames / std::max (sampleRate, 1.0), t);
    setWindow (truncated (sampleRate * seconds) - windowLength / 2, windowLength);
}

void Oscillogram::updateReadout()
{
    const auto& window = *installed;
    if (window.error.isNotEmpty())
    {
        readout.setText (window.error, juce::dontSendNotification);
        return;
    }
    if (sampleRate <= 0.0)
        return;

    juce::String text;
    text << juce::String ((double) windowStart / sampleRate, 6) << "-"
         << juce::String ((double) (windowStart + windowLength - 1) / sampleRate, 6) << " s | " << windowLength
         << " frames | " << (window.exact ? "exact samples" : "min/max envelope") << "\n";
    text << "#" << cursorSample << " | " << juce::String ((double) cursorSample / sampleRate, 9) << " s";

    // Only an exact window has one column per sample, so only there can the cursor's offset serve
    // as an index.
    const auto column = cursorSample - window.start;
    if (window.exact && column >= 0 && column < window.columns())
    {
        for (int c = 0; c < window.channels(); ++c)
        {
            text << (c == 0 ? " | L " : " | R ");
            const auto& values = window.minimum[(size_t) c];
            const auto& flags = window.nonfinite[(size_t) c];
            if (flags[(size_t) column] != 0)
            {
                text << "nonfinite";
                continue;
            }
            // In an exact window a column holds a single sample, so its minimum is the sample's
            // value.
            const double value = values[(size_t) column];
            text << juce::String (value, 7);
            // The difference needs a finite neighbour within the loaded window, so the first
            // column shows none.
            if (column > 0 && flags[(size_t) column - 1] == 0)
                text << " delta " << juce::String (value - (double) values[(size_t) column - 1], 7);
        }
    }

    if (window.discontinuities != nullptr && window.discontinuities->valid)
        text << "\nAmber: " << window.discontinuities->totalCandidates
             << " transition suspect(s), first 32 marked; not confirmed phase errors.";

    const auto& timeline = window.midiTimeline;
    if (timeline != nullptr && timeline->valid)
    {
        if (selectedMidiIndex >= 0 && selectedMidiIndex < (int) timeline->events.size())
        {
            const auto& event = timeline->events[(size_t) selectedMidiIndex];
            // Positive when the cursor lies after the event: 480 samples at 48000 Hz read as +480
            // and 10.000 ms.
            const auto delta = cursorSample - event.sample;
            text << "\nMIDI host input " << midi::describeEvent (event) << " #" << event.sample << " | cursor delta "
                 << signedInteger (delta) << " samples / " << juce::String ((double) delta * 1000.0 / sampleRate, 3)
                 << " ms";
        }
        else
        {
            text << "\nNo dispatched MIDI note/control edges.";
        }
        text << "\nOffset excludes device output; note-off may precede silence.";
    }
    else
    {
        text << "\nMIDI input timing unavailable for this recording.";
    }
    readout.setText (text, juce::dontSendNotification);
}
} // namespace lab
