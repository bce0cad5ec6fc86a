// The analysis canvas under the pointer: the readout texts, and drags, wheel, pinch and double
// clicks on a real canvas changing the ranges as the range rules say.
#include "plots/CanvasTestSupport.h"

#include "viewers/AnalysisPointerReadout.h"
#include "viewers/AnalysisRangeRules.h"

#include <gtest/gtest.h>

namespace
{
using namespace lab::test::plots;
namespace plots = lab::plots;

// Builds the event by hand, in the component's own coordinates: event and originating component
// are the same, so nothing is converted. The source is the main mouse one, so a second finger
// can't come from here and has to be put into the canvas directly. The last argument marks the
// event as dragged as soon as the position differs from the press.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> down,
                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                             down, now, clicks, position != down);
}

juce::MouseWheelDetails wheel (float dx, float dy)
{
    // The braces zero the members that are not set below, so the reversed, smooth and inertial
    // flags are false and cannot alter a test's result.
    juce::MouseWheelDetails details {};
    details.deltaX = dx;
    details.deltaY = dy;
    return details;
}

// Compares within 4 units in the last place, so an expected value has to come from the same range
// rules applied in the same order as the canvas applies them. The fields of the other graphs are
// not compared.
void expectSameSpectrogramRanges (const AnalysisPlotRanges& actual, const AnalysisPlotRanges& expected)
{
    EXPECT_DOUBLE_EQ (actual.spectrogramStart, expected.spectrogramStart);
    EXPECT_DOUBLE_EQ (actual.spectrogramLength, expected.spectrogramLength);
    EXPECT_DOUBLE_EQ (actual.spectrogramLowHz, expected.spectrogramLowHz);
    EXPECT_DOUBLE_EQ (actual.spectrogramHighHz, expected.spectrogramHighHz);
}

TEST (AnalysisPointerReadout, TextsOfEachGraph)
{
    lab::evidence::SpectrogramTile spectrogram;
    spectrogram.valid = true;
    spectrogram.columns = 2;
    spectrogram.rows = 2;
    // Two rows of two columns, the top row of the plot first. The case at nx 0.75, ny 0.6 falls in
    // the right column and lower row, index 3, and prints -42.26 as -42.3; the clamped case at the
    // bottom left reads index 2, -30.
    spectrogram.levels = { -10.0f, -20.0f, -30.0f, -42.26f };
    lab::evidence::StereoTile stereo;
    stereo.valid = stereo.stereo = true;
    stereo.side = 2;
    // The top row comes first here as well: nx 0.75, ny 0.25 is the right column of the upper row,
    // index 1, so 2 hits.
    stereo.counts = { 1, 2, 3, 4 };
    lab::evidence::MidSideTile envelope;
    envelope.valid = true;
    envelope.midRms = { 0.1f, 0.2f };
    envelope.sideRms = { 0.01f, 0.02f };
    // A copy that keeps the rms values and adds samples; with exact set the text prints M= and S=
    // from the samples and not the rms values. The last side sample, -0.000001, rounds to zero at
    // five decimals and must print without a minus sign.
    auto exact = envelope;
    exact.exact = true;
    exact.midSamples = { 0.5f, -0.25f };
    exact.sideSamples = { 0.125f, -0.000001f };
    lab::evidence::FrequencyTile frequency;
    frequency.valid = true;
    // The steps of 1000 Hz put 1500 Hz exactly halfway between two entries, which lets a case pin
    // how a tie is decided.
    frequency.frequencies = { 0.0, 1000.0, 2000.0, 3000.0 };
    frequency.levels = { -100.0f, -6.04f, -50.0f, -70.0f };

    AnalysisPlotRanges linear;
    // 48000 samples at 48000 Hz make the plot one second wide, so nx reads directly as seconds:
    // 0.25 is sample 12000.
    linear.spectrogramLength = linear.midSideLength = 48000.0;
    linear.spectrogramLinearHz = linear.frequencyLinearHz = true;
    AnalysisPlotRanges shiftedLog = linear;
    AnalysisPlotRanges offCentre = linear;   // a side value a rounding step below 0 at nx 0.75
    // This box is 0.4 wide, so nx 0.75 lands on side 0: -0.3 + 0.75 * 0.4. At nx 0.7499999 the
    // side value is about -0.00000004, and the expected text shows it, and the left value derived
    // from it, as plain 0.0000.
    offCentre.stereoSideMin = -0.3;
    offCentre.stereoSideMax = 0.1;
    shiftedLog.frequencyLinearHz = false;

    // Every source set gets the sample rate, and the setter adds the tiles a case needs. The
    // result holds plain pointers to the tiles above, so those must outlive the cases.
    const auto with = [&] (auto setter)
    {
        plots::ReadoutSources sources;
        sources.sampleRate = 48000.0;
        setter (sources);
        return sources;
    };
    // With no tile set the text ends after the coordinates; the level, hits or nearest part
    // appears once the graph's tile is there.
    const auto none = with ([] (auto&) {});
    const auto tiles = with ([&] (auto& s) { s.spectrogram = &spectrogram; s.stereo = &stereo; s.midSide = &envelope; s.frequency = &frequency; });
    const auto exactTiles = with ([&] (auto& s) { s.midSide = &exact; });

    struct Case
    {
        int graph;
        const AnalysisPlotRanges& ranges;
        const plots::ReadoutSources& sources;
        double nx, ny;
        const char* text;
    };
    // Hz is linear from 0 to 30k here, and 27k lies above the 24k Nyquist of the sample rate, so
    // no level is given. Positions outside 0 to 1 are clamped: -3, 2 reads as the bottom left
    // corner. Left is mid plus side and right is mid minus side: 0.5 and 0.5 give 1 and 0. At 1500
    // Hz the tie goes to the higher entry, 2k, while 1470 Hz picks 1k; 15k lies past the last
    // entry and takes it. On the log axis the ends must still read 0 and 30k.
    const Case cases[] = {
        { 0, linear, none, 0.5, 0.5, "0.500 s (smp 24000)  |  15k Hz" },
        { 0, linear, tiles, 0.75, 0.6, "0.750 s (smp 36000)  |  12k Hz  |  -42.3 dBFS" },
        { 0, linear, tiles, 0.0, 0.1, "0.00 ms (smp 0)  |  27k Hz  |  > Nyquist" },
        { 0, linear, tiles, -3.0, 2.0, "0.00 ms (smp 0)  |  0.00 Hz  |  -30.0 dBFS" },
        { 1, linear, none, 0.75, 0.25, "Side 0.5000  Mid 0.5000  (L 1.0000, R 0.0000)" },
        { 1, offCentre, none, 0.7499999, 0.5, "Side 0.0000  Mid 0.0000  (L 0.0000, R 0.0000)" },
        { 1, linear, tiles, 0.75, 0.25, "Side 0.5000  Mid 0.5000  (L 1.0000, R 0.0000)  |  hits: 2" },
        { 2, linear, tiles, 0.25, 0.0, "0.250 s (smp 12000)  |  M rms 0.1000  S rms 0.0100" },
        { 2, linear, exactTiles, 1.0, 0.0, "1.000 s (smp 48000)  |  M=-0.25000  S=0.00000" },
        { 3, linear, none, 0.05, 0.0, "1.50k Hz" },
        { 3, linear, tiles, 0.05, 0.0, "1.50k Hz  |  nearest 2k Hz = -50.0 dBFS" },
        { 3, linear, tiles, 0.049, 0.0, "1.47k Hz  |  nearest 1k Hz = -6.0 dBFS" },
        { 3, linear, tiles, 0.5, 0.0, "15k Hz  |  nearest 3k Hz = -70.0 dBFS" },
        { 3, linear, tiles, 0.9, 0.0, "27k Hz  |  > Nyquist" },
        { 3, shiftedLog, none, 0.0, 0.0, "0.00 Hz" },
        { 3, shiftedLog, none, 1.0, 0.0, "30k Hz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (plots::pointerReadoutText (c.graph, c.ranges, c.sources, c.nx, c.ny), juce::String::fromUTF8 (c.text))
            << c.graph << " " << c.nx << " " << c.ny;
}

TEST (AnalysisCanvasInput, HoverShowsTheReadoutAndLeavingRestoresTheLine)
{
    RenderedView r (decodedDocument (writeSine ("tone", 1000.0, 48000, 48000.0)), 3);
    auto& canvas = r.view.canvas;
    const auto normal = r.view.readoutLabel.getText();
    const auto plot = canvas.plotArea().toFloat();

    // The empty modifiers mean no button is held, so this is a hover and not a drag.
    canvas.mouseMove (mouseAt (canvas, plot.getCentre(), plot.getCentre(), {}));
    EXPECT_TRUE (r.view.pointerReadoutActive);
    EXPECT_TRUE (r.view.readoutLabel.getText().contains ("  |  nearest ")) << r.view.readoutLabel.getText();
    EXPECT_EQ (r.view.readoutLabel.getText(), r.view.pointerReadoutText);

    // A point in the margin is still on the canvas, yet it ends the readout just as leaving does.
    canvas.mouseMove (mouseAt (canvas, { 5.0f, 5.0f }, { 5.0f, 5.0f }, {}));
    EXPECT_FALSE (r.view.pointerReadoutActive);
    EXPECT_EQ (r.view.readoutLabel.getText(), normal);
    canvas.mouseMove (mouseAt (canvas, plot.getCentre(), plot.getCentre(), {}));
    // The exit event carries a position inside the plot, so the text has to be restored because of
    // the event itself and not because of where it happened.
    canvas.mouseExit (mouseAt (canvas, plot.getCentre(), plot.getCentre(), {}));
    EXPECT_EQ (r.view.readoutLabel.getText(), normal);
}

// A pointer that rests on the plot while the view zooms or a new tile arrives: the readout
// reads the curve drawn now, not the one under the pointer when it last moved.
TEST (AnalysisCanvasInput, TheReadoutOfARestingPointerFollowsTheRangesAndTilesShown)
{
    RenderedView r (decodedDocument (writeSine ("tone", 1000.0, 48000, 48000.0)), 3);
    auto& view = r.view;
    auto& canvas = view.canvas;
    const auto plot = canvas.plotArea().toFloat();
    // Off centre on purpose: a zoom about the middle leaves the frequency at the middle unchanged,
    // so a pointer resting there would not show whether the readout was refreshed.
    const juce::Point<float> at (plot.getX() + 0.3f * plot.getWidth(), plot.getCentreY());
    // Works out the expected text afresh from the ranges and the tile held at the time of the
    // call, so the same lambda serves before the zoom, after it and after the new tile.
    const auto shownNow = [&]
    {
        plots::ReadoutSources sources;
        sources.sampleRate = 48000.0;
        sources.frequency = view.frequencyTile.get();
        return plots::pointerReadoutText (3, view.ranges, sources, (at.x - plot.getX()) / plot.getWidth(), 0.5);
    };

    canvas.mouseMove (mouseAt (canvas, at, at, {}));
    const auto first = view.readoutLabel.getText();
    EXPECT_EQ (first, shownNow());

    // "+" zooms about the middle of the plot: the frequency under the pointer changes.
    view.zoomInButton.triggerClick();
    // triggerClick posts the click as a message, so the zoom happens only once messages are
    // pumped.
    lab::test::pumpMessages (50);
    ASSERT_TRUE (view.pointerReadoutActive);
    // Compares the start of the line, so the label may carry further text after the readout.
    EXPECT_TRUE (view.readoutLabel.getText().startsWith (shownNow())) << view.readoutLabel.getText();
    EXPECT_NE (view.readoutLabel.getText(), first);

    // The zoomed view's own tile replaces the one drawn so far.
    const auto* before = view.frequencyTile.get();
    view.renderActiveGraphNow();
    ASSERT_NE (view.frequencyTile.get(), before);
    EXPECT_EQ (view.readoutLabel.getText(), shownNow());
}

TEST (AnalysisCanvasInput, DragPansPastItsThresholdAndTheLiftRendersTheFinalTile)
{
    RenderedView r (decodedDocument (writeSine ("tone", 1000.0, 48000, 48000.0)));
    auto& view = r.view;
    auto& canvas = view.canvas;
    const auto scale = view.plotScale();
    const auto plot = canvas.plotArea();

    // At the start of the recording a pan to earlier times stays at 0.
    const juce::Point<float> press (300.0f, 200.0f);
    canvas.mouseDown (mouseAt (canvas, press, press));
    canvas.mouseDrag (mouseAt (canvas, press + juce::Point<float> (40.0f, 0.0f), press));
    // Dragging to the right asks for earlier times; the start is already 0 and must be held there
    // exactly.
    EXPECT_EQ (view.ranges.spectrogramStart, 0.0);
    canvas.mouseUp (mouseAt (canvas, press + juce::Point<float> (40.0f, 0.0f), press));

    // Zooming in about the middle leaves room on either side, so the pans that follow are not
    // swallowed by the limits as the one above was.
    view.zoomAt (4.0, 0.5, 0.5, false, false);
    const auto zoomed = view.ranges;
    canvas.mouseDown (mouseAt (canvas, press, press));
    // 3 px stays under the threshold, so neither the ranges nor the dragging flag may change.
    canvas.mouseDrag (mouseAt (canvas, press + juce::Point<float> (3.0f, 0.0f), press));
    expectSameSpectrogramRanges (view.ranges, zoomed);
    EXPECT_FALSE (canvas.dragging);

    // Past 4 px the first step pans by the whole movement since the press.
    const auto moved = press + juce::Point<float> (5.0f, 2.0f);
    canvas.mouseDrag (mouseAt (canvas, moved, press));
    auto expected = zoomed;
    // Pixels become fractions of the plot before panning. The movement is the full 5 and 2 px from
    // the press, not the 2 px since the previous drag event, so the pixels spent on the threshold
    // are not lost.
    plots::panBy (expected, 0, 5.0 / plot.getWidth(), 2.0 / plot.getHeight(), scale);
    expectSameSpectrogramRanges (view.ranges, expected);
    EXPECT_LT (view.ranges.spectrogramStart, zoomed.spectrogramStart);

    canvas.mouseUp (mouseAt (canvas, moved, press));
    // Checked before any message is pumped, while the request made by the lift is still waiting.
    EXPECT_EQ (view.renderPending, 2);
    EXPECT_FALSE (canvas.dragging);
    // Both conditions are needed: a running computation may have no request waiting, and a waiting
    // request may not have started. It asserts because the lines below read the tile.
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return ! view.computing && view.renderPending == 0; }, 120000));
    ASSERT_NE (view.spectrogramTile, nullptr);
    // The tile left after the lift must be a full one that fits the present ranges and raster
    // size, not a preview from the drag.
    EXPECT_FALSE (view.spectrogramTile->preview);
    const auto raster = view.rasterSize();
    EXPECT_TRUE (view.currentTileMatches (0, raster.width, raster.height));
}

TEST (AnalysisCanvasInput, WheelZoomsAtThePointOrPansSideways)
{
    RenderedView r (decodedDocument (writeSine ("tone", 1000.0, 48000, 48000.0)));
    auto& view = r.view;
    auto& canvas = view.canvas;
    const auto scale = view.plotScale();
    const auto plot = canvas.plotArea();
    const juce::Point<float> at ((float) plot.getX() + 0.25f * plot.getWidth(), (float) plot.getY() + 0.5f * plot.getHeight());
    const double nx = 0.25, ny = 0.5;

    // One expected value is carried through the whole test, each step applied on top of the last,
    // so the order of these calls must match the order of the canvas events.
    auto expected = view.ranges;
    // The wheel delta becomes a factor through exp (1.25 * delta): 0.5 gives about 1.87, and the
    // opposite delta would give the inverse.
    plots::zoomAt (expected, 0, std::exp (1.25 * 0.5), nx, ny, false, false, scale);
    canvas.mouseWheelMove (mouseAt (canvas, at, at, {}), wheel (0.0f, 0.5f));
    expectSameSpectrogramRanges (view.ranges, expected);
    // Id 0 means no entry is selected: after a free zoom none of the listed choices applies.
    EXPECT_EQ (view.zoomBox.getSelectedId(), 0);

    // Alt zooms the time axis only.
    plots::zoomAt (expected, 0, std::exp (1.25 * 0.5), nx, ny, true, false, scale);
    canvas.mouseWheelMove (mouseAt (canvas, at, at, juce::ModifierKeys::altModifier), wheel (0.0f, 0.5f));
    expectSameSpectrogramRanges (view.ranges, expected);

    // A mostly horizontal wheel pans by a quarter of its delta; with Shift the vertical delta pans.
    plots::panBy (expected, 0, 0.25, 0.0, scale);
    canvas.mouseWheelMove (mouseAt (canvas, at, at, {}), wheel (1.0f, 0.5f));
    expectSameSpectrogramRanges (view.ranges, expected);
    // The quarter applies to the vertical delta too: 0.5 * 0.25 is 0.125.
    plots::panBy (expected, 0, 0.125, 0.0, scale);
    canvas.mouseWheelMove (mouseAt (canvas, at, at, juce::ModifierKeys::shiftModifier), wheel (0.0f, 0.5f));
    expectSameSpectrogramRanges (view.ranges, expected);

    // An event without movement must leave the ranges alone. For the pinch this matters most,
    // since its value is used directly as the zoom factor, and 0 is no usable factor.
    const auto before = view.ranges;
    canvas.mouseWheelMove (mouseAt (canvas, at, at, {}), wheel (0.0f, 0.0f));
    canvas.mouseMagnify (mouseAt (canvas, at, at, {}), 0.0f);
    expectSameSpectrogramRanges (view.ranges, before);
    plots::zoomAt (expected, 0, 1.5, nx, ny, false, false, scale);
    canvas.mouseMagnify (mouseAt (canvas, at, at, {}), 1.5f);
    expectSameSpectrogramRanges (view.ranges, expected);
}

TEST (AnalysisCanvasInput, PinchZoomsByAtMostTwoAndPansWithItsCentre)
{
    RenderedView r (decodedDocument (writeSine ("tone", 1000.0, 48000, 48000.0)));
    auto& view = r.view;
    auto& canvas = view.canvas;
    const auto scale = view.plotScale();
    const auto plot = canvas.plotArea();

    // Linux makes no touch sources: the second finger (source 1) is held in the touch list.
    const juce::Point<float> first (250.0f, 200.0f), second (350.0f, 200.0f);
    // The state a two-finger press would leave is set by hand: both touches, 100 px between them
    // and a centre at x 300. The drag below comes from source 0, so it moves the first finger.
    canvas.updateTouch (1, second);
    canvas.updateTouch (0, first);
    canvas.pinching = true;
    canvas.pinchDistance = 100.0f;
    canvas.pinchCentre = (first + second) * 0.5f;

    // The first finger moves 200 px away: 300 px apart asks for 3, clamped to 2.
    const juce::Point<float> spread (50.0f, 200.0f);
    canvas.mouseDrag (mouseAt (canvas, spread, first));
    // The centre moves from x 300 to 200, so the view pans by -100 px as a fraction of the width.
    const auto centre = (spread + second) * 0.5f;
    auto expected = plots::resetRanges (&scale);
    // The pan comes first and the zoom then holds the new centre still; the other order would give
    // different ranges.
    plots::panBy (expected, 0, (centre.x - 300.0) / plot.getWidth(), 0.0, scale);
    plots::zoomAt (expected, 0, 2.0, (centre.x - plot.getX()) / (double) plot.getWidth(),
                   (centre.y - plot.getY()) / (double) plot.getHeight(), false, false, scale);
    expectSameSpectrogramRanges (view.ranges, expected);
    // The real distance is kept even though the zoom was clamped, so the next move is measured
    // from where the fingers are and does not catch up on the zoom that was held back.
    EXPECT_FLOAT_EQ (canvas.pinchDistance, 300.0f);
    EXPECT_TRUE (canvas.pinching);

    // A fifth finger is not tracked.
    for (int source = 2; source < 6; ++source)
        canvas.updateTouch (source, { 10.0f * source, 10.0f });
    // Sources 2 and 3 join the two fingers already held and fill the list; sources 4 and 5 are
    // turned away.
    EXPECT_EQ (canvas.touches.size(), 4u);
}

TEST (AnalysisCanvasInput, DoubleClickZoomsInsideThePlotAndFitsOutside)
{
    RenderedView r (decodedDocument (writeSine ("tone", 1000.0, 48000, 48000.0)), 2);
    auto& view = r.view;
    auto& canvas = view.canvas;
    const auto scale = view.plotScale();
    const auto plot = canvas.plotArea();
    const juce::Point<float> inside ((float) plot.getX() + 0.5f * plot.getWidth(), (float) plot.getCentreY());

    auto expected = view.ranges;
    // A double click zooms by 2.5 about the clicked point, here the middle in time.
    plots::zoomAt (expected, 2, 2.5, 0.5, (inside.y - plot.getY()) / plot.getHeight(), false, false, scale);
    canvas.mouseDoubleClick (mouseAt (canvas, inside, inside, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_DOUBLE_EQ (view.ranges.midSideStart, expected.midSideStart);
    EXPECT_DOUBLE_EQ (view.ranges.midSideLength, expected.midSideLength);
    EXPECT_TRUE (view.isZoomed());

    const juce::Point<float> margin (10.0f, (float) plot.getCentreY());
    // x 10 lies left of the plot, so this double click fits the view: the length returns to all
    // 48000 samples and the zoom box to its first entry.
    canvas.mouseDoubleClick (mouseAt (canvas, margin, margin, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FALSE (view.isZoomed());
    EXPECT_EQ (view.zoomBox.getSelectedId(), 1);
    EXPECT_DOUBLE_EQ (view.ranges.midSideLength, 48000.0);
}
TEST (AnalysisCanvasInput, WithoutAUsableDocumentOnlyTheTouchListChanges)
{
    const auto wav = writeSine ("gone", 1000.0, 4800, 48000.0);
    RenderedView r (decodedDocument (wav));
    auto& view = r.view;
    auto& canvas = view.canvas;
    const auto before = view.ranges;
    // Deleted after the view was built, so the view starts with valid ranges that the input below
    // could change.
    ASSERT_TRUE (wav.deleteFile()); // the document is no longer decodable

    // The movement is about 45 px, far past the drag threshold, so unchanged ranges cannot be put
    // down to a drag that was too short.
    const juce::Point<float> press (300.0f, 200.0f), moved (340.0f, 220.0f);
    canvas.mouseDown (mouseAt (canvas, press, press));
    // Touches are recorded even now, so that press and lift stay paired and no finger is left in
    // the list.
    EXPECT_EQ (canvas.touches.size(), 1u);
    canvas.mouseDrag (mouseAt (canvas, moved, press));
    canvas.mouseWheelMove (mouseAt (canvas, moved, moved, {}), wheel (0.0f, 0.5f));
    canvas.mouseDoubleClick (mouseAt (canvas, moved, moved, juce::ModifierKeys::leftButtonModifier, 2));
    canvas.mouseMove (mouseAt (canvas, moved, moved, {}));
    expectSameSpectrogramRanges (view.ranges, before);
    EXPECT_FALSE (view.pointerReadoutActive);
    canvas.mouseUp (mouseAt (canvas, moved, press));
    EXPECT_TRUE (canvas.touches.empty());

    // A right-button press is not a touch.
    canvas.mouseDown (mouseAt (canvas, press, press, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (canvas.touches.empty());
}
// The stereo field of a recording that peaks at 0.5 (its peak box is wider than its full box):
// pressing the axis button changes what the button and the zoom box say with the box shown.
TEST (AnalysisStereoButtons, TheAxisButtonAndTheZoomBoxNameTheBoxShown)
{
    RenderedView r (decodedDocument (writeSine ("tone", 1000.0, 4800, 48000.0)), 1);
    auto& view = r.view;
    // The rest depends on this start: the view opens on the box that ends at the peak.
    ASSERT_DOUBLE_EQ (view.plotScale().stereoAxis, view.plotScale().stereoPeak);
    const auto press = [&view]
    {
        // The click arrives as a message, so each press waits for it before the texts are read.
        view.axisModeButton.triggerClick();
        lab::test::pumpMessages (50);
    };
    EXPECT_EQ (view.axisModeButton.getButtonText(), "Peak Box");
    EXPECT_EQ (view.zoomBox.getSelectedId(), 1);

    press();
    // The box now reaches beyond the axis, so more than the fitted view is shown and the zoom
    // reads below 1. That matches no entry, so the box falls back to its text for no selection.
    ASSERT_GT (view.ranges.stereoSideMax, view.plotScale().stereoAxis);
    EXPECT_EQ (view.axisModeButton.getButtonText(), "Full R=1");
    EXPECT_EQ (view.zoomBox.getSelectedId(), 0);
    EXPECT_EQ (view.zoomBox.getTextWhenNothingSelected(), "Zoom 0.9x");

    press();
    // A second press must bring back the first state in full: range, button text and zoom entry.
    EXPECT_DOUBLE_EQ (view.ranges.stereoSideMax, view.plotScale().stereoAxis);
    EXPECT_EQ (view.axisModeButton.getButtonText(), "Peak Box");
    EXPECT_EQ (view.zoomBox.getSelectedId(), 1);
}
// A box panned to a bound a rounding step below zero: the line under the stereo field prints
// that bound as zero, without a sign.
TEST (AnalysisStereoButtons, TheBoxLinePrintsABoundThatRoundsToZeroWithoutASign)
{
    RenderedView r (decodedDocument (writeSine ("tone", 1000.0, 4800, 48000.0)), 1);
    auto& view = r.view;
    // At four decimals anything closer to zero than 0.00005 rounds to zero, so both small
    // negatives would print as -0.0000 if the sign were kept. One is a lower bound and the other
    // an upper one, so both ends are covered.
    view.ranges.stereoSideMin = -0.00001;
    view.ranges.stereoSideMax = 0.5;
    view.ranges.stereoMidMin = -0.5;
    view.ranges.stereoMidMax = -0.00004;
    // The ranges were written directly, with no input event, so the line has to be refreshed by
    // hand.
    view.updateReadout();
    EXPECT_TRUE (view.readoutLabel.getText().startsWith ("Side [0.0000, 0.5000]  Mid [-0.5000, 0.0000]"))
        << view.readoutLabel.getText();
}
} // namespace
