// The main screen's evidence pane: the shown report's text and recorded signals, the text kept in
// place across a new text, the pane brought forward, and the view emptied. Message thread only.
#include "ui/MobileLab.h"

#include "runcontrol/ReportText.h"
#include "ui/EvidencePaneRules.h"
#include "widgets/TextEditorViewport.h"

void MobileLab::showReport (const juce::var& report, bool reveal)
{
    setEvidenceText (lab::reportText (report), ! reveal);
    fillAuditionSignals (lab::auditionSignals (report), ! reveal);
    if (reveal)
        revealEvidencePane();
}

void MobileLab::setEvidenceText (const juce::String& text, bool keep)
{
    if (! keep)
    {
        evidenceText.setText (text, juce::dontSendNotification);
        return;
    }

    auto* viewport = lab::ui::textEditorViewport (evidenceText);
    const auto viewPosition = viewport != nullptr ? viewport->getViewPosition() : juce::Point<int>();
    const lab::EvidenceSelection before { evidenceText.getCaretPosition(), evidenceText.getHighlightedRegion() };

    evidenceText.setScrollToShowCursor (false);
    evidenceText.setText (text, juce::dontSendNotification);
    const auto kept = lab::keptEvidenceSelection (before, evidenceText.getTotalNumChars());
    evidenceText.setCaretPosition (kept.caret);
    if (! kept.highlight.isEmpty())
        evidenceText.setHighlightedRegion (kept.highlight);
    if (viewport != nullptr)
        viewport->setViewPosition (viewPosition);
    evidenceText.setScrollToShowCursor (true);
}

void MobileLab::fillAuditionSignals (const std::vector<lab::AuditionSignal>& signals, bool keep)
{
    const auto remembered = keep ? auditionSignalBox.getText() : juce::String();
    auditionSignalBox.clear (juce::dontSendNotification);
    auditionFiles.clear();

    juce::StringArray labels;
    for (const auto& signal : lab::listedAuditionSignals (signals, currentRunFolder))
    {
        auditionFiles.add (signal.file.getFullPathName());
        labels.add (signal.label);
        auditionSignalBox.addItem (signal.label, auditionFiles.size());
    }
    if (! labels.isEmpty())
        auditionSignalBox.setSelectedId (lab::auditionItemToSelect (labels, remembered), juce::dontSendNotification);
    loadAuditionSignal (keep);
    updateControlStates();
}

void MobileLab::revealEvidencePane()
{
    const auto reveal = lab::evidenceReveal (pageIndex, lastLayoutBounds, getLocalBounds());
    if (reveal.relayout)
    {
        pageIndex = reveal.page;
        layoutScreen (reveal.bounds);
    }

    auto& viewport = evidenceContent.isParentOf (&evidenceText) ? evidenceViewport : mainViewport;
    if (auto* content = viewport.getViewedComponent())
    {
        const auto top = content->getLocalPoint (&evidenceText, juce::Point<int>()).y;
        viewport.setViewPosition (0, lab::evidenceRevealScrollY (top));
    }
}

void MobileLab::clearEvidenceView (const juce::String& message)
{
    currentRunFolder = juce::File();
    currentReport = juce::var();
    auditionSignalBox.clear (juce::dontSendNotification);
    auditionFiles.clear();
    // Both viewers stop reading the shown test's files before anything moves them.
    oscillogram.cancelLoading();
    oscillogram.selectRecording ({}, {}, false);
    plotOverlay.reset();
    analysisPlots.cancelLoading();
    analysisPlots.loadRecording ({}, {}, false);
    setEvidenceText (message, false);
    setStatus (message);
    updateControlStates();
}
