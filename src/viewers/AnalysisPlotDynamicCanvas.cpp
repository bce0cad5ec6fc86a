// The analysis graph canvas: its plot rectangle and the background it paints while no graph is
// drawn into it.
#include "viewers/AnalysisPlotLayout.h"
#include "viewers/AnalysisPlotView.h"

AnalysisPlotView::DynamicCanvas::DynamicCanvas (AnalysisPlotView& owner) : view (owner)
{
    setOpaque (true);
    setMouseClickGrabsKeyboardFocus (false);
    setViewportIgnoreDragFlag (true);
}

juce::Rectangle<int> AnalysisPlotView::DynamicCanvas::plotArea() const
{
    return lab::plots::plotAreaFor (getWidth(), getHeight(), view.activeGraph());
}

void AnalysisPlotView::DynamicCanvas::clearGestures()
{
}

void AnalysisPlotView::DynamicCanvas::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0b101b));
    g.setColour (juce::Colour (0xff484e66).withAlpha (0.6f));
    g.drawRect (getLocalBounds(), 1);
    if (! view.hasDecodableDocument())
    {
        g.setColour (juce::Colour (0xffc2c3cb));
        g.setFont (14.0f);
        g.drawText ("Run a test to view the spectrogram, stereo field and mid/side graphs.", getLocalBounds().reduced (16),
                    juce::Justification::centred, true);
    }
}
