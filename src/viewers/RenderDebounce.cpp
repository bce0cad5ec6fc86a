/*
 * Decides, without state of its own, what a plot view does at a change and at a timer tick. The
 * view keeps pending and passes it back in, so each returned step feeds the next call.
 */
#include "viewers/RenderDebounce.h"

#include "viewers/AnalysisRangeRules.h"

namespace lab::plots
{
RenderDebounceStep debouncedRenderRequested (int pending, bool timerRunning, int graph) noexcept
{
    if (graph != spectrogramGraph)
        return { 2, graphRenderDelayMs, RenderDebounceStep::Render::none };
    // Only a change during the wait for the final render (pending 2) falls through: it drops that
    // render and starts again with a preview in 20 ms.
    if (timerRunning && pending != 2)
        return { pending, 0, RenderDebounceStep::Render::none };
    return { 1, spectrogramPreviewDelayMs, RenderDebounceStep::Render::none };
}

RenderDebounceStep renderTimerFired (int pending, int graph) noexcept
{
    // If the graph was switched while a preview was due, the preview is skipped and the final
    // render comes at once.
    if (pending == 1 && graph == spectrogramGraph)
        return { 2, spectrogramFinalDelayMs, RenderDebounceStep::Render::preview };
    return { 0, 0, RenderDebounceStep::Render::final };
}
} // namespace lab::plots
