#include "smoke/MobileLabSelfChecks.h"

#include "smoke/LayoutSafety.h"
#include "smoke/PlotInspection.h"
#include "ui/MobileLab.h"

#include <stdexcept>

namespace
{
lab::smoke::LayoutFacts::Pane paneFacts (const juce::Viewport& viewport, const juce::Component& content)
{
    return { viewport.isVisible(), viewport.getBounds(), viewport.getMaximumVisibleWidth(), content.getWidth() };
}
} // namespace

void lab::smoke::checkLayoutSafety (const MobileLab& screen, juce::Rectangle<int> safe, const juce::String& layoutName)
{
    lab::smoke::LayoutFacts facts;
    facts.title = screen.titleLabel.getBounds();
    facts.status = screen.statusLabel.getBounds();
    facts.run = screen.runButton.getBounds();
    facts.stop = screen.stopButton.getBounds();
    for (size_t i = 0; i < facts.tabs.size(); ++i)
        facts.tabs[i] = screen.tabButtons[i].getBounds();

    facts.main = paneFacts (screen.mainViewport, screen.mainContent);
    facts.evidence = paneFacts (screen.evidenceViewport, screen.evidenceContent);

    facts.evidenceSectionsVisible = screen.evidenceSections.isVisible();
    facts.plotsProtected = lab::smoke::hasPlotGestureProtection (screen.analysisPlots);
    facts.plotButtonsUsable = lab::smoke::checkAnalysisButtonsLayout (screen.analysisPlots.view);
    facts.auditionSignalBox = screen.auditionSignalBox.getBounds();
    facts.oscillogram = screen.oscillogram.getBounds();
    facts.playButton = screen.auditionButton.getBounds();
    facts.revealButton = screen.revealButton.getBounds();
    facts.exportButton = screen.exportButton.getBounds();
    facts.plots = screen.analysisPlots.getBounds();

    facts.footerVisible = screen.footerPanel.isVisible();
    facts.aboutVisible = screen.aboutButton.isVisible();
    facts.footer = screen.footerPanel.getBounds();
    facts.about = screen.aboutButton.getBounds();
    const bool inEvidence = screen.footerPanel.getParentComponent() == &screen.evidenceContent;
    const auto& holder = inEvidence ? screen.evidenceViewport : screen.mainViewport;
    const auto* holderContent = holder.getViewedComponent();
    facts.footerInHolderContent = holderContent != nullptr && holderContent->isParentOf (&screen.footerPanel);
    facts.holderContentHeight = holderContent != nullptr ? holderContent->getHeight() : 0;
    facts.holderMaximumVisibleWidth = holder.getMaximumVisibleWidth();

    const auto failure = lab::smoke::layoutSafetyFailure (facts, safe);
    if (failure.isNotEmpty())
        throw std::runtime_error ((layoutName + failure).toStdString());
}
