// The analysis-graph self-check of the main screen: one pass for each audition signal of the
// shown test, run each time a recording has finished loading into the inline plots. Message
// thread only.
#include "ui/MobileLab.h"

#include "model/Json.h"
#include "smoke/AnalysisGraphsCheck.h"
#include "smoke/PlayCursorCheck.h"
#include "smoke/PlotInspection.h"
#include "smoke/SmokeReporting.h"
#include "smoke/SmokeRunControl.h"

void MobileLab::smokeAnalysisGraphs()
{
    using namespace lab::smoke;
    const auto signal = smokeSignalIndex;
    if (signal == 0)
        smokeAnalysisAlignment();
    analysis::checkShownRecording (*this, signal);
    const auto folder = checkFolder (analysis::folderName, "Cannot create analysis previews");

    if (signal == 0)
    {
        analysis::layOutPhonePortrait (*this);
        lab::require (hasPlotGestureProtection (analysisPlots) && checkAnalysisButtonsLayout (analysisPlots.view),
                      "Inline analysis zoom controls hidden or clipped");
        analysis::showInlineSpectrogram (*this);
        checkPlayCursorRendering (analysisPlots, 1000.0, "Spectrogram play cursor did not render or clear cleanly");
        analysis::checkInlineZoom (*this, folder);
    }

    analysis::openExpandedGraphs (*this, signal);
    for (const auto& layout : analysis::phoneLayouts)
    {
        analysis::rotateExpandedGraphs (*this, layout);
        lab::require (checkAnalysisButtonsLayout (plotOverlay->view),
                      juce::String (layout.name) + ": analysis overlay zoom controls clipped");
        analysis::checkEveryGraph (*this, signal, layout, folder);
    }
    analysis::closeExpandedGraphs (*this);
    analysis::resetInlineView (*this);

    smokeSignalIndex = signal + 1;
    if (smokeSignalIndex < auditionFiles.size())
    {
        // Through the first entry, so the next recording loads even when it is already selected.
        auditionSignalBox.setSelectedId (1, juce::dontSendNotification);
        loadAuditionSignal (false);
        auditionSignalBox.setSelectedId (smokeSignalIndex + 1, juce::dontSendNotification);
        loadAuditionSignal (false);
        return;
    }
    reportSuccess (analysis::successLine (smokeSignalIndex));
}
