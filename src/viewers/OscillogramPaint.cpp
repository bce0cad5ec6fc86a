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

constexpr float traceLeft = 46.0f;
constexpr float captionHeight = 16.0f;
constexpr float midiLaneBottom = 46.0f;
constexpr int maxFaintContinuousLines = 48;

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
        default: return std::max (1.08 * peak, 1e-6);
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
} // namespace

void Oscillogram::paintWaveform (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    juce::Graphics::ScopedSaveState origin (g);
    g.addTransform (juce::AffineTransform::translation (bounds.getX(), bounds.getY()));
    const float W = bounds.getWidth();
    const float H = bounds.getHeight();
    const auto& window = *installed;

    g.setColour (plotBackground);
    g.fillRect (0.0f, 0.0f, W, H);

    if (window.channels() == 0 || windowLength < 1 || sampleRate <= 0.0)
    {
        g.setColour (labelColour);
        g.drawFittedText ("Recorded waveform", juce::Rectangle<float> (0.0f, 0.0f, W, H).toNearestInt(),
                          juce::Justification::centred, 2);
        return;
    }

    const bool midiLane = midiLaneShown();
    const float x0 = traceLeft;
    const float PW = std::max (0.0f, std::max (0.0f, W - traceLeft) - 6.0f);
    const float y0 = midiLane ? midiLaneBottom : captionHeight;
    const float PH = std::max (0.0f, std::max (0.0f, H - y0) - 24.0f);
    const float yb = y0 + PH;
    const double samplesSpan = (double) std::max<juce::int64> (windowLength - 1, 1);
    const auto xOfSample = [&] (juce::int64 s) { return x0 + (float) ((double) (s - windowStart) * PW / samplesSpan); };
    const auto inWindow = [&] (juce::int64 s) { return s >= windowStart && s < windowStart + windowLength; };
    const bool stems = window.exact && PW / samplesSpan >= 6.0;
    const int channels = window.channels();
    const float LH = PH / (float) channels;
    const double A = amplitudeScale (amplitudeBox.getSelectedId(), window.peak);

    g.setFont (10.0f);

    // Time grid.
    const bool fineTime = (double) windowLength / sampleRate < 0.01;
    for (int i = 0; i <= 4; ++i)
    {
        const int x = (int) (x0 + (float) i * PW * 0.25f);
        g.setColour (gridColour);
        g.drawVerticalLine (x, y0, yb);
        const double seconds = ((double) windowStart + i * (double) (windowLength - 1) * 0.25) / sampleRate;
        const int labelX = std::clamp (x - 29, 0, std::max (0, (int) W - 58));
        g.setColour (labelColour);
        g.drawText (juce::String (seconds, fineTime ? 6 : 3), labelX, (int) yb + 4, 58, 16, juce::Justification::centred,
                    true);
    }

    // Channel lanes; traces only once the requested window has arrived.
    const bool tracesReady = window.start == windowStart && window.length == windowLength;
    for (int k = 0; k < channels; ++k)
    {
        const float yc = y0 + ((float) k + 0.5f) * LH;
        const float h = 0.39f * LH;

        g.setColour (centreLineColour);
        g.drawHorizontalLine ((int) yc, x0, x0 + PW);

        g.setColour (labelColour);
        const juce::String side = k == 0 ? "L" : "R";
        g.drawText (side + " +" + threeSignificant (A), 0, (int) (yc - h - 8.0f), 44, 18, juce::Justification::centredRight);
        g.drawText ("0", 0, (int) yc - 8, 42, 16, juce::Justification::centredRight);
        g.drawText ("-" + threeSignificant (A), 0, (int) (yc + h - 8.0f), 44, 18, juce::Justification::centredRight);

        if (! tracesReady)
            continue;

        juce::Graphics::ScopedSaveState clip (g);
        const int clipLeft = (int) std::floor (x0), clipTop = (int) std::floor (yc - h);
        g.reduceClipRegion (clipLeft, clipTop, (int) std::ceil (x0 + PW) - clipLeft, (int) std::ceil (yc + h) - clipTop);

        const auto colour = channelColours[k];
        const auto yOf = [&] (double v) { return (float) std::clamp (yc - v / A * h, -1e6, 1e6); };
        const auto& minimum = window.minimum[(size_t) k];
        const auto& maximum = window.maximum[(size_t) k];
        const auto& nonfinite = window.nonfinite[(size_t) k];
        const int N = (int) minimum.size();
        const bool dots = window.exact && (int) (PW / 3.0f) >= N;
        const float columnStep = PW / (float) std::max (N - 1, 1);

        g.setColour (colour);
        juce::Path path;
        bool broken = true;
        bool beyondRange = false;
        for (int j = 0; j < N; ++j)
        {
            const float x = x0 + (float) j * columnStep;
            if (nonfinite[(size_t) j] != 0)
            {
                g.setColour (nonfiniteColour);
                g.drawVerticalLine ((int) x, yc - h, yc + h);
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
            if (std::abs (low) > A || std::abs (high) > A)
                beyondRange = true;

            if (! window.exact)
            {
                columnLine (g, x, yOf (high), yOf (low));
                continue;
            }
            const float y = yOf (low);
            if (stems)
            {
                path.startNewSubPath (x, yc);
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
                g.fillEllipse (x - 1.8f, y - 1.8f, 3.6f, 3.6f);
        }
        if (window.exact)
            g.strokePath (path, juce::PathStrokeType (1.2f));

        if (window.discontinuities != nullptr)
        {
            g.setColour (markerColour);
            for (const auto& candidate : window.discontinuities->candidates)
                if (candidate.channel == k && inWindow (candidate.sample))
                    dashedVertical (g, xOfSample (candidate.sample), yc - h, yc + h, 4.0f, 3.0f, 1.4f);
        }

        if (beyondRange)
        {
            g.setColour (markerColour);
            g.drawText ("Beyond displayed range", juce::Rectangle<float> (x0, yc - h, PW - 6.0f, 15.0f),
                        juce::Justification::centredRight);
        }
    }

    // MIDI lane over the traces.
    if (midiLane)
    {
        const auto& events = installed->midiTimeline->events;
        const auto windowEnd = windowStart + windowLength;
        const auto first = std::lower_bound (events.begin(), events.end(), windowStart,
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
            const float x = xOfSample (it->sample);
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
                    g.setColour (colour.withAlpha (0.18f));
                    dashedVertical (g, x, 29.0f, yb, 2.0f, 3.0f, 1.0f);
                }
                g.setColour (colour.withAlpha (0.85f));
                g.fillRect (x - 1.5f, 30.0f, 3.0f, 8.0f);
            }
            else
            {
                g.setColour (colour.withAlpha (0.7f));
                if (it->type == "note_on")
                    g.drawLine (x, 18.0f, x, yb, 1.0f);
                else
                    dashedVertical (g, x, 18.0f, yb, 3.0f, 3.0f, 1.0f);
                const bool high = it->type == "note_on" || it->type == "mpe_zone";
                g.fillRect (x - 2.0f, high ? 18.0f : 29.0f, 5.0f, 9.0f);
            }

            if (x >= lastLabelX + 125.0f && x < x0 + PW - 50.0f)
            {
                g.setColour (lightColour);
                g.drawText (midi::describeEvent (*it), column + 5, 18, 122, 22, juce::Justification::centredLeft);
                lastLabelX = x;
            }
        }

        g.setColour (labelColour);
        g.drawText ("MIDI", 0, 18, 43, 22, juce::Justification::centredRight);

        if (selectedMidiIndex >= 0 && selectedMidiIndex < (int) events.size()
            && inWindow (events[(size_t) selectedMidiIndex].sample))
        {
            const float x = xOfSample (events[(size_t) selectedMidiIndex].sample);
            g.setColour (lightColour);
            g.drawRect (juce::Rectangle<float> (x - 4.0f, 16.0f, 9.0f, 25.0f), 1.0f);
        }
    }

    if (inWindow (cursorSample))
    {
        const float x = xOfSample (cursorSample);
        g.setColour (markerColour);
        g.drawLine (x, y0, x, yb, 1.0f);
    }

    if (playCursorSample >= 0.0 && playCursorSample >= (double) windowStart
        && playCursorSample < (double) (windowStart + windowLength))
    {
        const double u = windowLength > 1 ? std::clamp ((playCursorSample - (double) windowStart) / (double) (windowLength - 1), 0.0, 1.0)
                                           : 0.0;
        drawCursorMarker (g, x0 + (float) u * PW, y0, yb);
    }

    juce::String caption = stems ? "Sample stems" : (window.exact ? "Connected samples" : "Peak envelope");
    if (! midiLane)
        caption << " | amplitude / time (s)";
    else if (timelineHasExpressiveEvents)
        caption << " | MIDI: ON/OFF/MPE zone/bend/press/CC74";
    else
        caption << " | host MIDI: green ON / purple OFF";
    g.setColour (labelColour);
    g.drawText (caption, juce::Rectangle<float> (0.0f, 0.0f, W, std::min (H, captionHeight)), juce::Justification::centred,
                true);
}
} // namespace lab
