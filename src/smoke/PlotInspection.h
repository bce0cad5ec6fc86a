#pragma once

class AnalysisPlots;
class AnalysisPlotView;

namespace lab::smoke
{
// The inline graphs keep their own drags from the scrolled page: the plots, their view (a visible
// child of the plots) and both canvases carry the viewport-ignore-drag flag.
bool hasPlotGestureProtection (const AnalysisPlots& plots);

// The view's control row is laid out without clipping or overlap (see analysisButtonsUsable).
bool checkAnalysisButtonsLayout (const AnalysisPlotView& view);
} // namespace lab::smoke
