// Drawing of the oscillogram's plot: time grid, channel traces, transition suspects, the MIDI
// lane, the cursor, the play cursor and the caption.
#include "viewers/Oscillogram.h"

#include "viewers/CursorMarker.h"
#include "widgets/LabColourScheme.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lab
{
namespace
{
const juce::Colour plotBackground (colours::waveformBackground);
const juce::Colour gridColour (colours::waveformGrid);
const juce::Colour labelColour (colours::secondaryText);
const juce::Colour centreLineColour (colours::waveformCentreLine);
const juce::Colour nonfiniteColour (colours::nonfiniteSample);
const juce::Colour markerColour (colours::plotMarker);
const juce::Colour lightColour (colours::text);
const juce::Colour channelColours[] = { juce::Colour (colours::leftChannelTrace), juce::Colour (colours::rightChannelTrace) };

// The plot's layout: the trace starts right of the amplitude labels, ends a margin short of the
// right edge and leaves room below it for the time labels; above it sits the caption, or the MIDI
// lane under the caption when that is shown.
constexpr float traceLeft = 46.0f;
constexpr float traceRightMargin = 6.0f;
constexpr float timeAxisHeight = 24.0f;
constexpr float captionHeight = 16.0f;
constexpr float midiLaneBottom = 46.0f;

// Vertical grid lines divide the trace into quarters; a window shorter than 10 ms labels its
// times with six decimals instead of three.
constexpr int timeGridDivisions = 4;
constexpr float timeGridStep = 0.25f;
constexpr double fineTimeBelowSeconds = 0.01;
constexpr int timeLabelWidth = 58;
constexpr int timeLabelHeight = 16;

// A channel's traces fill this share of its lane either side of the centre line.
constexpr float traceHalfHeightOfLane = 0.39f;

// An automatic scale leaves this headroom above the window's peak.
constexpr double automaticScaleHeadroom = 1.08;

// Exact samples: stems from this many pixels a sample on, dots while every sample has this many.
constexpr double stemsFromPixelsPerSample = 6.0;
constexpr float dotsFromPixelsPerSample = 3.0f;
constexpr float dotRadius = 1.8f;
constexpr float traceStrokeWidth = 1.2f;

// Transition suspects: dashed lines across the lane.
constexpr float suspectDash = 4.0f, suspectGap = 3.0f, suspectLineWidth = 1.4f;

// The MIDI lane: markers of note-on and MPE-zone events sit high, the others low; continuous events
// get a small bar and, while there are few of them, a faint dashed line down the plot. A marker's
// description is drawn while it keeps this far from the last one and from the trace's end.
constexpr float midiMarkerTop = 18.0f, midiLowMarkerTop = 29.0f, midiContinuousBarTop = 30.0f;
constexpr int maxFaintContinuousLines = 48;
constexpr float faintContinuousAlpha = 0.18f, continuousBarAlpha = 0.85f, eventMarkerAlpha = 0.7f;
constexpr float midiLabelSpacing = 125.0f, midiLabelClearOfTraceEnd = 50.0f;

// A number the way printf's "%.3g" writes it.
juce::String threeSignificant (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.3g", value);
    return text;
}

double amplitudeScale (int amplitudeId, double peak)
{
    switch (amplitudeId)
    {
        case 2: return 1.0;
        case 3: return 0.5;
        case 4: return 0.1;
        case 5: return 0.01;
        case 6: return 0.001;
        default: return std::max (automaticScaleHeadroom * peak, 1e-6);
    }
}

// The marker kinds of the MIDI lane: one colour each; pressure and poly pressure share one.
constexpr int midiKindCount = 7;

int midiKind (const juce::String& type)
{
    if (type == "note_on")
        return 0;
    if (type == "note_off")
        return 1;
    if (type == "mpe_zone")
        return 2;
    if (type == "pitch_bend")
        return 3;
    if (type == "pressure" || type == "poly_pressure")
        return 4;
    if (type == "slide")
        return 5;
    return 6;
}

const juce::Colour midiKindColours[midiKindCount] = {
    juce::Colour (colours::midiNoteOn),    juce::Colour (colours::midiNoteOff), juce::Colour (colours::midiMpeZone),
    juce::Colour (colours::midiPitchBend), juce::Colour (colours::midiPressure), juce::Colour (colours::midiSlide),
    juce::Colour (colours::midiOtherEvent),
};

void dashedVertical (juce::Graphics& g, float x, float top, float bottom, float dash, float gap, float width)
{
    const float pattern[] = { dash, gap };
    g.drawDashedLine ({ x, top, x, bottom }, pattern, 2, width);
}

// A vertical one-pixel column from top to bottom, at least one pixel tall.
void columnLine (juce::Graphics& g, float x, float top, float bottom)
{
    g.fillRect (juce::Rectangle<float> (std::trunc (x), top, 1.0f, std::max (bottom - top, 1.0f)));
}

// Where the plot's parts sit, shared by its sections.
struct WaveformArea
{
    float width = 0.0f, height = 0.0f;             // the whole plot
    float left = 0.0f, top = 0.0f, bottom = 0.0f;  // the traces' area
    float traceWidth = 0.0f;
    juce::int64 windowStart = 0, windowLength = 0; // the shown window, in samples
    double samplesSpan = 1.0;                      // samples between the first and last column

    float xOfSample (juce::int64 s) const { return left + (float) ((double) (s - windowStart) * traceWidth / samplesSpan); }
    bool inWindow (juce::int64 s) const { return s >= windowStart && s < windowStart + windowLength; }
};

// One channel's lane: its centre line and the distance from it to the trace's full scale.
struct ChannelLane
{
    int channel = 0;
    float centreY = 0.0f;
    float halfHeight = 0.0f;
};

void paintTimeGrid (juce::Graphics& g, const WaveformArea& area, double sampleRate)
{
    const bool fineTime = (double) area.windowLength / sampleRate < fineTimeBelowSeconds;
    for (int i = 0; i <= timeGridDivisions; ++i)
    {
        const int x = (int) (area.left + (float) i * area.traceWidth * timeGridStep);
        g.setColour (gridColour);
        g.drawVerticalLine (x, area.top, area.bottom);
        const double seconds
            = ((double) area.windowStart + i * (double) (area.windowLength - 1) * (double) timeGridStep) / sampleRate;
        const int labelX = std::clamp (x - timeLabelWidth / 2, 0, std::max (0, (int) area.width - timeLabelWidth));
        g.setColour (labelColour);
        g.drawText (juce::String (seconds, fineTime ? 6 : 3), labelX, (int) area.bottom + 4, timeLabelWidth, timeLabelHeight,
                    juce::Justification::centred, true);
    }
}

// The lane's centre line and its amplitude labels: the full scale above and below, 0 between.
void paintLaneAxis (juce::Graphics& g, const WaveformArea& area, const ChannelLane& lane, double fullScale)
{
    const float centreY = lane.centreY, halfHeight = lane.halfHeight;
    g.setColour (centreLineColour);
    g.drawHorizontalLine ((int) centreY, area.left, area.left + area.traceWidth);

    g.setColour (labelColour);
    const juce::String side = lane.channel == 0 ? "L" : "R";
    g.drawText (side + " +" + threeSignificant (fullScale), 0, (int) (centreY - halfHeight - 8.0f), 44, 18,
                juce::Justification::centredRight);
    g.drawText ("0", 0, (int) centreY - 8, 42, 16, juce::Justification::centredRight);
    g.drawText ("-" + threeSignificant (fullScale), 0, (int) (centreY + halfHeight - 8.0f), 44, 18,
                juce::Justification::centredRight);
}

// The channel's trace: a line through exact samples (stems when they are far apart, dots while
// there is room), a min/max column each otherwise, and a column of its own colour where a column
// held a NaN or an infinity. Returns whether the trace went beyond the full scale.
bool paintTrace (juce::Graphics& g, const WaveformArea& area, const ChannelLane& lane, const Oscillogram::Window& window,
                 double fullScale, bool stems)
{
    const float centreY = lane.centreY, halfHeight = lane.halfHeight;
    const auto colour = channelColours[lane.channel];
    const auto yOf = [&] (double v) { return (float) std::clamp (centreY - v / fullScale * halfHeight, -1e6, 1e6); };
    const auto& minimum = window.minimum[(size_t) lane.channel];
    const auto& maximum = window.maximum[(size_t) lane.channel];
    const auto& nonfinite = window.nonfinite[(size_t) lane.channel];
    const int columnCount = (int) minimum.size();
    const bool dots = window.exact && (int) (area.traceWidth / dotsFromPixelsPerSample) >= columnCount;
    const float columnStep = area.traceWidth / (float) std::max (columnCount - 1, 1);

    g.setColour (colour);
    juce::Path path;
    bool broken = true;
    bool beyondRange = false;
    for (int j = 0; j < columnCount; ++j)
    {
        const float x = area.left + (float) j * columnStep;
        if (nonfinite[(size_t) j] != 0)
        {
            g.setColour (nonfiniteColour);
            g.drawVerticalLine ((int) x, centreY - halfHeight, centreY + halfHeight);
            g.setColour (colour);
            if (window.exact)
            {
                broken = true;
                continue;
            }
        }
        const float low = minimum[(size_t) j];
        if (! std::isfinite (low))
        {
            broken = true;
            continue;
        }
        const float high = maximum[(size_t) j];
        if (std::abs (low) > fullScale || std::abs (high) > fullScale)
            beyondRange = true;

        if (! window.exact)
        {
            columnLine (g, x, yOf (high), yOf (low));
            continue;
        }
        const float y = yOf (low);
        if (stems)
        {
            path.startNewSubPath (x, centreY);
            path.lineTo (x, y);
        }
        else if (broken)
        {
            path.startNewSubPath (x, y);
        }
        else
        {
            path.lineTo (x, y);
        }
        broken = false;
        if (dots)
            g.fillEllipse (x - dotRadius, y - dotRadius, 2.0f * dotRadius, 2.0f * dotRadius);
    }
    if (window.exact)
        g.strokePath (path, juce::PathStrokeType (traceStrokeWidth));
    return beyondRange;
}

// Dashed lines at the transition suspects of the lane's channel inside the window.
void paintSuspects (juce::Graphics& g, const WaveformArea& area, const ChannelLane& lane, const DiscontinuityReport& report)
{
    g.setColour (markerColour);
    for (const auto& candidate : report.candidates)
        if (candidate.channel == lane.channel && area.inWindow (candidate.sample))
            dashedVertical (g, area.xOfSample (candidate.sample), lane.centreY - lane.halfHeight,
                            lane.centreY + lane.halfHeight, suspectDash, suspectGap, suspectLineWidth);
}

// One channel's lane: axis and labels always; the trace, its suspects and the out-of-range
// warning, clipped to the lane, only once the requested window has arrived.
void paintChannelLane (juce::Graphics& g, const WaveformArea& area, const ChannelLane& lane,
                       const Oscillogram::Window& window, double fullScale, bool stems, bool tracesReady)
{
    paintLaneAxis (g, area, lane, fullScale);
    if (! tracesReady)
        return;

    const float centreY = lane.centreY, halfHeight = lane.halfHeight;
    juce::Graphics::ScopedSaveState clip (g);
    const int clipLeft = (int) std::floor (area.left), clipTop = (int) std::floor (centreY - halfHeight);
    g.reduceClipRegion (clipLeft, clipTop, (int) std::ceil (area.left + area.traceWidth) - clipLeft,
                        (int) std::ceil (centreY + halfHeight) - clipTop);

    const bool beyondRange = paintTrace (g, area, lane, window, fullScale, stems);

    if (window.discontinuities != nullptr)
        paintSuspects (g, area, lane, *window.discontinuities);

    if (beyondRange)
    {
        g.setColour (markerColour);
        g.drawText ("Beyond displayed range",
                    juce::Rectangle<float> (area.left, centreY - halfHeight, area.traceWidth - 6.0f, 15.0f),
                    juce::Justification::centredRight);
    }
}

// The MIDI lane over the traces: a marker a column and kind of event, descriptions where there is
// room, the lane's label and the selected event's frame.
void paintMidiLane (juce::Graphics& g, const WaveformArea& area, const std::vector<midi::TimelineEvent>& events,
                    int selectedIndex)
{
    const auto windowEnd = area.windowStart + area.windowLength;
    const auto first = std::lower_bound (events.begin(), events.end(), area.windowStart,
                                         [] (const midi::TimelineEvent& e, juce::int64 s) { return e.sample < s; });
    int continuousCount = 0;
    for (auto it = first; it != events.end() && it->sample < windowEnd; ++it)
        if (midi::isContinuousEvent (it->type))
            ++continuousCount;

    int lastColumnOfKind[midiKindCount];
    std::fill (std::begin (lastColumnOfKind), std::end (lastColumnOfKind), -100);
    float lastLabelX = -1000.0f;
    for (auto it = first; it != events.end() && it->sample < windowEnd; ++it)
    {
        const float x = area.xOfSample (it->sample);
        const int column = (int) x;
        const int kind = midiKind (it->type);
        if (column == lastColumnOfKind[kind])
            continue;
        lastColumnOfKind[kind] = column;

        const auto colour = midiKindColours[kind];
        if (midi::isContinuousEvent (it->type))
        {
            if (continuousCount <= maxFaintContinuousLines)
            {
                g.setColour (colour.withAlpha (faintContinuousAlpha));
                dashedVertical (g, x, midiLowMarkerTop, area.bottom, 2.0f, 3.0f, 1.0f);
            }
            g.setColour (colour.withAlpha (continuousBarAlpha));
            g.fillRect (x - 1.5f, midiContinuousBarTop, 3.0f, 8.0f);
        }
        else
        {
            g.setColour (colour.withAlpha (eventMarkerAlpha));
            if (it->type == "note_on")
                g.drawLine (x, midiMarkerTop, x, area.bottom, 1.0f);
            else
                dashedVertical (g, x, midiMarkerTop, area.bottom, 3.0f, 3.0f, 1.0f);
            const bool high = it->type == "note_on" || it->type == "mpe_zone";
            g.fillRect (x - 2.0f, high ? midiMarkerTop : midiLowMarkerTop, 5.0f, 9.0f);
        }

        if (x >= lastLabelX + midiLabelSpacing && x < area.left + area.traceWidth - midiLabelClearOfTraceEnd)
        {
            g.setColour (lightColour);
            g.drawText (midi::describeEvent (*it), column + 5, (int) midiMarkerTop, 122, 22, juce::Justification::centredLeft);
            lastLabelX = x;
        }
    }

    g.setColour (labelColour);
    g.drawText ("MIDI", 0, (int) midiMarkerTop, 43, 22, juce::Justification::centredRight);

    if (selectedIndex >= 0 && selectedIndex < (int) events.size() && area.inWindow (events[(size_t) selectedIndex].sample))
    {
        const float x = area.xOfSample (events[(size_t) selectedIndex].sample);
        g.setColour (lightColour);
        g.drawRect (juce::Rectangle<float> (x - 4.0f, 16.0f, 9.0f, 25.0f), 1.0f);
    }
}

// The cursor line and the audition play cursor (a sample position; negative when hidden).
void paintCursors (juce::Graphics& g, const WaveformArea& area, juce::int64 cursorSample, double playCursorSample)
{
    if (area.inWindow (cursorSample))
    {
        const float x = area.xOfSample (cursorSample);
        g.setColour (markerColour);
        g.drawLine (x, area.top, x, area.bottom, 1.0f);
    }

    const auto windowStart = area.windowStart, windowLength = area.windowLength;
    if (playCursorSample >= 0.0 && playCursorSample >= (double) windowStart
        && playCursorSample < (double) (windowStart + windowLength))
    {
        const double u = windowLength > 1 ? std::clamp ((playCursorSample - (double) windowStart) / (double) (windowLength - 1), 0.0, 1.0)
                                           : 0.0;
        drawCursorMarker (g, area.left + (float) u * area.traceWidth, area.top, area.bottom);
    }
}

// The caption names how the traces are drawn and, with the MIDI lane, what its colours mean.
juce::String captionText (bool stems, bool exact, bool midiLane, bool expressiveEvents)
{
    juce::String caption = stems ? "Sample stems" : (exact ? "Connected samples" : "Peak envelope");
    if (! midiLane)
        caption << " | amplitude / time (s)";
    else if (expressiveEvents)
        caption << " | MIDI: ON/OFF/MPE zone/bend/press/CC74";
    else
        caption << " | host MIDI: green ON / purple OFF";
    return caption;
}
} // namespace

void Oscillogram::paintWaveform (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    juce::Graphics::ScopedSaveState origin (g);
    g.addTransform (juce::AffineTransform::translation (bounds.getX(), bounds.getY()));
    const float width = bounds.getWidth();
    const float height = bounds.getHeight();
    const auto& window = *installed;

    g.setColour (plotBackground);
    g.fillRect (0.0f, 0.0f, width, height);

    if (window.channels() == 0 || windowLength < 1 || sampleRate <= 0.0)
    {
        g.setColour (labelColour);
        g.drawFittedText ("Recorded waveform", juce::Rectangle<float> (0.0f, 0.0f, width, height).toNearestInt(),
                          juce::Justification::centred, 2);
        return;
    }

    const bool midiLane = midiLaneShown();
    WaveformArea area;
    area.width = width;
    area.height = height;
    area.left = traceLeft;
    area.traceWidth = std::max (0.0f, std::max (0.0f, width - traceLeft) - traceRightMargin);
    area.top = midiLane ? midiLaneBottom : captionHeight;
    const float traceHeight = std::max (0.0f, std::max (0.0f, height - area.top) - timeAxisHeight);
    area.bottom = area.top + traceHeight;
    area.windowStart = windowStart;
    area.windowLength = windowLength;
    area.samplesSpan = (double) std::max<juce::int64> (windowLength - 1, 1);

    const bool stems = window.exact && area.traceWidth / area.samplesSpan >= stemsFromPixelsPerSample;
    const int channels = window.channels();
    const float laneHeight = traceHeight / (float) channels;
    const double fullScale = amplitudeScale (amplitudeBox.getSelectedId(), window.peak);

    g.setFont (10.0f);

    paintTimeGrid (g, area, sampleRate);

    const bool tracesReady = window.start == windowStart && window.length == windowLength;
    for (int k = 0; k < channels; ++k)
    {
        ChannelLane lane;
        lane.channel = k;
        lane.centreY = area.top + ((float) k + 0.5f) * laneHeight;
        lane.halfHeight = traceHalfHeightOfLane * laneHeight;
        paintChannelLane (g, area, lane, window, fullScale, stems, tracesReady);
    }

    if (midiLane)
        paintMidiLane (g, area, installed->midiTimeline->events, selectedMidiIndex);

    paintCursors (g, area, cursorSample, playCursorSample);

    g.setColour (labelColour);
    g.drawText (captionText (stems, window.exact, midiLane, timelineHasExpressiveEvents),
                juce::Rectangle<float> (0.0f, 0.0f, width, std::min (height, captionHeight)), juce::Justification::centred,
                true);
}
} // namespace lab
