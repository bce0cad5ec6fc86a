// The expanded analysis graphs: their layout, and an overlay over a parent component taking the
// inline view's state and following the parent's size.
#include "plots/CanvasTestSupport.h"

#include "model/RunFolderFiles.h"
#include "viewers/AnalysisPlotOverlay.h"

#include <gtest/gtest.h>

namespace
{
using namespace lab::test::plots;

TEST (AnalysisPlotOverlay, LaysOutTitleDoneAndTheCard)
{
    using R = juce::Rectangle<int>;
    // The margins are 12 px at the sides and 8 px above and below. Done ends at 440 - 12 = 428,
    // the title stops 8 px before it, the card starts 10 px below the row, and the view lies 12 px
    // inside the card.
    auto layout = AnalysisPlotOverlay::layoutFor ({ 0, 0, 440, 860 });
    EXPECT_EQ (layout.doneButton, R (336, 8, 92, 44));
    EXPECT_EQ (layout.title, R (12, 8, 316, 44));
    EXPECT_EQ (layout.plotCard, R (12, 62, 416, 790));
    EXPECT_EQ (layout.view, R (24, 74, 392, 766));

    // Too small for the 92 px button: it shrinks to the 76 px between the margins, and the title
    // gets no width.
    layout = AnalysisPlotOverlay::layoutFor ({ 0, 0, 100, 40 });
    EXPECT_EQ (layout.doneButton, R (12, 8, 76, 24));
    EXPECT_EQ (layout.title.getWidth(), 0);
    EXPECT_EQ (layout.plotCard, R (12, 32, 76, 0));
    EXPECT_EQ (layout.view.getWidth(), 52);
    EXPECT_EQ (layout.view.getHeight(), 0);

    // The origin still counts when nothing fits: 5 + 12 + 12 = 29 and 7 + 8 + 12 = 27.
    layout = AnalysisPlotOverlay::layoutFor ({ 5, 7, 10, 10 });
    EXPECT_EQ (layout.view, R (29, 27, 0, 0));
}

TEST (AnalysisPlotOverlay, CoversItsParentAndShowsTheGivenGraphOrState)
{
    juce::Component parent;
    parent.setSize (440, 860);
    const auto document = decodedDocument (writeSine ("tone", 1000.0, 4800, 48000.0));
    int closes = 0;

    struct Case
    {
        int initialGraph, selectedId;
    };
    // Box ids are the graph index plus one, with the index held within 0 to 3: 7 selects id 4, -1
    // selects id 1.
    for (const auto& c : { Case { 7, 4 }, Case { -1, 1 }, Case { 2, 3 } })
    {
        AnalysisPlotOverlay overlay (parent, document, c.initialGraph, [&] { ++closes; }, nullptr);
        EXPECT_EQ (overlay.view.graphBox.getSelectedId(), c.selectedId) << c.initialGraph;
        EXPECT_FALSE (overlay.view.expandButton.isVisible());
        overlay.view.stopRendering();
    }
    EXPECT_EQ (parent.getNumChildComponents(), 0);

    AnalysisPlotView::ViewState state;
    state.graph = 2;
    state.zoomId = 0;
    state.ranges = lab::plots::resetRanges (nullptr);
    state.ranges.midSideStart = 1000;
    state.ranges.midSideLength = 2000;
    {
        // The state's graph wins over the initial graph 0, which gives id 3. Its mid/side range
        // covers 2000 of the 4800 samples, so the view counts as zoomed.
        AnalysisPlotOverlay overlay (parent, document, 0, [&] { ++closes; }, &state);
        EXPECT_EQ (overlay.getParentComponent(), &parent);
        EXPECT_EQ (overlay.getBounds(), parent.getLocalBounds());
        EXPECT_EQ (overlay.view.getBounds(), juce::Rectangle<int> (24, 74, 392, 766));
        EXPECT_EQ (overlay.view.graphBox.getSelectedId(), 3);
        EXPECT_EQ (overlay.view.ranges.midSideStart, 1000);
        EXPECT_EQ (overlay.view.ranges.midSideLength, 2000);
        EXPECT_TRUE (overlay.view.isZoomed());

        parent.setSize (800, 500);
        EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 800, 500));

        // Keys do not close it; "Done" only runs the handler.
        EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_EQ (closes, 0);
        overlay.doneButton.triggerClick();
        // The click arrives as a message. The handler here only counts, so the overlay must still
        // be on its parent afterwards; removing it is left to the owner.
        lab::test::pumpMessagesUntil ([&] { return closes > 0; }, 2000);
        EXPECT_EQ (closes, 1);
        EXPECT_EQ (overlay.getParentComponent(), &parent);
    }
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}
TEST (AnalysisPlotOverlay, StoredReportOpensAtTheInlineZoomStepAndScrollPosition)
{
    const auto folder = lab::test::makeTempFolder ("stored-report");
    writeReport (folder.getChildFile (lab::runFiles::analysisSvg));
    // No recording is set, only the parsed picture, so zooming and scrolling act on the viewport
    // and not on sample ranges.
    auto document = std::make_shared<AnalysisPlotDocument>();
    document->legacyCaption = "output.wav / original recording scale";
    document->legacyDrawable = juce::Drawable::createFromSVG (*juce::parseXML (folder.getChildFile (lab::runFiles::analysisSvg)));
    ASSERT_NE (document->legacyDrawable, nullptr);

    AnalysisPlotView inlineView (true);
    inlineView.setSize (400, 480);
    inlineView.setDocument (document);
    inlineView.zoomStep (1.8);
    // Scrolled after the zoom step, as the step moves the view itself.
    inlineView.viewport.setViewPosition (120, 900);
    const auto state = inlineView.captureViewState();
    EXPECT_EQ (state.zoomId, 2);

    juce::Component parent;
    parent.setSize (440, 860);
    AnalysisPlotOverlay overlay (parent, document, state.graph, {}, &state);
    EXPECT_EQ (overlay.view.zoomBox.getSelectedId(), 2);
    // Compared with the captured position and not with (120, 900), which the inline viewport may
    // have limited.
    EXPECT_EQ (overlay.view.viewport.getViewPosition(), state.scrollPosition);
    EXPECT_TRUE (overlay.view.viewport.isVisible());
}
} // namespace
