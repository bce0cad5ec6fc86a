/*
 * Inspects the analysis plots' component tree without changing it. One check reads the flags that
 * keep a surrounding viewport from taking over drags, and the other collects the buttons'
 * visibility and bounds for the shared layout rule to judge.
 */
#include "smoke/PlotInspection.h"

#include "smoke/LayoutSafety.h"
#include "viewers/AnalysisPlots.h"

namespace lab::smoke
{
bool hasPlotGestureProtection (const AnalysisPlots& plots)
{
    const auto& view = plots.view;
    // The flag is tested on the plots, the view and both canvases, since a drag may begin on any
    // of them.
    return plots.getViewportIgnoreDragFlag() && view.getParentComponent() == &plots && view.isVisible()
           && view.getViewportIgnoreDragFlag() && view.canvas.getViewportIgnoreDragFlag()
           && view.legacyCanvas.getViewportIgnoreDragFlag();
}

bool checkAnalysisButtonsLayout (const AnalysisPlotView& view)
{
    const auto placed = [] (const juce::Component& control)
    {
        // Bounds are relative to the control's parent, so they compare with the view's local
        // bounds only for its direct children.
        return RowControl { control.isVisible(), control.getBounds() };
    };
    const std::vector<RowControl> row { placed (view.graphBox),      placed (view.zoomBox),
                                        placed (view.zoomOutButton), placed (view.zoomInButton),
                                        placed (view.fitButton),     placed (view.peakButton),
                                        placed (view.axisModeButton), placed (view.optionModeButton),
                                        placed (view.midiButton) };
    return analysisButtonsUsable (view.getLocalBounds(), row, view.isInline, placed (view.expandButton));
}
} // namespace lab::smoke
