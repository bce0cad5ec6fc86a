// The SVG report of a recording that cannot be decoded: its panel zoom as arithmetic, and a
// version-13 report drawn by a real view.
#include "plots/CanvasTestSupport.h"

#include "model/RunFolderFiles.h"
#include "viewers/StoredReportZoom.h"

#include <gtest/gtest.h>

namespace
{
using namespace lab::test::plots;
namespace plots = lab::plots;

// The arithmetic is checked without a view, canvas or message loop, so a failure here points at
// the zoom function and not at the drawing. The expected numbers place the stereo panel at 34, 578
// in the report with a size of 580 by 418.
TEST (StoredReportZoom, FitsOrMagnifiesTheChosenPanel)
{
    // Fit on the stereo panel: the panel just fits and is centred; the view starts at it.
    auto zoom = plots::storedReportZoomFor (600, 400, 2, 1);
    // The width would allow 600 / 580 = 1.034 and the height only 400 / 418 = 0.957, so the height
    // decides. The canvas is then 1280 x 0.957 = 1224.9 by 2200 x 0.957 = 2105.3, each rounded up.
    ASSERT_TRUE (zoom.has_value());
    EXPECT_NEAR (zoom->scale, 400.0 / 418.0, 1e-6);
    EXPECT_EQ (zoom->canvasSize, juce::Point<int> (1225, 2106));
    EXPECT_NEAR (zoom->offsetX, (1225 - 580 * zoom->scale) / 2 - 34 * zoom->scale, 1e-3);
    EXPECT_NEAR (zoom->offsetY, (2106 - 418 * zoom->scale) / 2 - 578 * zoom->scale, 1e-3);
    // The view starts at the panel's scaled corner plus the offset, here about 335 across and 853
    // down. Both terms are summed before rounding, since rounding them apart could miss by a
    // pixel.
    EXPECT_EQ (zoom->viewPosition, juce::Point<int> ((int) std::lround (34 * zoom->scale + zoom->offsetX),
                                                     (int) std::lround (578 * zoom->scale + zoom->offsetY)));

    struct Case
    {
        int width, height, graphId, zoomId;
        double scale;
    };
    // The scale has a lower limit in small views: graph 1 at zoom id 2 expects 1.0 in a 200 by 100
    // view, but 1.35 times a fit of 2.0, so 2.7, at 2424 by 1120.
    for (const auto& c : { Case { 200, 100, 1, 2, 1.0 }, Case { 200, 100, 1, 3, 2.0 }, Case { 200, 100, 4, 6, 2.0 },
                           Case { 200, 100, 0, 0, 2.0 }, Case { 2424, 1120, 1, 2, 1.35 * 2.0 },
                           Case { 1212, 460, 7, 1, 1.0 } })
    {
        zoom = plots::storedReportZoomFor (c.width, c.height, c.graphId, c.zoomId);
        ASSERT_TRUE (zoom.has_value());
        EXPECT_NEAR (zoom->scale, c.scale, 1e-6) << c.graphId << " " << c.zoomId;
        if (c.zoomId != 1)
        {
            // Away from the fit the canvas is the whole 1280 by 2200 report at the chosen scale,
            // so 2.0 gives 2560 by 4400.
            EXPECT_EQ (zoom->canvasSize, juce::Point<int> ((int) std::ceil (1280 * c.scale), (int) std::ceil (2200 * c.scale)));
        }
    }
    // A combo box without a selection reports id 0, which must still lead to a panel.
    EXPECT_EQ (plots::storedReportPanelFor (0), plots::storedReportPanelFor (1));
    // A view without width has no scale, so the result is empty and a caller has to test it before
    // use.
    EXPECT_FALSE (plots::storedReportZoomFor (0, 400, 2, 1).has_value());
}

TEST (StoredReportCanvas, ShowsTheReportPanelAndZoomsByStep)
{
    const auto folder = lab::test::makeTempFolder ("stored-report");
    writeReport (folder.getChildFile (lab::runFiles::analysisSvg));
    auto xml = juce::parseXML (folder.getChildFile (lab::runFiles::analysisSvg));
    ASSERT_NE (xml, nullptr);
    // The checks below rely on the layout of this report version, so a changed fixture should stop
    // being taken for it here.
    EXPECT_EQ (xml->getStringAttribute ("data-zolv-analysis-version"), "13");

    // Only the caption and the drawable are filled in, which is what leads the view to its
    // viewport and stored-report canvas.
    auto document = std::make_shared<AnalysisPlotDocument>();
    document->legacyCaption = "output.wav / original recording scale";
    document->legacyDrawable = juce::Drawable::createFromSVG (*xml);
    ASSERT_NE (document->legacyDrawable, nullptr);

    AnalysisPlotView view (true);
    view.setSize (640, 480);
    view.setDocument (document);
    ASSERT_TRUE (view.viewport.isVisible());
    auto& canvas = view.legacyCanvas;
    // The fit depends on the viewport's own size, not on the 640 by 480 of the view around it, so
    // it is read after the document is set.
    const auto w = view.viewport.getWidth(), h = view.viewport.getHeight();
    const auto fit = plots::storedReportZoomFor (w, h, 1, 1);
    ASSERT_TRUE (fit.has_value());
    EXPECT_FLOAT_EQ (canvas.scale, fit->scale);
    EXPECT_EQ (canvas.getWidth(), fit->canvasSize.x);
    EXPECT_EQ (canvas.getHeight(), fit->canvasSize.y);
    EXPECT_EQ (view.readoutLabel.getText(), "output.wav / original recording scale");

    // The report is drawn over the background at the visible spectrogram panel.
    juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
    {
        // The graphics context ends with this block, so its drawing is complete before pixels are
        // read.
        juce::Graphics g (image);
        canvas.paint (g);
    }
    const auto visible = view.viewport.getViewArea();
    int drawn = 0;
    for (int y = visible.getY(); y < visible.getBottom(); y += 4)
        for (int x = visible.getX(); x < visible.getRight(); x += 4)
            drawn += image.getPixelAt (x, y) != juce::Colour (0xff0b101b) ? 1 : 0;
    // Sampling each fourth pixel both ways looks at a sixteenth of the area, so a 64th of the area
    // means about a quarter of the samples must differ from the background.
    EXPECT_GT (drawn, visible.getWidth() * visible.getHeight() / 64);

    // Zoom steps walk ids 1..3; the stereo panel at id 3 comes into view with scroll bars.
    view.graphBox.setSelectedId (2, juce::dontSendNotification);
    // The selection was made without a notification, so the handler is called directly and runs
    // once, before the steps.
    view.graphChanged();
    view.zoomStep (1.8);
    view.zoomStep (1.8);
    view.zoomStep (1.8);
    // From id 1 the three steps lead to 2, to 3 and then stay at 3, the last id a stored report
    // has.
    EXPECT_EQ (view.zoomBox.getSelectedId(), 3);
    const auto deep = plots::storedReportZoomFor (w, h, 2, 3);
    EXPECT_FLOAT_EQ (canvas.scale, deep->scale);
    EXPECT_GE (canvas.scale, 2.0f);
    EXPECT_EQ (view.viewport.getViewPosition(), deep->viewPosition);
    EXPECT_TRUE (view.isZoomed());
    // A factor below one goes back a single id; the factor gives the direction and not the new
    // scale.
    view.zoomStep (1.0 / 1.8);
    EXPECT_EQ (view.zoomBox.getSelectedId(), 2);
}

// The document has a caption but no drawable, so the canvas has only its hint to paint.
TEST (StoredReportCanvas, WithoutAReportShowsTheHint)
{
    auto document = std::make_shared<AnalysisPlotDocument>();
    document->legacyCaption = "output.wav / original recording scale";
    AnalysisPlotView view (true);
    view.setSize (640, 480);
    view.setDocument (document);
    EXPECT_EQ (view.readoutLabel.getText(), "output.wav / original recording scale");
    auto& canvas = view.legacyCanvas;
    juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
    {
        juce::Graphics g (image);
        canvas.paint (g);
    }
    int light = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            light += image.getPixelAt (x, y).getBrightness() > 0.4f ? 1 : 0;
    // The dark background of the test above has a brightness of 27 / 255, about 0.11, so the 0.4
    // limit counts light text only, and more than 50 such pixels rule out a few stray ones.
    EXPECT_GT (light, 50);
}
} // namespace
