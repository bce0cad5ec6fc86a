// The main screen's evidence pane: the shown report's text and recorded signals, the text kept in
// place across a new text, the pane brought forward, and the view emptied. Message thread only.
#include "ui/MobileLab.h"

#include "runcontrol/ReportText.h"
#include "ui/EvidencePaneRules.h"
#include "widgets/TextEditorViewport.h"

// With reveal the report starts afresh at the front. Without it, the reader's place in the text
// and the chosen signal are kept, which suits a report that is refreshed while being read.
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
        evidence.evidenceText.setText (text, juce::dontSendNotification);
        return;
    }

    // Scroll position, caret and highlight are read before setText, which would lose them.
    auto* viewport = lab::ui::textEditorViewport (evidence.evidenceText);
    const auto viewPosition = viewport != nullptr ? viewport->getViewPosition() : juce::Point<int>();
    const lab::EvidenceSelection before { evidence.evidenceText.getCaretPosition(),
                                          evidence.evidenceText.getHighlightedRegion() };

    // Scrolling to the caret is off while text and caret change, otherwise the editor would jump
    // to the caret; it goes back on once the old view is restored.
    evidence.evidenceText.setScrollToShowCursor (false);
    evidence.evidenceText.setText (text, juce::dontSendNotification);
    const auto kept = lab::keptEvidenceSelection (before, evidence.evidenceText.getTotalNumChars());
    // The caret goes first, because moving it clears a highlight.
    evidence.evidenceText.setCaretPosition (kept.caret);
    if (! kept.highlight.isEmpty())
        evidence.evidenceText.setHighlightedRegion (kept.highlight);
    if (viewport != nullptr)
        viewport->setViewPosition (viewPosition);
    evidence.evidenceText.setScrollToShowCursor (true);
}

// Fills the box and auditionFiles in step: item id n belongs to the file at index n - 1. The first
// file makes the array size 1 and so gets id 1, since 0 means no selection in JUCE.
void MobileLab::fillAuditionSignals (const std::vector<lab::AuditionSignal>& signals, bool keep)
{
    const auto remembered = keep ? controls.auditionSignalBox.getText() : juce::String();
    controls.auditionSignalBox.clear (juce::dontSendNotification);
    evidence.auditionFiles.clear();

    juce::StringArray labels;
    for (const auto& signal : lab::listedAuditionSignals (signals, run.currentRunFolder))
    {
        evidence.auditionFiles.add (signal.file.getFullPathName());
        labels.add (signal.label);
        controls.auditionSignalBox.addItem (signal.label, evidence.auditionFiles.size());
    }
    if (! labels.isEmpty())
        controls.auditionSignalBox.setSelectedId (lab::auditionItemToSelect (labels, remembered),
                                                  juce::dontSendNotification);
    // The selection above sends no notification, so the signal has to be loaded explicitly. With
    // no signals listed this still runs, on an empty list.
    loadAuditionSignal (keep);
    updateControlStates();
}

// Any page change and layout come first, since they can move the evidence sections to the other
// viewport and change their position.
void MobileLab::revealEvidencePane()
{
    const auto reveal = lab::evidenceReveal (pages.pageIndex, pages.lastLayoutBounds, getLocalBounds());
    if (reveal.relayout)
    {
        pages.pageIndex = reveal.page;
        layoutScreen (reveal.bounds);
    }

    // The evidence sections sit in one of two contents, so the actual parent decides which
    // viewport scrolls.
    auto& viewport = pages.evidenceContent.isParentOf (&evidence.evidenceText) ? pages.evidenceViewport
        : pages.mainViewport;
    if (auto* content = viewport.getViewedComponent())
    {
        // Measured inside the viewed content, so the result doesn't depend on how far it is
        // scrolled now.
        const auto top = content->getLocalPoint (&evidence.evidenceText, juce::Point<int>()).y;
        viewport.setViewPosition (0, lab::evidenceRevealScrollY (top));
    }
}

// Folder and report are emptied first, so that updateControlStates at the end works from a screen
// without a shown test.
void MobileLab::clearEvidenceView (const juce::String& message)
{
    run.currentRunFolder = juce::File();
    run.currentReport = juce::var();
    controls.auditionSignalBox.clear (juce::dontSendNotification);
    evidence.auditionFiles.clear();
    // Both viewers stop reading the shown test's files before anything moves them.
    evidence.oscillogram.cancelLoading();
    evidence.oscillogram.selectRecording ({}, {}, false);
    evidence.plotOverlay.reset();
    evidence.analysisPlots.cancelLoading();
    evidence.analysisPlots.loadRecording ({}, {}, false);
    setEvidenceText (message, false);
    setStatus (message);
    updateControlStates();
}
