// The expanded analysis graphs: opening them over the screen on the inline view's document and
// state, and closing them with their view state carried back inline. Message thread only.
#include "ui/MobileLab.h"

void MobileLab::openAnalysisOverlay()
{
    auto& inlineView = evidence.analysisPlots.view;
    const auto document = inlineView.document;
    if (document == nullptr || (document->legacyDrawable == nullptr && ! document->summary.valid))
        return;

    const auto state = inlineView.captureViewState();
    // "Done" is not handled inside its own click: the closing runs later, and only while the
    // screen exists.
    juce::Component::SafePointer<MobileLab> self (this);
    auto onClose = [self]
    {
        juce::MessageManager::callAsync ([self]
        {
            if (self != nullptr)
                self->closeAnalysisOverlay();
        });
    };
    auto previous = std::move (evidence.plotOverlay);
    evidence.plotOverlay = std::make_unique<AnalysisPlotOverlay> (*this, document, state.graph, std::move (onClose),
                                                                  &state);
    previous.reset();

    if (audition.isPlaying())
        updateAuditionCursor();
}

void MobileLab::closeAnalysisOverlay()
{
    if (evidence.plotOverlay == nullptr)
        return;
    evidence.analysisPlots.view.restoreViewState (evidence.plotOverlay->view.captureViewState());
    evidence.plotOverlay.reset();
}
