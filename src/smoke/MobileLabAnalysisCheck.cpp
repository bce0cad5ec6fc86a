// The analysis-graph self-check of the main screen: one pass for each audition signal of the
// shown test, run each time a recording has finished loading into the inline plots. Message
// thread only.
#include "smoke/MobileLabSelfChecks.h"

#include "model/Json.h"
#include "smoke/AnalysisGraphsCheck.h"
#include "smoke/PlayCursorCheck.h"
#include "smoke/PlotInspection.h"
#include "smoke/SelfCheckSession.h"
#include "smoke/SmokeReporting.h"
#include "smoke/SmokeRunControl.h"
#include "ui/MobileLab.h"

namespace lab::smoke
{
void smokeAnalysisGraphs (MobileLab& screen)
{
    auto& session = sessionOf (screen);
    const auto signal = session.smokeSignalIndex;
    if (signal == 0)
        smokeAnalysisAlignment();
    analysis::checkShownRecording (screen, signal);
    const auto folder = checkFolder (analysis::folderName, "Cannot create analysis previews");

    if (signal == 0)
    {
        analysis::layOutPhonePortrait (screen);
        lab::require (hasPlotGestureProtection (screen.evidence.analysisPlots)
                          && checkAnalysisButtonsLayout (screen.evidence.analysisPlots.view),
                      "Inline analysis zoom controls hidden or clipped");
        analysis::showInlineSpectrogram (screen);
        checkPlayCursorRendering (screen.evidence.analysisPlots, 1000.0,
                                  "Spectrogram play cursor did not render or clear cleanly");
        analysis::checkInlineZoom (screen, folder);
    }

    analysis::openExpandedGraphs (screen, signal);
    for (const auto& layout : analysis::phoneLayouts)
    {
        analysis::rotateExpandedGraphs (screen, layout);
        lab::require (checkAnalysisButtonsLayout (screen.evidence.plotOverlay->view),
                      juce::String (layout.name) + ": analysis overlay zoom controls clipped");
        analysis::checkEveryGraph (screen, signal, layout, folder);
    }
    analysis::closeExpandedGraphs (screen);
    analysis::resetInlineView (screen);

    session.smokeSignalIndex = signal + 1;
    if (session.smokeSignalIndex < screen.evidence.auditionFiles.size())
    {
        // Through the first entry, so the next recording loads even when it is already selected.
        screen.controls.auditionSignalBox.setSelectedId (1, juce::dontSendNotification);
        screen.loadAuditionSignal (false);
        screen.controls.auditionSignalBox.setSelectedId (session.smokeSignalIndex + 1, juce::dontSendNotification);
        screen.loadAuditionSignal (false);
        return;
    }
    reportSuccess (analysis::successLine (session.smokeSignalIndex));
}
} // namespace lab::smoke
