#pragma once

#include "analysis/RecordingDecode.h"
#include "viewers/AnalysisPlotRanges.h"

#include <juce_core/juce_core.h>

// The rules by which an analysis plot view sets, limits, zooms and pans the visible ranges of its
// graphs. Pure functions over plain values; every rule acts on one graph of a decodable recording.
namespace lab::plots
{
// The graphs by index; the graph box's item id is the index + 1. Views keep the index in their
// saved state and the self-checks name their previews by it, so the numbers stay.
enum Graph : int
{
    spectrogramGraph = 0,
    stereoFieldGraph = 1,
    midSideGraph = 2,        // mid / side levels
    frequencyGraph = 3,
};

// The "Zoom graph" presets by the zoom box's item id, kept in saved view state.
enum ZoomPreset : int
{
    fitGraphZoom = 1,
    magnify2Zoom = 2,
    magnify4Zoom = 3,
    magnify10Zoom = 4,
    magnify40Zoom = 5,
    fitSignalZoom = 6,
};

// The recording quantities the rules use: frames N (at least 1), sample rate R, display ceiling
// C, stereo axis A and stereo peak P.
struct PlotScale
{
    double frames = 1.0;
    double sampleRate = 0.0;
    double ceiling = 30000.0;
    double stereoAxis = 1.0;
    double stereoPeak = 0.0;
};

PlotScale plotScaleOf (const lab::evidence::RecordingSummary& summary);

// The display ceiling of a decodable recording: the larger of 30000 Hz and half a finite, positive
// rate; otherwise 30000 Hz.
double displayCeilingFor (double sampleRate) noexcept;

// The graph an index or combo id stands for: clamped to 0..3.
int clampGraph (int graph) noexcept;

// v limited to lo..hi; never undefined when the bounds cross (the lower bound wins).
double limit (double v, double lo, double hi) noexcept;

// Default ranges; with a scale, spanning the whole recording and the display band.
AnalysisPlotRanges resetRanges (const PlotScale* scale);

// Keeps every range inside the recording and the display band.
void clampRanges (AnalysisPlotRanges& r, const PlotScale& s);

bool isGraphZoomed (int graph, const AnalysisPlotRanges& r, const PlotScale& s);

// Half-width of the stereo "Peak" box: 1.15 x P, at least 0.0001. Decoding sets A = max(P, 0.05),
// so for most recordings the peak box is a little wider than the axis box -A..A.
double stereoPeakHalfWidth (const PlotScale& s) noexcept;

// The farthest any stereo box limit may lie from 0: the larger of A and the peak box's half-width,
// so that zooming, panning and clamping keep either box whole.
double stereoBoxLimit (const PlotScale& s) noexcept;

// The "Zoom graph" presets (ZoomPreset): fit graph, magnify 2, 4, 10 or 40 about the current
// centre, fit signal; other ids change nothing.
void applyZoomPreset (AnalysisPlotRanges& r, int graph, int zoomId, const PlotScale& s);

// Zooms by factor (> 1 zooms in) about the point (x, y) of the plot, fractions from the top left.
void zoomAt (AnalysisPlotRanges& r, int graph, double factor, double x, double y, bool timeOnly, bool frequencyOnly,
             const PlotScale& s);

// Pans by fractions of the visible span; positive dx brings earlier times and lower frequencies
// into view, positive dy moves the content down.
void panBy (AnalysisPlotRanges& r, int graph, double dx, double dy, const PlotScale& s);

// Magnification of a zoomed graph, and the zoom box's text for it ("Zoom 4.0x", "Zoom 40x"; from
// maxLabelledMagnification on "Zoom >1000000000x", and "Custom zoom" for a magnification that is
// no number).
constexpr double maxLabelledMagnification = 1.0e9;
double zoomMagnification (int graph, const AnalysisPlotRanges& r, const PlotScale& s);
juce::String zoomLabelText (double magnification);

// The stereo field's axis-mode button: the peak box, or the full box when it already shows it.
void toggleStereoPeakBox (AnalysisPlotRanges& r, const PlotScale& s);

// Whether the stereo field shows its full box -A..A: neither width is narrower than 99.5 % of 2A
// (as for isGraphZoomed) nor wider than 2A by more than 0.0001 (the peak box of most recordings
// is wider than the full box).
bool stereoShowsFullBox (const AnalysisPlotRanges& r, const PlotScale& s);

// The stereo axis-mode button's text: "Peak Box" on the full box, "Full R=1" on any other box.
juce::String stereoAxisButtonText (const AnalysisPlotRanges& r, const PlotScale& s);

// Whether the zoom box reads "Fit graph": the graph is not zoomed and, for the stereo field, the
// box shown is the full box (not a wider one); otherwise it shows the magnification.
bool showsFitGraph (int graph, const AnalysisPlotRanges& r, const PlotScale& s);

// The mid / side "Sync/Fit" button: the spectrogram's time range and a linear top fitted to the
// installed tile's largest level (0 or less: no valid tile installed).
void syncMidSide (AnalysisPlotRanges& r, const PlotScale& s, double tileLargestLevel);

// The frequency graph's FFT modes in turn: FFT Auto, FFT 8k, FFT 64k, Slice Auto, Slice 64k.
void nextFrequencyFftMode (AnalysisPlotRanges& r) noexcept;

// The retained-view flags of a view's ranges, and the ranges of the next recording: the axes that
// were at full range follow it.
AnalysisRetainedFlags captureRetainedFlags (const AnalysisPlotRanges& r, const PlotScale& s);
void adaptRetainedRanges (AnalysisPlotRanges& r, const AnalysisRetainedFlags& flags, const PlotScale& s);
} // namespace lab::plots
