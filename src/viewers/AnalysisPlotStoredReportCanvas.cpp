// The stored report's canvas: it shows the SVG report of a recording that cannot be decoded.
#include "viewers/AnalysisPlotView.h"

#include "widgets/LabColourScheme.h"

AnalysisPlotView::LegacyCanvas::LegacyCanvas()
{
    // An opaque component must cover its whole area, which the fillAll at the start of paint does.
    setOpaque (true);
    setMouseClickGrabsKeyboardFocus (false);
    setViewportIgnoreDragFlag (true);
}

void AnalysisPlotView::LegacyCanvas::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (lab::colours::graphCanvasBackground));
    if (document != nullptr && document->legacyDrawable != nullptr)
    {
        // Scaling comes before the shift, so the offsets are canvas pixels and are not scaled
        // themselves: with scale 0.5 and offsetX 10, report x 200 is drawn at 110.
        document->legacyDrawable->draw (g, 1.0f, juce::AffineTransform::scale (scale).translated (offsetX, offsetY));
        return;
    }
    auto area = getLocalBounds().reduced (16);
    area.setSize (std::max (area.getWidth(), 0), std::max (area.getHeight(), 0));
    g.setColour (juce::Colour (lab::colours::secondaryText));
    g.setFont (14.0f);
    g.drawText ("Run a test to view the spectrogram, stereo field and mid/side graphs.", area,
                juce::Justification::centred, true);
}
