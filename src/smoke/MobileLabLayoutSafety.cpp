/*
 * Copies the geometry and visibility of an already laid-out screen into a plain LayoutFacts value
 * and lets layoutSafetyFailure judge it against the safe rectangle. The screen is only read, so
 * the layout pass has to come before the call. A non-empty answer becomes an exception.
 */
#include "smoke/MobileLabSelfChecks.h"

#include "smoke/LayoutSafety.h"
#include "smoke/PlotInspection.h"
#include "ui/MobileLab.h"

#include <stdexcept>

namespace
{
lab::smoke::LayoutFacts::Pane paneFacts (const juce::Viewport& viewport, const juce::Component& content)
{
    // Filled by position, so the order must follow the fields of Pane. The last two values let a
    // rule compare the content's width with the width the viewport can show.
    return { viewport.isVisible(), viewport.getBounds(), viewport.getMaximumVisibleWidth(), content.getWidth() };
}
} // namespace

void lab::smoke::checkLayoutSafety (const MobileLab& screen, juce::Rectangle<int> safe, const juce::String& layoutName)
{
    lab::smoke::LayoutFacts facts;
    // getBounds() is relative to a component's direct parent, so bounds of controls with different
    // parents do not share one coordinate space.
    facts.title = screen.controls.titleLabel.getBounds();
    facts.status = screen.controls.statusLabel.getBounds();
    facts.run = screen.controls.runButton.getBounds();
    facts.stop = screen.controls.stopButton.getBounds();
    // The size of facts.tabs sets the count; the screen needs at least that many tab buttons.
    for (size_t i = 0; i < facts.tabs.size(); ++i)
        facts.tabs[i] = screen.pages.tabButtons[i].getBounds();

    facts.main = paneFacts (screen.pages.mainViewport, screen.pages.mainContent);
    facts.evidence = paneFacts (screen.pages.evidenceViewport, screen.pages.evidenceContent);

    facts.evidenceSectionsVisible = screen.pages.evidenceSections.isVisible();
    facts.plotsProtected = lab::smoke::hasPlotGestureProtection (screen.evidence.analysisPlots);
    facts.plotButtonsUsable = lab::smoke::checkAnalysisButtonsLayout (screen.evidence.analysisPlots.view);
    facts.auditionSignalBox = screen.controls.auditionSignalBox.getBounds();
    facts.oscillogram = screen.evidence.oscillogram.getBounds();
    facts.playButton = screen.controls.auditionButton.getBounds();
    facts.revealButton = screen.controls.revealButton.getBounds();
    facts.exportButton = screen.controls.exportButton.getBounds();
    facts.plots = screen.evidence.analysisPlots.getBounds();

    facts.footerVisible = screen.pages.footerPanel.isVisible();
    facts.aboutVisible = screen.controls.aboutButton.isVisible();
    facts.footer = screen.pages.footerPanel.getBounds();
    facts.about = screen.controls.aboutButton.getBounds();
    // The footer's current parent decides which pane is examined: evidenceContent selects the
    // evidence viewport, and any other parent, or none, selects the main one.
    const bool inEvidence = screen.pages.footerPanel.getParentComponent() == &screen.pages.evidenceContent;
    const auto& holder = inEvidence ? screen.pages.evidenceViewport : screen.pages.mainViewport;
    const auto* holderContent = holder.getViewedComponent();
    // isParentOf looks through every nesting level, so the footer may sit deeper than a direct
    // child. A viewport without content gives false here and a height of 0 below.
    facts.footerInHolderContent = holderContent != nullptr && holderContent->isParentOf (&screen.pages.footerPanel);
    facts.holderContentHeight = holderContent != nullptr ? holderContent->getHeight() : 0;
    facts.holderMaximumVisibleWidth = holder.getMaximumVisibleWidth();

    const auto failure = lab::smoke::layoutSafetyFailure (facts, safe);
    // The two texts are joined without a separator, so the failure text has to bring its own.
    if (failure.isNotEmpty())
        throw std::runtime_error ((layoutName + failure).toStdString());
}
