// The analysis canvas painted into images and probed where an axis, a marker, the cursor or a
// known tone must be.
#include "plots/CanvasTestSupport.h"

#include "analysis/ColourScale.h"
#include "analysis/FrequencyAxis.h"
#include "model/NumberText.h"
#include "model/RunFolderFiles.h"
#include "viewers/RgbRasterImage.h"

#include <gtest/gtest.h>

namespace
{
using namespace lab::test::plots;

const juce::Colour plotFill (0xff090d16);
const juce::Colour canvasFill (0xff0b101b);

// The colour of `colour` at `alpha` over `below`, as 8-bit channels.
juce::Colour over (juce::Colour below, juce::Colour colour, float alpha)
{
    return below.overlaidWith (colour.withAlpha (alpha));
}

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
        && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (false) << " is not " << expected.toDisplayString (false);
}

// Pixels in the area lighter than the label colour's half brightness.
int lightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getBrightness() > 0.4f ? 1 : 0;
    return count;
}

TEST (AnalysisCanvasPaint, PlotsTooSmallAndMissingDocumentsShowNoGraph)
{
    RenderedView empty (nullptr);
    auto image = empty.paint();
    EXPECT_TRUE (near (image.getPixelAt (5, 5), canvasFill));
    EXPECT_GT (lightPixels (image, image.getBounds().reduced (16)), 0); // the hint text

    RenderedView small (decodedDocument (writeSine ("small", 1000.0, 4800, 48000.0)));
    small.view.canvas.setSize (100, 60); // plot height 60 - 42 - 18 = 0
    image = small.paint();
    EXPECT_EQ (lightPixels (image, image.getBounds().reduced (1)), 0);
    EXPECT_TRUE (near (image.getPixelAt (60, 50), canvasFill));
    EXPECT_TRUE (near (image.getPixelAt (0, 30), over (canvasFill, juce::Colour (0xff484e66), 0.6f)));
}

TEST (AnalysisCanvasPaint, SpectrogramShowsTheToneRowTheColourBarAndTheCursor)
{
    RenderedView r (decodedDocument (writeSine ("tone", 1000.0, 48000, 48000.0)));
    ASSERT_TRUE (r.view.spectrogramImage.isValid());
    const auto plot = r.view.canvas.plotArea();
    EXPECT_EQ (plot.getX(), 54);
    EXPECT_EQ (plot.getRight(), r.view.canvas.getWidth() - 52);
    const auto rowOf = [&] (double hz)
    {
        return juce::roundToInt (plot.getY() + (1.0 - lab::mobile_analysis::frequencyToAxis (hz, 0.0, 30000.0, false))
                                                   * plot.getHeight());
    };

    auto image = r.paint();
    const int x = plot.getX() + plot.getWidth() / 3;
    const float tone = std::max ({ image.getPixelAt (x, rowOf (1000.0) - 1).getBrightness(),
                                   image.getPixelAt (x, rowOf (1000.0)).getBrightness(),
                                   image.getPixelAt (x, rowOf (1000.0) + 1).getBrightness() });
    EXPECT_GT (tone, image.getPixelAt (x, rowOf (4000.0) + 3).getBrightness() + 0.3f);
    EXPECT_GT (tone, image.getPixelAt (x, rowOf (200.0) + 3).getBrightness() + 0.3f);

    // The colour bar runs from full intensity at the top to none at the bottom; the outline.
    const auto rgb = [] (double intensity)
    {
        const auto c = lab::mobile_analysis::intensityColour (intensity);
        return juce::Colour (c.red, c.green, c.blue);
    };
    EXPECT_TRUE (near (image.getPixelAt (plot.getRight() + 16, plot.getY()), rgb (1.0), 8));
    EXPECT_TRUE (near (image.getPixelAt (plot.getRight() + 16, plot.getBottom() - 1), rgb (0.0), 8));
    EXPECT_TRUE (near (image.getPixelAt (plot.getX(), plot.getCentreY() + 5), juce::Colour (0xff2c3852)));

    // The play cursor in the middle of the recording: a light line at the middle of the plot.
    const int middle = plot.getX() + plot.getWidth() / 2;
    const float before = image.getPixelAt (middle, rowOf (4000.0) + 3).getBrightness();
    r.view.setPlayCursor (24000.0);
    image = r.paint();
    EXPECT_GT (image.getPixelAt (middle, rowOf (4000.0) + 3).getBrightness(), before + 0.5f);

    // The pointer crosshair where the readout points.
    r.view.setPlayCursor (-1.0);
    image = r.paint();
    const float dark = image.getPixelAt (plot.getX() + 40, rowOf (200.0) + 3).getBrightness();
    r.view.canvas.updatePointerReadout ({ (float) plot.getX() + 40.5f, (float) rowOf (4000.0) + 3.5f });
    ASSERT_TRUE (r.view.pointerReadoutActive);
    image = r.paint();
    EXPECT_GT (image.getPixelAt (plot.getX() + 40, rowOf (200.0) + 3).getBrightness(), dark + 0.3f);
}

TEST (AnalysisCanvasPaint, BandAboveNyquistIsShadedOnBothFrequencyAxes)
{
    RenderedView r (decodedDocument (writeSine ("cd", 1000.0, 4410, 44100.0)));
    r.view.dropTiles(); // the band over the bare plot
    const auto plot = r.view.canvas.plotArea();
    const auto band = over (plotFill, juce::Colour (0xff2a3242), 0.75f);
    const double a = lab::mobile_analysis::frequencyToAxis (22050.0, 0.0, 30000.0, false);

    auto image = r.paint();
    const int edge = juce::roundToInt (plot.getY() + (1.0 - a) * plot.getHeight());
    EXPECT_TRUE (near (image.getPixelAt (plot.getRight() - 4, edge - 2), band));
    EXPECT_TRUE (near (image.getPixelAt (plot.getRight() - 4, edge), over (plotFill, juce::Colour (0xffffb428), 0.8f)));
    EXPECT_FALSE (near (image.getPixelAt (plot.getRight() - 4, edge + 3), band));

    r.select (3);
    r.view.dropTiles();
    const auto frequencyPlot = r.view.canvas.plotArea();
    image = r.paint();
    const int x = juce::roundToInt (frequencyPlot.getX() + a * frequencyPlot.getWidth());
    EXPECT_TRUE (near (image.getPixelAt (x + 2, frequencyPlot.getBottom() - 3), band));
    EXPECT_TRUE (near (image.getPixelAt (x - 2, frequencyPlot.getBottom() - 3), plotFill));
}

// The frequency graph's "Above Nyquist" caption: left out of a band too narrow for it (rather than
// cut to "Ab..."), whole in a wide band, and no grid line runs over it.
TEST (AnalysisCanvasPaint, AboveNyquistCaptionIsWholeOrLeftOut)
{
    const auto bandOf = [] (RenderedView& r, double nyquist)
    {
        const auto plot = r.view.canvas.plotArea();
        const int x = juce::roundToInt (plot.getX() + lab::mobile_analysis::frequencyToAxis (nyquist, 0.0, 30000.0, false)
                                                          * plot.getWidth());
        return juce::Rectangle<int> (x + 1, plot.getY() + 1, plot.getRight() - x - 2, plot.getHeight() - 2);
    };
    const float captionWidth = juce::Font (11.0f).getStringWidthFloat ("Above Nyquist");

    // 32 kHz: a band of about 48 px, a caption box of 36 px.
    RenderedView narrow (decodedDocument (writeSine ("narrow", 1000.0, 3200, 32000.0)), 3);
    narrow.view.dropTiles();
    const auto narrowBand = bandOf (narrow, 16000.0);
    ASSERT_GT (narrowBand.getWidth() - 12, 20);
    ASSERT_LT (narrowBand.getWidth() - 12, captionWidth);
    EXPECT_EQ (lightPixels (narrow.paint(), narrowBand), 0);

    // 8 kHz: a band of about 155 px holds the whole caption; the 7.5k grid line crosses the band
    // below the caption but not beside or through it.
    RenderedView wide (decodedDocument (writeSine ("wide", 500.0, 800, 8000.0)), 3);
    wide.view.dropTiles();
    const auto wideBand = bandOf (wide, 4000.0);
    const auto image = wide.paint();
    const juce::Rectangle<int> captionRows (wideBand.getX(), wideBand.getY() + 3, wideBand.getWidth(), 13);
    int right = 0;
    for (int y = captionRows.getY(); y < captionRows.getBottom(); ++y)
        for (int x = captionRows.getX(); x < captionRows.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.4f)
                right = std::max (right, x);
    EXPECT_GE (right, wideBand.getX() + 5 + (int) captionWidth - 3);
    EXPECT_LE (right, wideBand.getX() + 6 + (int) std::ceil (captionWidth));

    const auto plot = wide.view.canvas.plotArea();
    const int line = juce::roundToInt (plot.getX() + lab::mobile_analysis::frequencyToAxis (7500.0, 0.0, 30000.0, false)
                                                         * plot.getWidth());
    ASSERT_LT (line, right);
    const auto band = over (plotFill, juce::Colour (0xff2a3242), 0.75f);
    EXPECT_TRUE (near (image.getPixelAt (line, plot.getY() + 3), band)) << "the grid line runs into the caption";
    EXPECT_FALSE (near (image.getPixelAt (line, plot.getCentreY() + 10), band)) << "the grid line below the caption";
}

// A short spectrogram: frequency labels that would overlap the one before them are left out, so
// every label in the axis column is one line of text apart from the others.
TEST (AnalysisCanvasPaint, ShortSpectrogramLabelsDoNotOverlap)
{
    RenderedView r (decodedDocument (writeSine ("short", 1000.0, 4800, 48000.0)), 0, 640, 254);
    const auto plot = r.view.canvas.plotArea();
    ASSERT_EQ (plot.getHeight(), 70);
    const auto image = r.paint();

    // Runs of rows with label ink in the axis column, each one label's text.
    std::vector<std::pair<int, int>> runs;
    for (int y = plot.getY() - 6; y <= plot.getBottom() + 6; ++y)
    {
        bool ink = false;
        for (int x = plot.getX() - 48; x < plot.getX() - 4 && ! ink; ++x)
            ink = image.getPixelAt (x, y).getBrightness() > 0.4f;
        if (! ink)
            continue;
        if (! runs.empty() && runs.back().second == y - 1)
            runs.back().second = y;
        else
            runs.emplace_back (y, y);
    }
    EXPECT_GE (runs.size(), 5u);
    for (const auto& [top, bottom] : runs)
        EXPECT_LE (bottom - top + 1, 11) << "labels run into each other at rows " << top << "-" << bottom;
    ASSERT_FALSE (runs.empty());
    EXPECT_GE (runs.back().second, plot.getBottom() - 4); // the 0 Hz label at the bottom is kept
}

TEST (AnalysisCanvasPaint, FrequencyCurvePeaksAtTheToneAndShowsNoCursor)
{
    RenderedView r (decodedDocument (writeSine ("tone", 1000.0, 48000, 48000.0)), 3);
    ASSERT_NE (r.view.frequencyTile, nullptr);
    const auto plot = r.view.canvas.plotArea();
    const int x = juce::roundToInt (plot.getX() + lab::mobile_analysis::frequencyToAxis (1000.0, 0.0, 30000.0, false)
                                                      * plot.getWidth());
    auto image = r.paint();
    // The filled curve reaches high above the 1 kHz column and stays low at 10 kHz.
    const auto curveTop = [&] (int column)
    {
        for (int y = plot.getY() + 1; y < plot.getBottom(); ++y)
            if (image.getPixelAt (column, y).getBlue() > 120)
                return y;
        return plot.getBottom();
    };
    const int tenK = juce::roundToInt (plot.getX() + lab::mobile_analysis::frequencyToAxis (10000.0, 0.0, 30000.0, false)
                                                         * plot.getWidth());
    EXPECT_LT (curveTop (x), plot.getY() + plot.getHeight() / 4);
    EXPECT_GT (curveTop (tenK + 2), plot.getY() + plot.getHeight() / 2);

    r.view.setPlayCursor (24000.0);
    const auto withCursor = r.paint();
    for (int column = plot.getX(); column < plot.getRight(); ++column)
        ASSERT_EQ (withCursor.getPixelAt (column, plot.getCentreY()), image.getPixelAt (column, plot.getCentreY())) << column;
}

TEST (AnalysisCanvasPaint, MonoRecordingHasNoStereoDensity)
{
    RenderedView r (decodedDocument (writeSine ("mono", 1000.0, 4800, 48000.0, 1)), 1, 400, 340);
    const auto plot = r.view.canvas.plotArea();
    EXPECT_EQ (plot.getWidth(), plot.getHeight()); // the centred square
    const auto image = r.paint();
    const auto centreBand = juce::Rectangle<int> (plot.getX() + 1, plot.getCentreY() - 8, plot.getWidth() - 2, 16);
    EXPECT_GT (lightPixels (image, centreBand), 40);
    EXPECT_EQ (lightPixels (image, { plot.getX() + 2, plot.getY() + 2, plot.getWidth() - 4, plot.getHeight() / 3 }), 0);
}

TEST (AnalysisCanvasPaint, MarkersOfMidiAndFindingsOnTheTimeAxis)
{
    auto document = decodedDocument (writeSine ("markers", 1000.0, 4800, 48000.0));
    lab::evidence::FindingMarker finding;
    finding.sample = 1200;
    document->summary.findings.push_back (finding);
    lab::midi::TimelineEvent note;
    note.sample = 2400;
    note.type = "note_on";
    lab::midi::TimelineEvent bend;
    bend.sample = 3600;
    bend.type = "pitch_bend";
    document->summary.midiEvents = { note, bend };

    RenderedView r (document, 2);
    r.view.dropTiles();
    const auto plot = r.view.canvas.plotArea();
    const auto columnOf = [&] (double sample) { return juce::roundToInt (plot.getX() + sample / 4800.0 * plot.getWidth()); };
    auto image = r.paint();
    // A row that no level grid line crosses.
    int low = plot.getBottom() - 5;
    while (! near (image.getPixelAt (columnOf (300), low), plotFill, 0))
        --low;
    EXPECT_TRUE (near (image.getPixelAt (columnOf (1200), low), over (plotFill, juce::Colour (0xffffb428), 0.75f)));
    EXPECT_TRUE (near (image.getPixelAt (columnOf (2400), low), over (plotFill, juce::Colour (0xff48c878), 0.45f)));
    // A continuous type is an 8-px tick at the top only.
    EXPECT_TRUE (near (image.getPixelAt (columnOf (3600), plot.getY() + 4), over (plotFill, juce::Colour (0xffe65078), 0.72f)));
    EXPECT_TRUE (near (image.getPixelAt (columnOf (3600), low), plotFill));

    r.view.midiClicked(); // MIDI lines off, findings stay
    image = r.paint();
    EXPECT_TRUE (near (image.getPixelAt (columnOf (2400), low), plotFill));
    EXPECT_FALSE (near (image.getPixelAt (columnOf (1200), low), plotFill));
}

TEST (RgbRaster, BecomesAnOpaqueImageRowByRow)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        int width, height;
        bool valid;
    };
    const std::vector<uint8_t> twoByOne { 255, 0, 0, 10, 20, 30 };
    for (const auto& c : { Case { twoByOne, 2, 1, true }, Case { twoByOne, 1, 2, true }, Case { twoByOne, 2, 2, false },
                           Case { twoByOne, 0, 1, false }, Case { {}, 1, 1, false } })
    {
        const auto image = lab::rgbRasterToImage (c.bytes, c.width, c.height);
        ASSERT_EQ (image.isValid(), c.valid) << c.width << "x" << c.height;
        if (! c.valid)
            continue;
        EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (255, 0, 0));
        const auto second = c.width == 2 ? image.getPixelAt (1, 0) : image.getPixelAt (0, 1);
        EXPECT_EQ (second, juce::Colour ((uint8_t) 10, (uint8_t) 20, (uint8_t) 30, (uint8_t) 255));
    }
}
// The spectrogram's ceiling is the peak level rounded up to 6 dB: for a recording that peaks
// between -6 and 0 dBFS that rounding gives minus zero, which the subtitle must print as "0".
TEST (AnalysisCanvasPaint, CeilingOfALoudRecordingReadsZeroWithoutASign)
{
    juce::AudioBuffer<float> loud (2, 4800);
    for (int i = 0; i < loud.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            loud.setSample (c, i, (float) (0.9 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0)));
    const auto wav = lab::test::makeTempFolder ("loud").getChildFile (lab::runFiles::output);
    lab::writeFloatWav (wav, loud, loud.getNumSamples(), 48000.0);
    const auto document = decodedDocument (wav);
    ASSERT_EQ (document->summary.topLevel, 0.0);
    EXPECT_EQ (lab::generalNumberText (document->summary.topLevel), "0");

    const struct
    {
        double value;
        const char* text;
    } cases[] = { { -0.0, "0" }, { -0.0000001, "-1e-07" }, { -36.0, "-36" }, { 12.0, "12" }, { 0.5, "0.5" } };
    for (const auto& c : cases)
        EXPECT_EQ (lab::generalNumberText (c.value), c.text) << c.value;
    EXPECT_EQ (lab::fixedNumberText (-0.00004, 4), "0.0000");
    EXPECT_EQ (lab::fixedNumberText (-0.00006, 4), "-0.0001");
}

} // namespace
