// When the plot view renders its tiles: the debounce rule driven on a simulated clock (the
// spectrogram's preview 20 ms after a change and its final render 140 ms after the preview, any
// other graph 28 ms after its last change), and the timer a real view starts for a change.
#include "plots/PlotTestSupport.h"
#include "viewers/AnalysisPlots.h"
#include "viewers/RenderDebounce.h"

#include "model/RunFolderFiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace plots = lab::plots;

// The renders of one graph for changes at the given milliseconds, as "preview@t" or "final@t",
// with the view's timer run on a clock of whole milliseconds (a due timer fires before a change
// of the same millisecond).
juce::StringArray rendersFor (int graph, const std::vector<int>& changes)
{
    int pending = 0, timerDue = -1;
    juce::StringArray renders;
    size_t next = 0;
    for (int now = 0; now <= 2000; ++now)
    {
        const auto apply = [&] (const plots::RenderDebounceStep& step)
        {
            pending = step.pending;
            if (step.render != plots::RenderDebounceStep::Render::none)
                renders.add ((step.render == plots::RenderDebounceStep::Render::preview ? "preview@" : "final@")
                             + juce::String (now));
            if (step.timerMs > 0)
                timerDue = now + step.timerMs;
        };
        if (timerDue == now)
        {
            timerDue = -1;
            apply (plots::renderTimerFired (pending, graph));
        }
        for (; next < changes.size() && changes[next] == now; ++next)
            apply (plots::debouncedRenderRequested (pending, timerDue >= 0, graph));
    }
    EXPECT_EQ (pending, 0);
    return renders;
}
} // namespace

TEST (RenderDebounce, previewThenFinalForTheSpectrogramAndOneRenderForTheOtherGraphs)
{
    struct Case
    {
        const char* name;
        int graph;
        std::vector<int> changes;
        juce::StringArray renders;
    };
    const Case cases[] = {
        { "one spectrogram change", 0, { 0 }, { "preview@20", "final@160" } },
        { "changes while the preview is due", 0, { 0, 5, 19 }, { "preview@20", "final@160" } },
        { "a change while the final render is due", 0, { 0, 100 }, { "preview@20", "preview@120", "final@260" } },
        { "two separate changes", 0, { 0, 300 }, { "preview@20", "final@160", "preview@320", "final@460" } },
        { "stereo field", 1, { 0 }, { "final@28" } },
        { "mid/side, changes in a row", 2, { 0, 10, 30 }, { "final@58" } },
        { "frequencies", 3, { 50 }, { "final@78" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (rendersFor (c.graph, c.changes), c.renders) << c.name;
}

TEST (RenderDebounce, aViewStartsItsTimerForAChange)
{
    using namespace lab::test::plots;
    AnalysisPlots loaded;
    loaded.setSize (640, 480);
    int documents = 0;
    loaded.onDocumentLoaded = [&] { ++documents; };
    const auto folder = makeRunFolder ("debounce", 48000);
    loaded.loadRecording (folder.getChildFile (lab::runFiles::output), folder.getChildFile (lab::runFiles::midiTimeline), false);
    auto& view = loaded.view;
    const auto settled = [&]
    {
        return lab::test::pumpMessagesUntil ([&] { return ! view.computing && view.renderPending == 0; }, 120000);
    };
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return documents > 0 && ! loaded.busy; }, 120000));
    ASSERT_TRUE (settled());

    struct Case
    {
        int graphId, pending, intervalMs;
    };
    for (const auto& c : { Case { 1, 1, plots::spectrogramPreviewDelayMs }, Case { 4, 2, plots::graphRenderDelayMs } })
    {
        SCOPED_TRACE (c.graphId);
        view.graphBox.setSelectedId (c.graphId, juce::sendNotificationSync);
        ASSERT_TRUE (settled());
        view.zoomAt (2.0, 0.5, 0.5, false, false);
        EXPECT_EQ (view.renderPending, c.pending);
        EXPECT_EQ (view.renderTimerIntervalMs(), c.intervalMs);
        ASSERT_TRUE (settled());
    }
}
