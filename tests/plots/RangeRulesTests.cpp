/*
 * Checks the arithmetic that picks which part of a recording each of the four graphs shows, and
 * the layout of the view around them. The tests build a PlotScale from plain numbers, take the
 * full ranges for it, pass them through presets, zooms, pans, clamps or toggles, and compare the
 * result with figures worked out by hand. The range functions change an AnalysisPlotRanges in
 * place, so within a test the order of calls matters and later expectations often build on earlier
 * steps. One case decodes a WAV file with extreme samples to get its scale, and the last test
 * compares pixel rectangles.
 */
#include "analysis/FloatWav.h"
#include "analysis/FrequencyAxis.h"
#include "model/RunFolderFiles.h"
#include "support/TestSupport.h"
#include "viewers/AnalysisPlotLayout.h"
#include "viewers/AnalysisRangeRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
namespace plots = lab::plots;
using Ranges = AnalysisPlotRanges;

// The enum is unscoped so that its values convert to the int graph index the range functions take.
// The numbers are therefore part of the contract and must match the graph order used there.
enum Graph
{
    spectrogram = 0,
    stereo = 1,
    midSide = 2,
    frequencies = 3
};

// Builds a scale without decoding anything. The ceiling is derived from the rate: the expectations
// below rely on 30000 Hz for 44.1 and 48 kHz and on 48000 Hz for 96 kHz. Axis and peak are
// independent here, so a test can pair values that decoding would not give.
plots::PlotScale scaleOf (double frames, double rate, double axis = 1.0, double peak = 0.5)
{
    plots::PlotScale s;
    s.frames = frames;
    s.sampleRate = rate;
    s.ceiling = plots::displayCeilingFor (rate);
    s.stereoAxis = axis;
    s.stereoPeak = peak;
    return s;
}

// The scale of a recording whose stereo peak is P, with the axis decoding gives it: max(P, 0.05).
plots::PlotScale decodedScale (double frames, double rate, double peak)
{
    // The floor of 0.05 keeps the axis above zero for silence. A peak of 0.02 gives an axis of
    // 0.05, while a peak of 0.5 gives 0.5.
    return scaleOf (frames, rate, std::max (peak, 0.05), peak);
}

Ranges fullRanges (const plots::PlotScale& s)
{
    // The result covers every frame, 0 Hz to the ceiling and the stereo box from minus to plus the
    // axis. The mid/side level top is already fitted to the peak, 1.15 x 0.5 = 0.575 for the
    // default scale.
    return plots::resetRanges (&s);
}

TEST (AnalysisRangeRules, PresetsOfTheZoomBox)
{
    // One preset applied to full ranges. The check holds its own expectations because each case
    // looks at different fields.
    struct Case
    {
        const char* what;
        plots::PlotScale scale;
        int graph;
        // Left empty when the case starts from the full ranges. The loop tests it first, since
        // calling an empty std::function throws.
        std::function<void (Ranges&)> before;
        int zoomId;
        std::function<void (const Ranges&)> check;
    };
    // Ten seconds at 48 kHz, so the expected values are round fractions of 480000 frames.
    const auto s48 = scaleOf (480000, 48000);
    // Zoom ids 2, 3, 4 and 5 magnify time by 2, 4, 10 and 40. Id 1 restores the whole graph and id
    // 6 fits the signal. On the two frequency axes id 6 ends at 1.1 times Nyquist: 24000 Hz gives
    // 26400, while 400 Hz would give 440 and is expected as 500.
    const Case cases[] = {
        { "fit graph on 10 frames", scaleOf (10, 48000), spectrogram, [] (Ranges& r) { r.spectrogramLength = 3; }, 1,
          [] (const Ranges& r) {
              // The three frames set beforehand must be dropped for the whole recording. Presets
              // stop at the 10 frames there are, unlike clampRanges, which is expected to raise
              // such a length to 16.
              EXPECT_EQ (r.spectrogramStart, 0);
              EXPECT_EQ (r.spectrogramLength, 10);
          } },
        { "preset 2 on 10 frames is limited to N", scaleOf (10, 48000), spectrogram, {}, 2,
          [] (const Ranges& r) { EXPECT_EQ (r.spectrogramLength, 10); } },
        { "preset 2 halves about the centre", s48, spectrogram, {}, 2,
          [] (const Ranges& r) {
              // The centre of the full range is frame 240000, and half of the new length before it
              // is 240000 - 120000 = 120000.
              EXPECT_EQ (r.spectrogramStart, 120000);
              EXPECT_EQ (r.spectrogramLength, 240000);
              EXPECT_EQ (r.spectrogramHighHz, 30000); // below m = 4 the band stays
          } },
        { "preset 4 at 96 kHz keeps the top at the ceiling", scaleOf (960000, 96000), spectrogram, {}, 4,
          [] (const Ranges& r) { EXPECT_DOUBLE_EQ (r.spectrogramHighHz, 48000); } },
        { "preset 4 at 44.1 kHz trims the band above Nyquist", scaleOf (441000, 44100), spectrogram, {}, 4,
          [] (const Ranges& r) {
              // The top is 1.04 times Nyquist, 22050 x 1.04 = 22932, so a thin strip above Nyquist
              // stays in view. The length is a tenth of 441000 frames.
              EXPECT_DOUBLE_EQ (r.spectrogramHighHz, 22932);
              EXPECT_DOUBLE_EQ (r.spectrogramLength, 44100);
          } },
        { "preset 5 at the end stays inside", s48, spectrogram,
          [] (Ranges& r) {
              // The range is centred on frame 475000. Keeping that centre with 12000 frames would
              // start at 469000 and end at 481000, past the recording, so the start moves back to
              // 480000 - 12000 = 468000.
              r.spectrogramStart = 470000;
              r.spectrogramLength = 10000;
          },
          5,
          [] (const Ranges& r) {
              EXPECT_EQ (r.spectrogramLength, 12000);
              EXPECT_EQ (r.spectrogramStart, 468000);
          } },
        { "preset 3 on the stereo box", s48, stereo, {}, 3,
          [] (const Ranges& r) {
              // The box of -1 to 1 shrinks four times about its centre, which gives -0.25 to 0.25
              // on both axes.
              EXPECT_DOUBLE_EQ (r.stereoSideMin, -0.25);
              EXPECT_DOUBLE_EQ (r.stereoMidMax, 0.25);
          } },
        { "preset 2 on mid/side", s48, midSide, {}, 2, [] (const Ranges& r) { EXPECT_EQ (r.midSideLength, 240000); } },
        { "preset 2 on a linear frequency axis", s48, frequencies, [] (Ranges& r) { r.frequencyLinearHz = true; }, 2,
          [] (const Ranges& r) {
              // On a linear axis the half range lies evenly about 15000 Hz, so it reaches 7500 Hz
              // to either side.
              EXPECT_DOUBLE_EQ (r.frequencyLowHz, 7500);
              EXPECT_DOUBLE_EQ (r.frequencyHighHz, 22500);
          } },
        { "preset 2 on the shifted-log axis spans half the axis", s48, frequencies, {}, 2,
          [] (const Ranges& r) {
              // The ceiling defines the curve of the shifted-log axis. The halving is measured as
              // a fraction of that axis, because the same zoom is not half of the range in Hz.
              const double c = 30000;
              EXPECT_NEAR (lab::mobile_analysis::shiftedLogFraction (r.frequencyHighHz, c)
                               - lab::mobile_analysis::shiftedLogFraction (r.frequencyLowHz, c),
                           0.5, 1e-9);
          } },
        { "fit signal on the spectrogram", s48, spectrogram, {}, 6,
          [] (const Ranges& r) { EXPECT_DOUBLE_EQ (r.spectrogramHighHz, 26400); } },
        { "fit signal on the frequencies of a 500 Hz-limited rate", scaleOf (8000, 800), frequencies, {}, 6,
          [] (const Ranges& r) { EXPECT_DOUBLE_EQ (r.frequencyHighHz, 500); } },
        { "peak box at P = 0.5 (axis 0.5)", decodedScale (48000, 48000, 0.5), stereo, {}, 6,
          [] (const Ranges& r) {
              // The half width is the peak with a 15 percent margin, 1.15 x 0.5 = 0.575. It
              // exceeds the axis of 0.5 and must not be cut back to it.
              EXPECT_DOUBLE_EQ (r.stereoSideMin, -0.575);
              EXPECT_DOUBLE_EQ (r.stereoMidMax, 0.575);
          } },
        { "peak box of a quiet recording inside the 0.05 axis", decodedScale (48000, 48000, 0.02), stereo, {}, 6,
          [] (const Ranges& r) {
              EXPECT_DOUBLE_EQ (r.stereoSideMin, -0.023);
              EXPECT_DOUBLE_EQ (r.stereoSideMax, 0.023);
          } },
        { "fit signal on mid/side", s48, midSide, {}, 6, [] (const Ranges& r) { EXPECT_DOUBLE_EQ (r.midSideLinearTop, 0.575); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets fresh ranges, so no preset sees what the case before it left behind.
        auto r = fullRanges (c.scale);
        if (c.before)
            c.before (r);
        plots::applyZoomPreset (r, c.graph, c.zoomId, c.scale);
        c.check (r);
    }
}

TEST (AnalysisRangeRules, ClampsKeepRangesInsideTheRecording)
{
    // With an axis of 0.5 and a peak of 0.2 the peak box is only 0.23 wide to each side, so the
    // axis sets the stereo limit in this test.
    const auto s = scaleOf (10, 48000, 0.5, 0.2);
    Ranges r;
    r.spectrogramStart = 50;
    r.spectrogramLength = 10;
    r.spectrogramLowHz = 40000;
    r.stereoSideMin = -3;
    r.stereoSideMax = 3;
    r.stereoMidMin = 0.4;
    r.stereoMidMax = 0.45;
    r.midSideStart = -5;
    r.midSideLength = 2;
    r.midSideLinearTop = 9;
    r.frequencyLowHz = -1;
    r.frequencyHighHz = 5;
    r.frequencyFloorDb = 0;
    r.frequencyTopDb = 100;
    plots::clampRanges (r, s);

    EXPECT_EQ (r.spectrogramLength, 16); // raised to 16 even beyond a 10-frame recording
    // The start can be at most frames minus length, and 10 - 16 is negative, so it ends at 0.
    EXPECT_EQ (r.spectrogramStart, 0);
    // A low edge above the ceiling is pulled to 10 Hz below the top, which keeps the band from
    // becoming empty or reversed.
    EXPECT_EQ (r.spectrogramLowHz, 29990);
    EXPECT_EQ (r.spectrogramHighHz, 30000);
    EXPECT_DOUBLE_EQ (r.stereoSideMin, -0.5);
    EXPECT_DOUBLE_EQ (r.stereoSideMax, 0.5);
    EXPECT_DOUBLE_EQ (r.stereoMidMin, 0.4);
    EXPECT_DOUBLE_EQ (r.stereoMidMax, 0.45);
    EXPECT_EQ (r.midSideLength, 8);
    EXPECT_EQ (r.midSideStart, 0);
    // These are fixed bounds: a mid/side length of at least 8 frames, a level top of at most 4, a
    // 10 Hz minimum band, a floor no higher than -6 dB and a top no higher than 12 dB.
    EXPECT_EQ (r.midSideLinearTop, 4);
    EXPECT_EQ (r.frequencyLowHz, 0);
    EXPECT_EQ (r.frequencyHighHz, 10);
    EXPECT_EQ (r.frequencyFloorDb, -6);
    EXPECT_EQ (r.frequencyTopDb, 12);

    // A box pushed out of the axis comes back in with its width.
    r.stereoMidMin = 0.45;
    // The box is 0.2 wide and ends 0.15 beyond the axis of 0.5. Clamping shifts it to 0.3 to 0.5
    // instead of trimming it to 0.45 to 0.5.
    r.stereoMidMax = 0.65;
    plots::clampRanges (r, s);
    EXPECT_DOUBLE_EQ (r.stereoMidMin, 0.3);
    EXPECT_DOUBLE_EQ (r.stereoMidMax, 0.5);
}

TEST (AnalysisRangeRules, ZoomAtAPointKeepsWhatIsUnderThePointer)
{
    const auto s = scaleOf (480000, 48000);
    {
        auto r = fullRanges (s);
        // The vertical fraction counts from the top of the plot, and axisToFrequency counts from
        // the high end, so 0.3 names the same point in both calls.
        const double f = lab::mobile_analysis::axisToFrequency (0.3, r.spectrogramLowHz, r.spectrogramHighHz, false);
        plots::zoomAt (r, spectrogram, 2.0, 0.25, 0.3, false, false, s);
        EXPECT_DOUBLE_EQ (r.spectrogramLength, 240000);
        // A quarter of the way across 480000 frames is frame 120000. After the zoom the range
        // starts at 60000, and 60000 + 0.25 x 240000 is the same frame.
        EXPECT_DOUBLE_EQ (r.spectrogramStart + 0.25 * r.spectrogramLength, 120000);
        EXPECT_NEAR (lab::mobile_analysis::axisToFrequency (0.3, r.spectrogramLowHz, r.spectrogramHighHz, false), f,
                     1e-6 * f);
    }
    {
        auto r = fullRanges (s);
        r.spectrogramLinearHz = true;
        plots::zoomAt (r, spectrogram, 4.0, 0.5, 0.5, false, false, s);
        // A quarter of 30000 Hz is 7500 Hz, placed evenly about the pointer at 15000 Hz.
        EXPECT_DOUBLE_EQ (r.spectrogramLowHz, 11250);
        EXPECT_DOUBLE_EQ (r.spectrogramHighHz, 18750);
    }
    {
        // Locks and axis flags: only the other axis moves.
        auto r = fullRanges (s);
        // Lock 1 lets time zoom and holds the band. With the lock released, the last flag of
        // zoomAt does the reverse, so the length stays at the 240000 left by the first zoom.
        r.spectrogramZoomLock = 1;
        plots::zoomAt (r, spectrogram, 2.0, 0.5, 0.5, false, false, s);
        EXPECT_EQ (r.spectrogramHighHz, 30000);
        EXPECT_EQ (r.spectrogramLength, 240000);
        r.spectrogramZoomLock = 0;
        plots::zoomAt (r, spectrogram, 2.0, 0.5, 0.5, false, true, s);
        EXPECT_EQ (r.spectrogramLength, 240000);
        EXPECT_LT (r.spectrogramHighHz, 30000);
    }
    {
        auto r = fullRanges (s);
        plots::zoomAt (r, stereo, 2.0, 0.75, 0.25, false, false, s);
        // Side runs from left to right and mid from bottom to top, so mid is measured down from
        // its maximum. The pointer is at -1 + 0.75 x 2 = 0.5 on side and 1 - 0.25 x 2 = 0.5 on
        // mid, and both must survive the halving.
        EXPECT_DOUBLE_EQ (r.stereoSideMin + 0.75 * (r.stereoSideMax - r.stereoSideMin), 0.5);
        EXPECT_DOUBLE_EQ (r.stereoMidMax - 0.25 * (r.stereoMidMax - r.stereoMidMin), 0.5);
        EXPECT_DOUBLE_EQ (r.stereoSideMax - r.stereoSideMin, 1.0);
    }
    {
        // "+" on ten samples of mid/side gives 8 (5.6 raised) and stays there.
        const auto tiny = scaleOf (10, 48000);
        auto r = fullRanges (tiny);
        plots::zoomAt (r, midSide, 1.8, 0.5, 0.5, false, false, tiny);
        EXPECT_EQ (r.midSideLength, 8);
        plots::zoomAt (r, midSide, 1.8, 0.5, 0.5, false, false, tiny);
        EXPECT_EQ (r.midSideLength, 8);
        // Eight of ten frames centred leave one on each side. The second zoom must not let the
        // start drift although the length can no longer shrink.
        EXPECT_EQ (r.midSideStart, 1);
    }
    {
        auto r = fullRanges (s);
        // Here the frequency rises from left to right while axisToFrequency counts from the high
        // end, hence 1.0 - 0.6 for a pointer at 0.6.
        const double f = lab::mobile_analysis::axisToFrequency (1.0 - 0.6, 0, 30000, false);
        plots::zoomAt (r, frequencies, 3.0, 0.6, 0.5, false, false, s);
        EXPECT_NEAR (lab::mobile_analysis::axisToFrequency (1.0 - 0.6, r.frequencyLowHz, r.frequencyHighHz, false), f,
                     1e-6 * f);
        // Zooming far in keeps at least 10 Hz; zooming out returns to the whole band.
        for (int i = 0; i < 20; ++i)
            plots::zoomAt (r, frequencies, 8.0, 0.0, 0.5, false, false, s);
        EXPECT_GE (r.frequencyHighHz - r.frequencyLowHz, 10.0 - 1e-9);
        for (int i = 0; i < 20; ++i)
            plots::zoomAt (r, frequencies, 0.1, 0.5, 0.5, false, false, s);
        EXPECT_NEAR (r.frequencyLowHz, 0, 1e-9);
        EXPECT_NEAR (r.frequencyHighHz, 30000, 1e-6);
    }
}

TEST (AnalysisRangeRules, PanStaysInsideTheRecordingAndTheBand)
{
    const auto s = scaleOf (480000, 48000);
    auto r = fullRanges (s);
    plots::applyZoomPreset (r, spectrogram, 3, s);
    r.spectrogramStart = 0;
    // A positive pan moves the view towards earlier frames, and here it is already at the start.
    // The negative one advances by half of the visible 120000 frames.
    plots::panBy (r, spectrogram, 0.5, 0, s);
    EXPECT_EQ (r.spectrogramStart, 0);
    plots::panBy (r, spectrogram, -0.5, 0, s);
    EXPECT_EQ (r.spectrogramStart, 60000);

    r.frequencyLinearHz = true;
    plots::applyZoomPreset (r, frequencies, 3, s);
    // A pan of ten widths overshoots far beyond the band. The 7500 Hz width must be kept at both
    // ends, not squeezed against them.
    plots::panBy (r, frequencies, 10, 0, s);
    EXPECT_EQ (r.frequencyLowHz, 0);
    EXPECT_EQ (r.frequencyHighHz, 7500);
    plots::panBy (r, frequencies, -10, 0, s);
    EXPECT_EQ (r.frequencyLowHz, 22500);
    EXPECT_EQ (r.frequencyHighHz, 30000);

    r.frequencyLinearHz = false;
    plots::applyZoomPreset (r, frequencies, 3, s);
    plots::panBy (r, frequencies, -10, 0, s);
    // The top is compared with a tolerance because on the shifted-log axis it is converted to an
    // axis position and back.
    EXPECT_NEAR (r.frequencyHighHz, 30000, 1e-6);

    plots::zoomAt (r, midSide, 4, 0.5, 0.5, false, false, s);
    plots::panBy (r, midSide, -10, 0, s);
    EXPECT_EQ (r.midSideStart + r.midSideLength, 480000);
}

// "Peak" and the stereo axis button on the (A, P) pairs decoding makes, A = max(P, 0.05): the peak
// box is -h..h with h = max(1.15 P, 0.0001), wider than the axis box above P = 0.0435, and zooming,
// panning and clamping keep both boxes whole without crossing bounds.
TEST (AnalysisRangeRules, StereoPeakBoxOfDecodedRecordings)
{
    struct Case
    {
        double peak;
        double expectedHalfWidth;
    };
    // Each half width is 1.15 times the peak, such as 1.15 x 0.044 = 0.0506. For silence the lower
    // bound of 0.0001 applies, so the box still has a width.
    const Case cases[] = {
        { 0.9, 1.035 }, { 0.5, 0.575 }, { 0.05, 0.0575 }, { 0.044, 0.0506 }, { 0.04, 0.046 }, { 0.001, 0.00115 },
        { 0.0, 0.0001 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peak);
        const auto s = decodedScale (48000, 48000, c.peak);
        const double a = s.stereoAxis;
        // The allowed box is the wider of the two. A peak of 0.04 gives 0.046 and leaves the axis
        // of 0.05 as the limit, while a peak of 0.5 raises it to 0.575.
        const double limit = std::max (a, c.expectedHalfWidth);
        EXPECT_NEAR (plots::stereoPeakHalfWidth (s), c.expectedHalfWidth, 1e-12);
        EXPECT_NEAR (plots::stereoBoxLimit (s), limit, 1e-12);

        const auto within = [&] (const Ranges& r, const char* step)
        {
            SCOPED_TRACE (step);
            EXPECT_GE (r.stereoSideMin, -limit - 1e-12);
            EXPECT_LE (r.stereoSideMax, limit + 1e-12);
            EXPECT_GE (r.stereoMidMin, -limit - 1e-12);
            EXPECT_LE (r.stereoMidMax, limit + 1e-12);
            EXPECT_GT (r.stereoSideMax, r.stereoSideMin);
            EXPECT_GT (r.stereoMidMax, r.stereoMidMin);
        };

        // "Peak": the peak box, and the clamp of a restored view keeps it as it is.
        auto r = fullRanges (s);
        plots::applyZoomPreset (r, stereo, 6, s);
        EXPECT_NEAR (r.stereoSideMin, -c.expectedHalfWidth, 1e-12);
        EXPECT_NEAR (r.stereoMidMax, c.expectedHalfWidth, 1e-12);
        // The clamp works on a copy so that the pans below start from the untouched peak box.
        auto clamped = r;
        plots::clampRanges (clamped, s);
        EXPECT_NEAR (clamped.stereoSideMin, r.stereoSideMin, 1e-12);
        EXPECT_NEAR (clamped.stereoMidMax, r.stereoMidMax, 1e-12);

        // Pans and zooms from the peak box stay inside the limit; zooming out never shrinks it.
        for (const double d : { 0.3, -0.7, 2.0, -5.0 })
        {
            // The pans build on each other without a reset, and the larger ones exceed a whole box
            // width in each direction.
            plots::panBy (r, stereo, d, d, s);
            within (r, "pan");
        }
        plots::applyZoomPreset (r, stereo, 6, s);
        plots::zoomAt (r, stereo, 1.0 / 1.8, 0.2, 0.9, false, false, s);
        within (r, "zoom out");
        // Widening by 1.8 stops at the limit. For a peak of 0.04, 1.8 x 0.046 = 0.0828 is cut to
        // 0.05, a width of 0.1; for 0.001 the full 1.8 x 0.00115 = 0.00207 is reached.
        EXPECT_NEAR (r.stereoSideMax - r.stereoSideMin, 2.0 * std::min (1.8 * c.expectedHalfWidth, limit), 1e-9);
        plots::zoomAt (r, stereo, 3.0, 0.9, 0.1, false, false, s);
        within (r, "zoom in");

        // The axis button: the peak box first, then the full box -A..A, then the peak box again.
        auto t = fullRanges (s);
        plots::toggleStereoPeakBox (t, s);
        EXPECT_NEAR (t.stereoSideMax, c.expectedHalfWidth, 1e-12);
        plots::toggleStereoPeakBox (t, s);
        EXPECT_DOUBLE_EQ (t.stereoSideMax, a);
        EXPECT_DOUBLE_EQ (t.stereoMidMin, -a);
        plots::toggleStereoPeakBox (t, s);
        EXPECT_NEAR (t.stereoMidMin, -c.expectedHalfWidth, 1e-12);
    }
}

// What the stereo axis button and the zoom box say on each box the button shows, for (A, P)
// pairs decoding makes: the peak box is wider than the full box from P = 0.0435 on, narrower below.
TEST (AnalysisRangeRules, StereoLabelsFollowTheBoxShown)
{
    struct Case
    {
        double peak;
        const char* peakBoxZoom;   // the zoom box's text on the peak box
    };
    // The label shows the axis divided by the half width of the peak box: 0.9 / 1.035 = 0.87 reads
    // 0.9x, 0.05 / 0.046 = 1.09 reads 1.1x and 0.05 / 0.00115 = 43.5 reads 43x.
    const Case cases[] = {
        { 0.9, "Zoom 0.9x" }, { 0.5, "Zoom 0.9x" }, { 0.05, "Zoom 0.9x" }, { 0.044, "Zoom 1.0x" },
        { 0.04, "Zoom 1.1x" }, { 0.001, "Zoom 43x" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peak);
        const auto s = decodedScale (48000, 48000, c.peak);
        auto r = fullRanges (s);
        // The button names the box that the next press brings up, not the one on screen.
        EXPECT_EQ (plots::stereoAxisButtonText (r, s), "Peak Box");
        EXPECT_TRUE (plots::showsFitGraph (stereo, r, s));

        plots::toggleStereoPeakBox (r, s);
        EXPECT_EQ (plots::stereoAxisButtonText (r, s), "Full R=1");
        // This has to depend on the box and not on the rounded label: at a peak of 0.044 the
        // magnification is 0.988, which reads 1.0x although the box is not the full one.
        EXPECT_FALSE (plots::showsFitGraph (stereo, r, s));
        EXPECT_EQ (plots::zoomLabelText (plots::zoomMagnification (stereo, r, s)), c.peakBoxZoom);

        plots::toggleStereoPeakBox (r, s);
        EXPECT_EQ (plots::stereoAxisButtonText (r, s), "Peak Box");
        EXPECT_TRUE (plots::showsFitGraph (stereo, r, s));

        // A box zoomed in from the full one is no full box either.
        plots::zoomAt (r, stereo, 1.8, 0.5, 0.5, false, false, s);
        EXPECT_EQ (plots::stereoAxisButtonText (r, s), "Full R=1");
        EXPECT_FALSE (plots::showsFitGraph (stereo, r, s));
    }

    // The other graphs read "Fit graph" exactly when they are not zoomed.
    const auto s = decodedScale (48000, 48000, 0.5);
    auto r = fullRanges (s);
    r.stereoSideMin = -0.575;   // a stereo box has no say on another graph
    for (const int graph : { spectrogram, midSide, frequencies })
        EXPECT_TRUE (plots::showsFitGraph (graph, r, s)) << graph;
    r.midSideLength = 24000;
    EXPECT_FALSE (plots::showsFitGraph (midSide, r, s));
}

TEST (AnalysisRangeRules, ZoomedTestAndLabel)
{
    const auto s = scaleOf (480000, 48000);
    auto r = fullRanges (s);
    EXPECT_FALSE (plots::isGraphZoomed (spectrogram, r, s));
    r.spectrogramLength = 120000;
    EXPECT_TRUE (plots::isGraphZoomed (spectrogram, r, s));
    EXPECT_EQ (plots::zoomLabelText (plots::zoomMagnification (spectrogram, r, s)), "Zoom 4.0x");
    r.spectrogramLength = 12000;
    EXPECT_EQ (plots::zoomLabelText (plots::zoomMagnification (spectrogram, r, s)), "Zoom 40x");

    // One decimal below 10, none from 10 on: a whole number, never the shortest form.
    const std::pair<double, const char*> labels[] = {
        { 1.0, "Zoom 1.0x" },    { 1.8, "Zoom 1.8x" },   { 3.24, "Zoom 3.2x" },      { 9.94, "Zoom 9.9x" },
        { 10.0, "Zoom 10x" },    { 10.4976, "Zoom 10x" }, { 18.8957, "Zoom 19x" },   { 123.5, "Zoom 124x" },
        { 1e6, "Zoom 1000000x" }, { 2.5e7, "Zoom 25000000x" },
        // From a billion on the text names the bound; a magnification that is no number has none.
        { 999999999.4, "Zoom 999999999x" }, { 1e9, "Zoom >1000000000x" }, { 6e43, "Zoom >1000000000x" },
        { std::numeric_limits<double>::infinity(), "Zoom >1000000000x" },
        { std::numeric_limits<double>::quiet_NaN(), "Custom zoom" },
    };
    for (const auto& [magnification, text] : labels)
        EXPECT_EQ (plots::zoomLabelText (magnification), text) << magnification;

    // The fourth "+" on the mid / side graph magnifies 1.8^4 = 10.4976 times.
    auto steps = fullRanges (s);
    for (int i = 0; i < 4; ++i)
        plots::zoomAt (steps, midSide, 1.8, 0.5, 0.5, false, false, s);
    EXPECT_EQ (plots::zoomLabelText (plots::zoomMagnification (midSide, steps, s)), "Zoom 10x");

    // Zoomed in and back out to the full range: no longer zoomed.
    plots::zoomAt (r, spectrogram, 1.0 / 100.0, 0.5, 0.5, false, false, s);
    // Widening 12000 frames a hundredfold would give 1200000, so the range is cut to the 480000
    // frames there are and must then count as exactly full.
    EXPECT_FALSE (plots::isGraphZoomed (spectrogram, r, s));

    r.frequencyTopDb = -1;
    EXPECT_TRUE (plots::isGraphZoomed (frequencies, r, s));
    r.stereoMidMin = -0.9;
    EXPECT_TRUE (plots::isGraphZoomed (stereo, r, s));
    // Only the mid side of the box was shortened, from 2.0 to 1.9, and that alone sets the
    // magnification.
    EXPECT_NEAR (plots::zoomMagnification (stereo, r, s), 2.0 / 1.9, 1e-12);

    // An unstable plug-in's output: a recording of finite samples near the float limit, the stereo
    // box zoomed in step by step to its narrowest.
    juce::AudioBuffer<float> unstable (2, 480);
    // Adding the channels as floats can overflow: at i = 2 they are 3.0e38 and 1.0e38, and their
    // sum is beyond the largest float, about 3.4e38. The scale must stay finite all the same.
    for (int i = 0; i < 480; ++i)
    {
        unstable.setSample (0, i, (i % 2 == 0 ? 3.0e38f : -3.0e38f));
        unstable.setSample (1, i, (i % 3 == 0 ? -2.0e38f : 1.0e38f));
    }
    const auto wav = lab::test::makeTempFolder ("unstable").getChildFile (lab::runFiles::output);
    lab::writeFloatWav (wav, unstable, 480, 48000.0);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto summary = lab::evidence::decodeRecording (formats, wav, {}, {});
    ASSERT_TRUE (summary.valid);
    const auto huge = plots::plotScaleOf (summary);
    // Without an axis this large the zoom below would not reach the range where the label stops
    // giving digits.
    ASSERT_GT (huge.stereoAxis, 1.0e38);
    auto narrow = fullRanges (huge);
    // Going from a box this wide to 0.00001 takes a factor of roughly 1e44, and 1.8^200 is about
    // 1e51, so the last steps test that the minimum width holds.
    for (int i = 0; i < 200; ++i)
        plots::zoomAt (narrow, stereo, 1.8, 0.5, 0.5, false, false, huge);
    EXPECT_NEAR (narrow.stereoSideMax - narrow.stereoSideMin, 0.00001, 1e-12);
    EXPECT_EQ (plots::zoomLabelText (plots::zoomMagnification (stereo, narrow, huge)), "Zoom >1000000000x");
}

TEST (AnalysisRangeRules, ButtonsOfTheModeRow)
{
    Ranges r;
    const char* modes[] = { "13 plain", "16 plain", "0 slice", "16 slice", "0 plain" };
    for (const auto* expected : modes)
    {
        // One step changes the order and the slice flag together. The cycle has five states, with
        // no slice state at order 13, and ends at "0 plain".
        plots::nextFrequencyFftMode (r);
        EXPECT_EQ (juce::String (r.frequencyFftOrder) + (r.frequencySlice ? " slice" : " plain"), expected);
    }

    const auto s = scaleOf (48000, 48000, 1.0, 0.5);
    r = fullRanges (s);
    r.spectrogramStart = 100;
    r.spectrogramLength = 2000;
    plots::syncMidSide (r, s, 0.25);
    EXPECT_EQ (r.midSideStart, 100);
    EXPECT_EQ (r.midSideLength, 2000);
    // The level top is 1.12 times the peak passed in, 1.12 x 0.25 = 0.28. A peak of zero falls
    // back to the fit for the whole recording, 1.15 x 0.5 = 0.575.
    EXPECT_DOUBLE_EQ (r.midSideLinearTop, 0.28);
    plots::syncMidSide (r, s, 0.0);
    EXPECT_DOUBLE_EQ (r.midSideLinearTop, 0.575);
}

TEST (AnalysisRangeRules, RetainedAxesFollowTheNextRecording)
{
    const auto first = scaleOf (48000, 48000, 1.0, 0.5);
    const auto longer = scaleOf (96000, 96000, 0.4, 0.3);

    auto r = fullRanges (first);
    // The flags must be taken with the old scale before the ranges are adapted, since whether a
    // range is full can only be judged against the recording it was made for.
    auto flags = plots::captureRetainedFlags (r, first);
    EXPECT_TRUE (flags.timeAtFull && flags.hzAtFull && flags.midSideTimeAtFull && flags.stereoAtAxisBox
                 && flags.midSideLevelAtFit && flags.frequencyHzAtFull);
    plots::adaptRetainedRanges (r, flags, longer);
    EXPECT_EQ (r.spectrogramLength, 96000);
    EXPECT_EQ (r.spectrogramHighHz, 48000);
    EXPECT_EQ (r.frequencyHighHz, 48000);
    EXPECT_DOUBLE_EQ (r.stereoSideMax, 0.4);
    EXPECT_DOUBLE_EQ (r.midSideLinearTop, 0.345);

    // A zoomed time range and a peak box are kept as zoomed ranges.
    r = fullRanges (first);
    r.spectrogramStart = 1000;
    r.spectrogramLength = 2000;
    plots::applyZoomPreset (r, stereo, 6, first);
    flags = plots::captureRetainedFlags (r, first);
    EXPECT_FALSE (flags.timeAtFull);
    EXPECT_FALSE (flags.stereoAtAxisBox);
    EXPECT_TRUE (flags.stereoAtPeakBox);
    plots::adaptRetainedRanges (r, flags, longer);
    // The 2000 frames from 1000 on also exist in the next recording, so they stay, while the peak
    // box is worked out anew as 1.15 x 0.3 = 0.345.
    EXPECT_EQ (r.spectrogramStart, 1000);
    EXPECT_EQ (r.spectrogramLength, 2000);
    EXPECT_DOUBLE_EQ (r.stereoSideMax, 0.345);

    // Between decoded recordings the peak box, wider than the axis, is kept as the peak box of the
    // next one rather than taken for a zoomed box or cut to the axis.
    const auto loud = decodedScale (48000, 48000, 0.5);
    const auto louder = decodedScale (96000, 48000, 0.8);
    r = fullRanges (loud);
    plots::applyZoomPreset (r, stereo, 6, loud);
    flags = plots::captureRetainedFlags (r, loud);
    EXPECT_FALSE (flags.stereoAtAxisBox);
    EXPECT_TRUE (flags.stereoAtPeakBox);
    plots::adaptRetainedRanges (r, flags, louder);
    // The new peak box reaches 1.15 x 0.8 = 0.92, beyond the axis of 0.8. The clamp that follows
    // must leave it whole.
    plots::clampRanges (r, louder);
    EXPECT_DOUBLE_EQ (r.stereoSideMin, -0.92);
    EXPECT_DOUBLE_EQ (r.stereoMidMax, 0.92);
}

TEST (AnalysisPlotLayout, CompactAndWideRows)
{
    // A 300-px inline view: compact rows, "Expand" 66 px, the zoom box 224 px, "-" 34 px.
    auto l = plots::layoutPlotView (300, 400, true, true);
    EXPECT_TRUE (l.compact);
    EXPECT_EQ (l.expandButton, juce::Rectangle<int> (234, 0, 66, 34));
    EXPECT_EQ (l.graphBox, juce::Rectangle<int> (0, 0, 228, 34));
    // Two 34 px buttons, each with a 4 px gap, leave 300 - 2 x 38 = 224 px for the zoom box. The
    // row starts 4 px below the 34 px first row.
    EXPECT_EQ (l.zoomBox, juce::Rectangle<int> (0, 38, 224, 32));
    EXPECT_EQ (l.zoomOutButton, juce::Rectangle<int> (228, 38, 34, 32));
    EXPECT_EQ (l.zoomInButton, juce::Rectangle<int> (266, 38, 34, 32));
    EXPECT_EQ (l.fitButton.getY(), 74);
    EXPECT_EQ (l.midiButton.getRight(), 300);
    EXPECT_EQ (l.readout, juce::Rectangle<int> (0, 374, 300, 26));
    // The content ends at 112 + 258 = 370, which leaves a 4 px gap above the readout at 374.
    EXPECT_EQ (l.content, juce::Rectangle<int> (0, 112, 300, 258));

    // A wide overlay view: no "Expand", one button row.
    l = plots::layoutPlotView (800, 600, false, false);
    EXPECT_FALSE (l.compact);
    EXPECT_TRUE (l.expandButton.isEmpty());
    // The two boxes share the row evenly around a 6 px gap, (800 - 6) / 2 = 397.
    EXPECT_EQ (l.graphBox, juce::Rectangle<int> (0, 0, 397, 42));
    EXPECT_EQ (l.zoomBox, juce::Rectangle<int> (403, 0, 397, 42));
    EXPECT_EQ (l.zoomOutButton, juce::Rectangle<int> (0, 48, 71, 38));
    EXPECT_EQ (l.midiButton.getRight(), 800);
    EXPECT_EQ (l.readout.getHeight(), 22);

    // Plot rectangles: a 100 x 60 canvas leaves no height; the stereo field is a centred square.
    EXPECT_EQ (plots::plotAreaFor (100, 60, spectrogram).getHeight(), 0);
    // Height sets the side of the square: 300 px less 42 above and 32 below leaves 226.
    EXPECT_EQ (plots::plotAreaFor (400, 300, stereo), juce::Rectangle<int> (112, 42, 226, 226));
}
} // namespace
