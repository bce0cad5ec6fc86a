/*
 * Decides which part of a recording each graph shows: the ranges are reset, clamped, zoomed,
 * panned and carried from one recording to the next. The functions keep no state; they work on the
 * caller's AnalysisPlotRanges within the limits of a PlotScale, which plotScaleOf derives from the
 * recording's summary. Time is counted in frames and frequency in Hz, with frequency zooms and
 * pans done either in Hz or in fractions of a shifted-log axis. For a change of recording,
 * captureRetainedFlags needs the old scale and must run before adaptRetainedRanges applies the new
 * one.
 */
#include "viewers/AnalysisRangeRules.h"

#include "analysis/FrequencyAxis.h"

#include <algorithm>
#include <cmath>

namespace lab::plots
{
namespace ma = lab::mobile_analysis;

namespace
{
// Keeps stereo boxes from collapsing to zero width. clampRanges and zoomAt apply it to the full
// width, the magnifying presets to the half width.
constexpr double minimumBoxWidth = 0.00001;

// Position of f on the whole axis up to the ceiling, not within the visible range.
double slf (double f, const PlotScale& s) noexcept
{
    return ma::shiftedLogFraction (f, s.ceiling);
}

// The frequency at a shifted-log axis position u (0 at 0 Hz, 1 at the ceiling).
double shiftedLogFrequency (double u, const PlotScale& s) noexcept
{
    // At u = 1 this gives the ceiling itself. With a ceiling of 20000 Hz, u = 0.5 gives about 613
    // Hz, so the lower half of the axis covers a small part of the spectrum.
    return 20.0 * std::expm1 (u * std::log1p (s.ceiling / 20.0));
}

// Any id without its own case yields 40, so applyZoomPreset rejects ids outside the magnifying
// presets first.
double magnificationOf (int zoomId) noexcept
{
    switch (zoomId)
    {
        case magnify2Zoom: return 2.0;
        case magnify4Zoom: return 4.0;
        case magnify10Zoom: return 10.0;
        default: return 40.0;
    }
}

// A time range of length L about the centre of the current one, inside 0..N.
void centreTimeRange (double& start, double& length, double newLength, const PlotScale& s)
{
    // The centre has to be taken before the length changes. Start 1000 and length 4000 have centre
    // 3000; a new length of 1000 then starts at 2500. Callers cap the new length at the frame
    // count.
    const double centre = start + length / 2.0;
    length = newLength;
    start = limit (centre - newLength / 2.0, 0.0, s.frames - newLength);
}

// Zooms a time range about the fraction x, keeping the sample under it.
void zoomTimeRange (double& start, double& length, double factor, double x, double shortest, const PlotScale& s)
{
    double newLength = length / factor;
    if (newLength > s.frames)
        newLength = s.frames;
    else if (newLength < shortest)
        newLength = shortest;
    // The sample under the pointer is start + x * length, so the old length is still needed here.
    // Start 0, length 8000, x 0.25 and factor 2 hold sample 2000 in place: the new length is 4000
    // and the new start 1000. The inner max keeps the upper bound from going negative when the
    // shortest length exceeds a tiny recording.
    start = limit (start + x * length - x * newLength, 0.0, std::max (s.frames - newLength, 0.0));
    length = newLength;
}

// Zooms a frequency range about the axis fraction `along` (0 at the low end) of the frequency f.
void zoomFrequencyRange (double& low, double& high, bool linear, double factor, double f, double along,
                         const PlotScale& s)
{
    if (linear)
    {
        // The span stays between 20 Hz and the ceiling. Zooming 0..10000 Hz by 2 about 2500 Hz, at
        // along 0.25, gives 1250..6250 Hz.
        const double span = limit ((high - low) / factor, 20.0, s.ceiling);
        low = limit (f - along * span, 0.0, s.ceiling - span);
        high = low + span;
        return;
    }
    // Here the span is a share of the whole shifted-log axis, from 0.02 to 1, so equal factors
    // look equal at any pitch.
    const double span = limit ((slf (high, s) - slf (low, s)) / factor, 0.02, 1.0);
    const double u = limit (slf (f, s) - along * span, 0.0, 1.0 - span);
    low = shiftedLogFrequency (u, s);
    high = shiftedLogFrequency (u + span, s);
    // Near 0 Hz the smallest share is only a few Hz (about 3 Hz for a 20000 Hz ceiling), so the
    // range is widened to the 10 Hz that clampRanges also demands.
    if (high - low < 10.0)
        high = std::min (low + 10.0, s.ceiling);
}

// Pans a frequency range by `by` spans toward higher frequencies.
void panFrequencyRange (double& low, double& high, bool linear, double by, const PlotScale& s)
{
    if (linear)
    {
        const double span = high - low;
        low = limit (low + span * by, 0.0, s.ceiling - span);
        high = low + span;
        return;
    }
    // The span is kept in axis fractions, so the width in Hz changes as the range moves. Fractions
    // 0.2..0.5 panned by 0.5 become 0.35..0.65. At either end the range stops without shrinking.
    const double lowFraction = slf (low, s);
    const double span = slf (high, s) - lowFraction;
    const double u = limit (lowFraction + span * by, 0.0, 1.0 - span);
    low = shiftedLogFrequency (u, s);
    high = shiftedLogFrequency (u + span, s);
}

// Whole axis divided by visible part, measured in the units the axis is drawn in: a quarter of the
// shifted-log axis gives 4. The lower bounds on the divisor keep an empty range from dividing by
// zero.
double frequencyMagnification (double low, double high, bool linear, const PlotScale& s)
{
    if (linear)
        return s.ceiling / std::max (high - low, 1.0);
    return 1.0 / std::max (slf (high, s) - slf (low, s), 0.0001);
}

void setStereoBox (AnalysisPlotRanges& r, double halfWidth)
{
    r.stereoSideMin = r.stereoMidMin = -halfWidth;
    r.stereoSideMax = r.stereoMidMax = halfWidth;
}

bool near (double a, double b, double tolerance) noexcept
{
    return std::abs (a - b) <= tolerance;
}
} // namespace

PlotScale plotScaleOf (const lab::evidence::RecordingSummary& summary)
{
    PlotScale s;
    // An empty recording counts as one frame, so the length ratios and full-range tests never work
    // with zero frames.
    s.frames = std::max<double> ((double) summary.frames, 1.0);
    s.sampleRate = summary.sampleRate;
    s.ceiling = displayCeilingFor (summary.sampleRate);
    s.stereoAxis = summary.stereoAxis;
    s.stereoPeak = summary.stereoPeak;
    return s;
}

double displayCeilingFor (double sampleRate) noexcept
{
    return ma::displayMaxFrequency (sampleRate);
}

// Numbers below the first graph become the spectrogram and those above the last become the
// frequency graph, which is why the switches here can treat default as the frequency graph.
int clampGraph (int graph) noexcept
{
    return std::clamp (graph, (int) spectrogramGraph, (int) frequencyGraph);
}

// The lower bound is applied last and wins if the bounds cross, a case std::clamp does not allow.
// A NaN value also ends at the lower bound.
double limit (double v, double lo, double hi) noexcept
{
    return std::max (lo, std::min (v, hi));
}

// Without a scale the struct's own defaults are returned. With one, fields not assigned below,
// such as the linear switches and the zoom lock, still take those defaults.
AnalysisPlotRanges resetRanges (const PlotScale* scale)
{
    AnalysisPlotRanges r;
    if (scale == nullptr)
        return r;
    const auto& s = *scale;
    r.spectrogramStart = 0.0;
    r.spectrogramLength = s.frames;
    r.spectrogramLowHz = 0.0;
    r.spectrogramHighHz = s.ceiling;
    setStereoBox (r, s.stereoAxis);
    r.midSideStart = 0.0;
    r.midSideLength = s.frames;
    // Leaves 15 percent above the peak, and at least 0.005 so that silence still has an axis.
    // captureRetainedFlags and adaptRetainedRanges repeat this formula and must change with it.
    r.midSideLinearTop = std::max (1.15 * s.stereoPeak, 0.005);
    r.frequencyLowHz = 0.0;
    r.frequencyHighHz = s.ceiling;
    r.frequencyFloorDb = -120.0;
    r.frequencyTopDb = 0.0;
    return r;
}

// Order matters: each length or width is settled before the start it limits, and each lower edge
// before the upper edge that depends on it.
void clampRanges (AnalysisPlotRanges& r, const PlotScale& s)
{
    const double n = s.frames;
    const double c = s.ceiling;

    r.spectrogramLength = r.spectrogramLength > n ? n : std::max (r.spectrogramLength, 16.0);
    r.spectrogramStart = limit (r.spectrogramStart, 0.0, std::max (n - r.spectrogramLength, 0.0));

    // The low edge stops 10 Hz below the ceiling to leave room for the high edge: with a ceiling
    // of 20000 Hz, a low of 19995 becomes 19990 and the high 20000.
    r.spectrogramLowHz = limit (r.spectrogramLowHz, 0.0, c - 10.0);
    r.spectrogramHighHz = limit (r.spectrogramHighHz, r.spectrogramLowHz + 10.0, c);

    const double box = stereoBoxLimit (s);
    const double sideWidth = limit (r.stereoSideMax - r.stereoSideMin, minimumBoxWidth, 2.0 * box);
    // An overhanging box is moved back with its width kept, so the maximum is rebuilt from the
    // minimum.
    r.stereoSideMin = limit (r.stereoSideMin, -box, box - sideWidth);
    r.stereoSideMax = r.stereoSideMin + sideWidth;
    const double midWidth = limit (r.stereoMidMax - r.stereoMidMin, minimumBoxWidth, 2.0 * box);
    r.stereoMidMin = limit (r.stereoMidMin, -box, box - midWidth);
    r.stereoMidMax = r.stereoMidMin + midWidth;

    r.midSideLength = r.midSideLength > n ? n : std::max (r.midSideLength, 8.0);
    r.midSideStart = limit (r.midSideStart, 0.0, std::max (n - r.midSideLength, 0.0));

    r.midSideLinearTop = limit (r.midSideLinearTop, 0.0001, 4.0);

    r.frequencyLowHz = limit (r.frequencyLowHz, 0.0, c - 10.0);
    r.frequencyHighHz = limit (r.frequencyHighHz, r.frequencyLowHz + 10.0, c);

    // At least 6 dB stay between floor and top. A floor of -3 becomes -6, and a top of -4 then
    // becomes 0.
    r.frequencyFloorDb = limit (r.frequencyFloorDb, -140.0, -6.0);
    r.frequencyTopDb = limit (r.frequencyTopDb, r.frequencyFloorDb + 6.0, 12.0);
}

bool isGraphZoomed (int graph, const AnalysisPlotRanges& r, const PlotScale& s)
{
    // The half percent of slack hides rounding: of 48000 frames, 47760 or more count as the full
    // length.
    const double full = 0.995 * s.frames;
    switch (clampGraph (graph))
    {
        case spectrogramGraph:
            return r.spectrogramLength < full || r.spectrogramLowHz > 1.0 || r.spectrogramHighHz < s.ceiling - 1.0;
        case stereoFieldGraph:
        {
            const double fullBox = 2.0 * 0.995 * s.stereoAxis;
            return r.stereoSideMax - r.stereoSideMin < fullBox || r.stereoMidMax - r.stereoMidMin < fullBox;
        }
        case midSideGraph:
            // Only time counts here; a changed level top does not make this graph zoomed.
            return r.midSideLength < full;
        default:
            return r.frequencyLowHz > 1.0 || r.frequencyHighHz < s.ceiling - 1.0 || r.frequencyFloorDb > -119.5
                   || r.frequencyTopDb < -0.5;
    }
}

double stereoPeakHalfWidth (const PlotScale& s) noexcept
{
    return std::max (1.15 * s.stereoPeak, 0.0001);
}

// A peak beyond the axis box widens the limit so it can still be brought into view: axis 1 and
// peak 1.2 allow a half width of 1.38.
double stereoBoxLimit (const PlotScale& s) noexcept
{
    return std::max (s.stereoAxis, stereoPeakHalfWidth (s));
}

// Magnifications are relative to the whole recording or axis, not to the current view, so applying
// the same one twice does not zoom further. Unknown ids leave the ranges as they are.
void applyZoomPreset (AnalysisPlotRanges& r, int graph, int zoomId, const PlotScale& s)
{
    graph = clampGraph (graph);
    const double n = s.frames;
    const double a = s.stereoAxis;
    const double c = s.ceiling;

    if (zoomId == fitGraphZoom)
    {
        switch (graph)
        {
            case spectrogramGraph:
                r.spectrogramStart = 0.0;
                r.spectrogramLength = n;
                r.spectrogramLowHz = 0.0;
                r.spectrogramHighHz = c;
                break;
            case stereoFieldGraph: setStereoBox (r, a); break;
            case midSideGraph:
                r.midSideStart = 0.0;
                r.midSideLength = n;
                break;
            default:
                r.frequencyLowHz = 0.0;
                r.frequencyHighHz = c;
                r.frequencyFloorDb = -120.0;
                r.frequencyTopDb = 0.0;
                break;
        }
        return;
    }

    if (zoomId == fitSignalZoom)
    {
        // Slightly above half the sample rate, so the top of the signal is visible: 8000 Hz gives
        // 4400 Hz, if the ceiling allows it.
        const double signalTop = std::min (std::max (0.55 * s.sampleRate, 500.0), c);
        switch (graph)
        {
            case spectrogramGraph:
                r.spectrogramLowHz = 0.0;
                r.spectrogramHighHz = signalTop;
                break;
            case stereoFieldGraph: setStereoBox (r, stereoPeakHalfWidth (s)); break;
            // The floor is lower than in resetRanges, so a very quiet recording fits tightly: a
            // peak of 0.001 gives 0.00115 rather than 0.005.
            case midSideGraph: r.midSideLinearTop = std::max (1.15 * s.stereoPeak, 0.0001); break;
            default:
                r.frequencyLowHz = 0.0;
                r.frequencyHighHz = signalTop;
                break;
        }
        return;
    }

    if (zoomId < magnify2Zoom || zoomId > magnify40Zoom)
        return;
    const double m = magnificationOf (zoomId);
    switch (graph)
    {
        case spectrogramGraph:
            // Shows at least 32 frames but no more than exist: at 10x, 48000 frames give 4800, 100
            // give 32 and 20 give 20.
            centreTimeRange (r.spectrogramStart, r.spectrogramLength, std::min (std::max (n / m, 32.0), n), s);
            // From 4x on, a frequency range that is still nearly full loses the empty part above
            // the signal; at 48000 Hz the top becomes at most 24960 Hz. A range already narrowed
            // at either end is left alone.
            if (m >= 4.0 && r.spectrogramHighHz > 0.85 * c && r.spectrogramLowHz < 1.0 && s.sampleRate > 0.0)
                r.spectrogramHighHz = std::min (0.52 * s.sampleRate, c);
            break;
        case stereoFieldGraph:
        {
            const double h = std::max (a / m, minimumBoxWidth);
            const double sideCentre = (r.stereoSideMin + r.stereoSideMax) / 2.0;
            const double midCentre = (r.stereoMidMin + r.stereoMidMax) / 2.0;
            // Presets keep the box inside the stereo axis, not the wider stereoBoxLimit, so a
            // centre lying outside is pulled in.
            r.stereoSideMin = limit (sideCentre - h, -a, a - 2.0 * h);
            r.stereoSideMax = r.stereoSideMin + 2.0 * h;
            r.stereoMidMin = limit (midCentre - h, -a, a - 2.0 * h);
            r.stereoMidMax = r.stereoMidMin + 2.0 * h;
            break;
        }
        case midSideGraph:
            centreTimeRange (r.midSideStart, r.midSideLength, std::min (std::max (n / m, 16.0), n), s);
            break;
        default:
            if (r.frequencyLinearHz)
            {
                const double span = c / m;
                const double centre = limit ((r.frequencyLowHz + r.frequencyHighHz) / 2.0, 0.0, c);
                r.frequencyLowHz = limit (centre - span / 2.0, 0.0, c - span);
                r.frequencyHighHz = std::min (r.frequencyLowHz + span, c);
            }
            else
            {
                const double span = 1.0 / m;
                // u is the low edge: the midpoint of the shown fractions less half the new span.
                // At 4x, 0.5..1.0 becomes 0.625..0.875.
                const double u = limit ((slf (r.frequencyLowHz, s) + slf (r.frequencyHighHz, s)) / 2.0 - span / 2.0, 0.0,
                                        1.0 - span);
                // axisToFrequency counts from the high end, hence the flipped fractions.
                r.frequencyLowHz = ma::axisToFrequency (1.0 - u, 0.0, c, false);
                r.frequencyHighHz = ma::axisToFrequency (1.0 - (u + span), 0.0, c, false);
            }
            break;
    }
}

void zoomAt (AnalysisPlotRanges& r, int graph, double factor, double x, double y, bool timeOnly, bool frequencyOnly,
             const PlotScale& s)
{
    // The factor divides the spans below, so zero, negative and non-finite values are refused.
    // Above 1 it zooms in, below 1 out.
    if (! std::isfinite (factor) || factor <= 0.0)
        return;
    x = limit (x, 0.0, 1.0);
    y = limit (y, 0.0, 1.0);

    switch (clampGraph (graph))
    {
        case spectrogramGraph:
        {
            // Lock value 2 holds the time axis and 1 the frequency axis. Combined with timeOnly or
            // frequencyOnly, a lock can leave nothing to zoom.
            if (! frequencyOnly && r.spectrogramZoomLock != 2)
                zoomTimeRange (r.spectrogramStart, r.spectrogramLength, factor, x, 16.0, s);
            if (! timeOnly && r.spectrogramZoomLock != 1)
            {
                // The frequency under the pointer must be read before the range changes. As y runs
                // down from the top, its distance from the low end is 1 - y.
                const double f = ma::axisToFrequency (y, r.spectrogramLowHz, r.spectrogramHighHz, r.spectrogramLinearHz);
                zoomFrequencyRange (r.spectrogramLowHz, r.spectrogramHighHz, r.spectrogramLinearHz, factor, f, 1.0 - y, s);
            }
            break;
        }
        case stereoFieldGraph:
        {
            const double box = stereoBoxLimit (s);
            const double width = r.stereoSideMax - r.stereoSideMin;
            const double height = r.stereoMidMax - r.stereoMidMin;
            const double newWidth = limit (width / factor, minimumBoxWidth, 2.0 * box);
            const double newHeight = limit (height / factor, minimumBoxWidth, 2.0 * box);
            r.stereoSideMin = limit (r.stereoSideMin + x * width - x * newWidth, -box, box - newWidth);
            r.stereoSideMax = r.stereoSideMin + newWidth;
            // Mid is anchored at its maximum because y starts at the top; the bounds also keep the
            // minimum inside the box. For -1..1, y 0.25 and factor 2, mid 0.5 stays under the
            // pointer and the range becomes -0.25..0.75.
            r.stereoMidMax = limit (r.stereoMidMax - y * height + y * newHeight, newHeight - box, box);
            r.stereoMidMin = r.stereoMidMax - newHeight;
            break;
        }
        case midSideGraph:
            zoomTimeRange (r.midSideStart, r.midSideLength, factor, x, 8.0, s);
            break;
        default:
        {
            const double f = r.frequencyLinearHz
                                 ? r.frequencyLowHz + (r.frequencyHighHz - r.frequencyLowHz) * x
                                 : ma::axisToFrequency (1.0 - x, r.frequencyLowHz, r.frequencyHighHz, false);
            zoomFrequencyRange (r.frequencyLowHz, r.frequencyHighHz, r.frequencyLinearHz, factor, f, x, s);
            break;
        }
    }
}

// dx and dy are fractions of the visible span, and spans are kept. A positive dx moves time, side
// and the frequency graph toward lower values, a positive dy moves the spectrogram's frequencies
// and mid toward higher ones, as when the picture is dragged right and down. The zoom lock has no
// effect here.
void panBy (AnalysisPlotRanges& r, int graph, double dx, double dy, const PlotScale& s)
{
    if (! std::isfinite (dx) || ! std::isfinite (dy))
        return;
    const double frames = s.frames;
    switch (clampGraph (graph))
    {
        case spectrogramGraph:
            r.spectrogramStart = limit (r.spectrogramStart - r.spectrogramLength * dx, 0.0,
                                        std::max (frames - r.spectrogramLength, 0.0));
            panFrequencyRange (r.spectrogramLowHz, r.spectrogramHighHz, r.spectrogramLinearHz, dy, s);
            break;
        case stereoFieldGraph:
        {
            const double box = stereoBoxLimit (s);
            const double width = r.stereoSideMax - r.stereoSideMin;
            const double height = r.stereoMidMax - r.stereoMidMin;
            r.stereoSideMin = limit (r.stereoSideMin - width * dx, -box, box - width);
            r.stereoSideMax = r.stereoSideMin + width;
            r.stereoMidMin = limit (r.stereoMidMin + height * dy, -box, box - height);
            r.stereoMidMax = r.stereoMidMin + height;
            break;
        }
        case midSideGraph:
            r.midSideStart = limit (r.midSideStart - r.midSideLength * dx, 0.0, std::max (frames - r.midSideLength, 0.0));
            break;
        default:
            panFrequencyRange (r.frequencyLowHz, r.frequencyHighHz, r.frequencyLinearHz, -dx, s);
            break;
    }
}

// Where a graph has two zoomable axes, the stronger magnification is reported: 2x in time and 5x
// in frequency give 5. A stereo box wider than the axis gives less than 1.
double zoomMagnification (int graph, const AnalysisPlotRanges& r, const PlotScale& s)
{
    switch (clampGraph (graph))
    {
        case spectrogramGraph:
            return std::max (s.frames / std::max (r.spectrogramLength, 1.0),
                             frequencyMagnification (r.spectrogramLowHz, r.spectrogramHighHz, r.spectrogramLinearHz, s));
        case stereoFieldGraph:
            return 2.0 * s.stereoAxis
                   / std::max (std::min (r.stereoSideMax - r.stereoSideMin, r.stereoMidMax - r.stereoMidMin), 0.000001);
        case midSideGraph: return s.frames / std::max (r.midSideLength, 1.0);
        default: return frequencyMagnification (r.frequencyLowHz, r.frequencyHighHz, r.frequencyLinearHz, s);
    }
}

// NaN is tested first because it would fail the comparison with the bound and reach the integer
// conversion. Below 10 one decimal is kept; above, 12.6 prints as 13.
juce::String zoomLabelText (double magnification)
{
    // The narrowest stereo box of a recording with huge finite samples magnifies far beyond any
    // integer: from the bound on, the text says so instead of converting the number.
    if (std::isnan (magnification))
        return "Custom zoom";
    if (magnification >= maxLabelledMagnification)
        return "Zoom >" + juce::String ((juce::int64) maxLabelledMagnification) + "x";
    // juce::String (double, 0) prints the shortest form (10.4976, 1e+06), not a whole number.
    const auto number = magnification < 10.0 ? juce::String (magnification, 1)
                                             : juce::String ((juce::int64) std::round (magnification));
    return "Zoom " + number + "x";
}

void toggleStereoPeakBox (AnalysisPlotRanges& r, const PlotScale& s)
{
    double h = stereoPeakHalfWidth (s);
    // Only the side width is compared, so a peak-sized box that was moved still counts and
    // switches to the axis box. Any other width goes to the peak box.
    if (near (r.stereoSideMax - r.stereoSideMin, 2.0 * h, 0.0001))
        h = s.stereoAxis;
    setStereoBox (r, h);
}

bool stereoShowsFullBox (const AnalysisPlotRanges& r, const PlotScale& s)
{
    // The upper bound matters for loud recordings, whose box may be wider than the axis. For an
    // axis of 1, widths from 1.99 to 2.0001 pass.
    const auto full = [&s] (double width) { return width >= 2.0 * 0.995 * s.stereoAxis && width <= 2.0 * s.stereoAxis + 0.0001; };
    return full (r.stereoSideMax - r.stereoSideMin) && full (r.stereoMidMax - r.stereoMidMin);
}

juce::String stereoAxisButtonText (const AnalysisPlotRanges& r, const PlotScale& s)
{
    return stereoShowsFullBox (r, s) ? "Peak Box" : "Full R=1";
}

bool showsFitGraph (int graph, const AnalysisPlotRanges& r, const PlotScale& s)
{
    if (isGraphZoomed (graph, r, s))
        return false;
    // isGraphZoomed only notices a stereo box that is too narrow, so one that is too wide has to
    // be ruled out here.
    return clampGraph (graph) != stereoFieldGraph || stereoShowsFullBox (r, s);
}

void syncMidSide (AnalysisPlotRanges& r, const PlotScale& s, double tileLargestLevel)
{
    r.midSideStart = r.spectrogramStart;
    r.midSideLength = r.spectrogramLength;
    // The tile's own largest level is preferred, with 12 percent headroom (0.5 gives 0.56).
    // Without a positive level the recording's peak is used.
    const double top = tileLargestLevel > 0.0 ? 1.12 * tileLargestLevel : 1.15 * s.stereoPeak;
    r.midSideLinearTop = std::max (top, 0.0001);
}

// Steps through five modes: order 0, 13 and 16 without slice, then order 0 and 16 with slice, then
// back to the start.
void nextFrequencyFftMode (AnalysisPlotRanges& r) noexcept
{
    if (r.frequencySlice)
    {
        // The slice flag must be updated first: it reads the old order, and the next line reads
        // the new flag.
        r.frequencySlice = r.frequencyFftOrder != 16;
        r.frequencyFftOrder = r.frequencySlice ? 16 : 0;
        return;
    }
    if (r.frequencyFftOrder == 0)
        r.frequencyFftOrder = 13;
    else if (r.frequencyFftOrder == 13)
        r.frequencyFftOrder = 16;
    else
    {
        r.frequencySlice = true;
        r.frequencyFftOrder = 0;
    }
}

AnalysisRetainedFlags captureRetainedFlags (const AnalysisPlotRanges& r, const PlotScale& s)
{
    const double full = s.frames * 0.995;
    const double c = s.ceiling;
    const double a = s.stereoAxis;
    AnalysisRetainedFlags f;
    f.timeAtFull = r.spectrogramStart <= 1.0 && r.spectrogramLength >= full;
    f.hzAtFull = r.spectrogramLowHz <= 1.0 && r.spectrogramHighHz >= c - 1.0;
    f.midSideTimeAtFull = r.midSideStart <= 1.0 && r.midSideLength >= full;
    // This test fixes the edges, while the peak box test below compares widths only, so a moved
    // peak-sized box is flagged too and gets centred again by adaptRetainedRanges.
    f.stereoAtAxisBox = near (r.stereoSideMin, -a, 0.0001) && near (r.stereoSideMax, a, 0.0001)
                        && near (r.stereoMidMin, -a, 0.0001) && near (r.stereoMidMax, a, 0.0001);
    const double peakWidth = 2.0 * stereoPeakHalfWidth (s);
    f.stereoAtPeakBox = near (r.stereoSideMax - r.stereoSideMin, peakWidth, 0.0001)
                        && near (r.stereoMidMax - r.stereoMidMin, peakWidth, 0.0001);
    f.midSideLevelAtFit = near (r.midSideLinearTop, std::max (1.15 * s.stereoPeak, 0.005), 0.0001);
    f.frequencyHzAtFull = r.frequencyLowHz <= 1.0 && r.frequencyHighHz >= c - 1.0;
    return f;
}

// Flagged ranges are refitted to the new recording: a view of all 48000 frames becomes one of all
// 96000, not of the first half. Unflagged ranges keep their values and are not clamped here.
void adaptRetainedRanges (AnalysisPlotRanges& r, const AnalysisRetainedFlags& flags, const PlotScale& s)
{
    if (flags.timeAtFull)
    {
        r.spectrogramStart = 0.0;
        r.spectrogramLength = s.frames;
    }
    if (flags.hzAtFull)
    {
        r.spectrogramLowHz = 0.0;
        r.spectrogramHighHz = s.ceiling;
    }
    if (flags.frequencyHzAtFull)
    {
        r.frequencyLowHz = 0.0;
        r.frequencyHighHz = s.ceiling;
    }
    if (flags.midSideTimeAtFull)
    {
        r.midSideStart = 0.0;
        r.midSideLength = s.frames;
    }
    if (flags.midSideLevelAtFit)
        r.midSideLinearTop = std::max (1.15 * s.stereoPeak, 0.005);
    // The axis box is tested first, so it wins when both flags were set because the two boxes had
    // the same size.
    if (flags.stereoAtAxisBox)
        setStereoBox (r, s.stereoAxis);
    else if (flags.stereoAtPeakBox)
        setStereoBox (r, stereoPeakHalfWidth (s));
}
} // namespace lab::plots
