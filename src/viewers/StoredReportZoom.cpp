/*
 * Works out the scale, canvas size, centring offsets and scroll position that bring one report
 * panel into view. The panel rectangle sets the fitting scale, the zoom id adjusts it, and all
 * later sizes are derived from that scale.
 */
#include "viewers/StoredReportZoom.h"

#include <algorithm>
#include <cmath>

namespace lab::plots
{
juce::Rectangle<float> storedReportPanelFor (int graphId)
{
    switch (graphId)
    {
        case 2: return { 34.0f, 578.0f, 580.0f, 418.0f };
        case 3: return { 636.0f, 578.0f, 610.0f, 418.0f };
        default: break;
    }
    if (graphId >= 4)
        return { 34.0f, 1600.0f, 1212.0f, 460.0f };
    return { 34.0f, 1018.0f, 1212.0f, 560.0f };
}

std::optional<StoredReportZoom> storedReportZoomFor (int viewportWidth, int viewportHeight, int graphId, int zoomId)
{
    if (viewportWidth <= 0 || viewportHeight <= 0)
        return std::nullopt;

    const auto panel = storedReportPanelFor (graphId);
    const double w = viewportWidth, h = viewportHeight;
    // The tighter side decides: a 606 x 560 viewport on the 1212 x 560 panel gives min (1.0, 0.5)
    // = 0.5. Zoom id 2 then gives max (0.675, 1.0) = 1.0, and ids other than 1 and 2 give max
    // (1.05, 2.0) = 2.0.
    double s = std::min (h / panel.getHeight(), w / panel.getWidth());
    if (zoomId == 2)
        s = std::max (1.35 * s, 1.0);
    else if (zoomId != 1)
        s = std::max (2.1 * s, 2.0);

    // Rounding up keeps a fractional last row or column on the canvas.
    const int contentWidth = std::max (1, (int) std::ceil (storedReportWidth * s));
    const int contentHeight = std::max (1, (int) std::ceil (storedReportHeight * s));

    StoredReportZoom zoom;
    zoom.scale = (float) s;
    if (zoomId == 1)
    {
        zoom.canvasSize = { std::max (viewportWidth, contentWidth), std::max (viewportHeight, contentHeight) };
        // Centres the panel when there is room to shift the report right. For a 2424 x 560
        // viewport at scale 1, (2424 - 1212) / 2 - 34 = 572, so the panel starts at 606 with 606
        // free on each side. A negative result becomes 0, as the report never moves left of the
        // canvas.
        zoom.offsetX = (float) std::max (0.0, (zoom.canvasSize.x - panel.getWidth() * s) / 2.0 - panel.getX() * s);
        zoom.offsetY = (float) std::max (0.0, (zoom.canvasSize.y - panel.getHeight() * s) / 2.0 - panel.getY() * s);
    }
    else
    {
        zoom.canvasSize = { contentWidth, contentHeight };
    }
    zoom.viewPosition = { (int) std::lround (panel.getX() * s + zoom.offsetX),
                          (int) std::lround (panel.getY() * s + zoom.offsetY) };
    return zoom;
}
} // namespace lab::plots
