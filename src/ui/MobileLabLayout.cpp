/*
 * Places the main screen's controls for the page chosen by tab and the space available. A resize,
 * a tab or a relayout leads to layoutScreen, which sets the fixed frame, decides between split and
 * single view, and then has the setup, saved and evidence cards laid out for the width of their
 * viewport. Those card methods return their height, which gives the position of the next block and
 * the size of the scrolled content. The evidence sections and the footer exist once and are moved
 * between the two scrolled contents, so each branch has to claim and show what it needs. Viewport
 * bounds must be set before the widths are taken, and scroll positions are saved at the start and
 * put back at the end.
 */
#include "ui/MobileLab.h"

#include "model/ControlBoxIds.h"
#include "ui/ScreenLayoutRules.h"
#include "ui/SectionLayout.h"
#include "ui/SectionLayoutRules.h"

#include <algorithm>

namespace
{
// Used in both directions: as the space between rows and as the space between two controls that
// share a row.
constexpr int rowGap = 10;
constexpr int controlHeight = 44;

SectionRowItem rowItem (juce::Component& control, juce::Label* caption = nullptr, int height = controlHeight)
{
    return { &control, caption, height };
}

// Two controls side by side when the card's inner width is at least the stacking width, else one
// above the other with a row gap between them.
void addPair (SectionLayout& layout, SectionRowItem first, SectionRowItem second, int gapAfter, int stackBelow)
{
    // With a stacking width of 400, an inner width of 400 still gives one row and 399 gives two.
    // gapAfter follows the pair as a whole, so in the stacked form it comes after the second
    // control.
    if (layout.getInnerWidth() >= stackBelow)
    {
        layout.addRow ({ first, second }, rowGap, gapAfter);
        return;
    }
    layout.addRow ({ first }, 0, rowGap);
    layout.addRow ({ second }, 0, gapAfter);
}

// Adding a component to a new parent takes it out of the old one. Visibility is set only when the
// parent changes, so callers that may find the child hidden under the same parent must show it
// themselves.
void moveInto (juce::Component& parent, juce::Component& child)
{
    if (child.getParentComponent() != &parent)
        parent.addAndMakeVisible (child);
}
} // namespace

// The scope object lasts until the method returns, so the traced time covers the whole layout.
void MobileLab::resized()
{
    lab::telemetry::TaskScope scope (run.trace, "ui_layout");
    layoutScreen (getLocalBounds());
}

// Page 0 is the split or combined view, 1 the setup cards, 2 the saved tests and 3 the evidence.
// The index is stored before the layout, which reads it.
void MobileLab::selectPage (int page)
{
    pages.pageIndex = page;
    relayout();
}

// Repeats the layout in the area used last, which may differ from the component's own bounds
// because layoutScreen can be given others. Before the first layout that area is empty and the
// local bounds are used.
void MobileLab::relayout()
{
    layoutScreen (pages.lastLayoutBounds.isEmpty() ? getLocalBounds() : pages.lastLayoutBounds);
}

// The first tab is named after what page 0 would show at this size: two panes if they fit, else
// all cards in one column of scrolling.
void MobileLab::updateTabButtons (bool splitPossible)
{
    pages.tabButtons[0].setButtonText (splitPossible ? "Split" : "All");
    for (size_t page = 0; page < pages.tabButtons.size(); ++page)
    {
        const bool active = static_cast<int> (page) == pages.pageIndex;
        pages.tabButtons[page].setColour (juce::TextButton::buttonColourId,
                                          juce::Colour (active ? lab::colours::selectedTabFill
                                                        : lab::colours::tabFill));
        pages.tabButtons[page].setColour (juce::TextButton::textColourOffId,
                                          juce::Colour (active ? lab::colours::selectedTabText
                                                        : lab::colours::tabText));
    }
}

// Buttons and rectangles are matched by index, so tabBarBounds has to supply at least as many
// rectangles as there are tab buttons.
void MobileLab::layoutTabBar (juce::Rectangle<int> area)
{
    const auto tabs = lab::ui::tabBarBounds (area);
    for (size_t page = 0; page < pages.tabButtons.size(); ++page)
        pages.tabButtons[page].setBounds (tabs[page]);
}

// Moves the one footer into the given content and returns the bottom edge below it. Callers use
// that value as the content's height, so the footer has to be placed after the cards above it are
// measured.
int MobileLab::layoutAboutFooter (juce::Component& parent, int width, int top)
{
    const auto footer = lab::ui::footerBounds (width, top);
    moveInto (parent, pages.footerPanel);
    pages.footerPanel.setVisible (true);
    pages.footerPanel.setBounds (footer.panel);
    controls.aboutButton.setBounds (footer.about);
    controls.versionLabel.setBounds (footer.version);
    return footer.contentBottom;
}

// Runs one of three branches: split, evidence alone, or the main viewport with one or all groups
// of cards. The bounds are stored first for a later relayout.
void MobileLab::layoutScreen (juce::Rectangle<int> bounds)
{
    pages.lastLayoutBounds = bounds;
    const auto frame = lab::ui::screenFrame (bounds);
    // A wide screen alone doesn't split: pages 1 to 3 use a single viewport at any width.
    const bool split = frame.splitPossible && pages.pageIndex == 0;
    updateTabButtons (frame.splitPossible);

    controls.titleLabel.setBounds (frame.title);
    controls.subtitleLabel.setVisible (frame.subtitleShown);
    controls.subtitleLabel.setBounds (frame.subtitle);
    layoutTabBar (frame.tabBar);
    controls.statusLabel.setBounds (frame.status);
    controls.stopButton.setBounds (frame.stopButton);
    controls.runButton.setBounds (frame.runButton);

    // Resizing the viewports and contents below can shift the scrolling, so both positions are
    // noted before anything changes.
    const auto mainPosition = pages.mainViewport.getViewPosition();
    const auto evidencePosition = pages.evidenceViewport.getViewPosition();
    // Takes the scroll bar into account, so the cards don't lie under it. It reads the viewport's
    // present width, which is why each branch sets the viewport's bounds before calling it.
    const auto sectionWidth = [] (juce::Viewport& viewport)
    { return lab::ui::viewportSectionWidth (viewport.getWidth(), viewport.getScrollBarThickness()); };
    // Makes the panel visible again, as an earlier page may have hidden it.
    const auto show = [] (juce::Component& panel, int y, int width, int height)
    {
        panel.setVisible (true);
        panel.setBounds (0, y, width, height);
    };
    // The setup cards with the saved cards 12 below them; returns both heights together.
    const auto showSetupAndSaved = [&] (int width)
    {
        const auto setupHeight = layoutSetupSections (width);
        const auto savedHeight = layoutSavedSections (width);
        show (pages.setupSections, 0, width, setupHeight);
        show (pages.savedSections, setupHeight + 12, width, savedHeight);
        // The 12 between the two groups is not in the result, so callers add it. Heights of 900
        // and 300 put the saved cards at 912, ending at 1212, while 1200 is returned; the footer
        // at 1200 + 16 then starts 4 below them.
        return setupHeight + savedHeight;
    };

    if (split)
    {
        pages.mainViewport.setVisible (true);
        pages.evidenceViewport.setVisible (true);
        // On a narrower screen these sections may have been in the main content, so the split view
        // fetches them back into their own pane.
        moveInto (pages.evidenceContent, pages.evidenceSections);
        const auto panes = lab::ui::splitPanes (frame.content);
        pages.mainViewport.setBounds (panes.main);
        pages.evidenceViewport.setBounds (panes.evidence);

        const auto mainWidth = sectionWidth (pages.mainViewport);
        const auto stacked = showSetupAndSaved (mainWidth);
        // The footer is laid out while the arguments are evaluated, so its bottom edge is known
        // when the content gets its size.
        pages.mainContent.setSize (mainWidth, layoutAboutFooter (pages.mainContent, mainWidth, stacked + 16));

        const auto evidenceWidth = sectionWidth (pages.evidenceViewport);
        const auto evidenceHeight = layoutEvidenceSections (evidenceWidth);
        show (pages.evidenceSections, 0, evidenceWidth, evidenceHeight);
        // The footer is in the main pane here, so the evidence content ends with a margin of 8
        // instead.
        pages.evidenceContent.setSize (evidenceWidth, evidenceHeight + 8);
    }
    else if (pages.pageIndex == 3)
    {
        // Evidence alone: the main viewport is hidden rather than emptied, and the footer moves
        // into the evidence content.
        pages.mainViewport.setVisible (false);
        pages.evidenceViewport.setVisible (true);
        pages.evidenceViewport.setBounds (frame.content);
        moveInto (pages.evidenceContent, pages.evidenceSections);
        const auto width = sectionWidth (pages.evidenceViewport);
        const auto evidenceHeight = layoutEvidenceSections (width);
        show (pages.evidenceSections, 0, width, evidenceHeight);
        pages.evidenceContent.setSize (width, layoutAboutFooter (pages.evidenceContent, width, evidenceHeight + 12));
    }
    else
    {
        pages.evidenceViewport.setVisible (false);
        pages.mainViewport.setVisible (true);
        pages.mainViewport.setBounds (frame.content);
        const auto width = sectionWidth (pages.mainViewport);
        int footerTop = 0;
        // One group of cards fills the page. The other group is hidden, and so are the evidence
        // sections, which may still be in the main content from the combined view.
        if (pages.pageIndex == 1 || pages.pageIndex == 2)
        {
            auto& shown = pages.pageIndex == 1 ? pages.setupSections : pages.savedSections;
            auto& hidden = pages.pageIndex == 1 ? pages.savedSections : pages.setupSections;
            const auto height = pages.pageIndex == 1 ? layoutSetupSections (width) : layoutSavedSections (width);
            show (shown, 0, width, height);
            hidden.setVisible (false);
            pages.evidenceSections.setVisible (false);
            footerTop = height + 12;
        }
        else
        {
            // Reached for page 0 when the screen is too narrow to split: all cards share the main
            // content.
            moveInto (pages.mainContent, pages.evidenceSections);
            const auto stacked = showSetupAndSaved (width);
            const auto evidenceHeight = layoutEvidenceSections (width);
            // Continuing with a returned 1200, the saved cards end at 1212 and the evidence starts
            // at 1224, a gap of 12. If it is 1500 high it ends at 2724, and the footer starts at
            // 2728.
            show (pages.evidenceSections, stacked + 24, width, evidenceHeight);
            footerTop = stacked + evidenceHeight + 28;
        }
        pages.mainContent.setSize (width, layoutAboutFooter (pages.mainContent, width, footerTop));
    }

    // A relayout never resets scrolling: the viewports limit the old positions to the new content.
    pages.mainViewport.setViewPosition (mainPosition);
    pages.evidenceViewport.setViewPosition (evidencePosition);
}

// Lays out the four setup cards in one or two columns and returns the height of the taller column.
// The positions are relative to the setup panel, not to the screen.
int MobileLab::layoutSetupSections (int width)
{
    // Both columns add their headings to this one list, so it must outlive them and is handed to
    // the panel only after the last card has ended.
    std::vector<SectionHeading> headings;
    const auto columns = lab::ui::sectionColumns (width, lab::ui::setupTwoColumnWidth);
    SectionLayout first (headings, columns.firstX, columns.firstWidth, 0);
    SectionLayout second (headings, columns.secondX, columns.secondWidth, 0);
    // With two columns, cards 03 and 04 go to the second. With one, they continue below card 02 in
    // the first and the second stays empty.
    auto& last = columns.count == 2 ? second : first;

    // 01: search, the match list, the active slot's target, execution and lifecycle.
    first.beginSection ("01 / TARGET SEARCH & EXECUTION", juce::Colour (lab::colours::targetSectionAccent));
    {
        const auto innerX = first.getInnerX();
        const auto inner = first.getInnerWidth();
        first.addItem (caption (searchCaption), nullptr, 18, 2);
        const auto clear = lab::ui::clearButtonWidth (inner);
        // The search row is placed by hand because its two controls have unequal widths. With an
        // inner width of 400 and a clear button of 80, the editor gets 312, then a gap of 8, and
        // the button starts at 320. The editor's width is kept at 1 or more in a very narrow card.
        const auto y = first.getY();
        controls.searchEditor.setVisible (true);
        controls.searchEditor.setBounds (innerX, y, std::max (1, inner - clear - 8), controlHeight);
        controls.clearSearchButton.setVisible (true);
        controls.clearSearchButton.setBounds (innerX + inner - clear, y, clear, controlHeight);
        // An item without a control moves the layout past the row just placed by hand; without it
        // the summary label would land on top of the search field.
        first.addItem (nullptr, nullptr, controlHeight, 6);
        first.addItem (&controls.matchSummaryLabel, nullptr, 18, 4);
    }
    first.addItem (&controls.targetMatchList, nullptr, 118, rowGap);
    first.addItem (&controls.targetBox, caption (targetCaption), controlHeight, rowGap);
    addPair (first, rowItem (controls.refreshPluginsButton), rowItem (controls.addPluginButton), rowGap, 340);
    addPair (first, rowItem (controls.executionBox, caption (executionCaption)),
             rowItem (controls.lifecycleBox, caption (lifecycleCaption)),
             4, 400);
    first.endSection (12);

    // 02: instance count, routing, the roster and the active slot's channel and gain.
    first.beginSection ("02 / MULTIPLE INSTANCES & ROUTING", juce::Colour (lab::colours::instancesSectionAccent));
    addPair (first, rowItem (controls.instanceCountBox, caption (instanceCountCaption)),
             rowItem (controls.routingBox, caption (routingCaption)),
             rowGap, 400);
    first.addItem (&controls.slotEditingLabel, nullptr, 22, 4);
    // The height follows the selected instance count, so a change of that count needs a new layout
    // before the roster has the right size.
    first.addItem (&controls.instanceRoster, caption (instanceRosterCaption),
                   lab::ui::instanceRosterHeight (controls.instanceCountBox.getSelectedId()), rowGap);
    addPair (first, rowItem (controls.slotMidiChannelBox, caption (slotMidiChannelCaption)),
             rowItem (controls.slotGainSlider, caption (slotGainCaption)), rowGap, 400);
    addPair (first, rowItem (controls.applySlotToAllButton), rowItem (controls.resetSlotButton), 4, 360);
    first.endSection (12);

    // 03: the active slot's controls, live playing and the keyboard.
    last.beginSection ("03 / ACTIVE SLOT CONTROLS & LIVE PLAY", juce::Colour (lab::colours::slotSectionAccent));
    addPair (last, rowItem (controls.pluginControlsButton), rowItem (controls.playLiveButton), rowGap, 360);
    addPair (last, rowItem (controls.importStateButton), rowItem (controls.allNotesOffButton), rowGap, 360);
    addPair (last, rowItem (controls.midiInputBox, caption (midiInputCaption)), rowItem (controls.refreshMidiButton),
             rowGap, 400);
    last.addItem (&live.keyboard, caption (keyboardCaption), 84, 4);
    last.endSection (12);

    // 04: source, timing, tempo (the map only for a variable tempo) and the device.
    last.beginSection ("04 / INPUT SOURCE, TIMING & DEVICE", juce::Colour (lab::colours::inputSectionAccent));
    addPair (last, rowItem (controls.sourceBox, caption (sourceCaption)), rowItem (controls.chooseSourceFileButton),
             rowGap, 400);
    last.addItem (&controls.slotStatusLabel, caption (slotStatusCaption), 34, rowGap);
    addPair (last, rowItem (controls.durationSlider, caption (durationCaption)),
             rowItem (controls.tailSlider, caption (tailCaption)),
             rowGap, 400);
    addPair (last, rowItem (controls.tempoModeBox, caption (tempoModeCaption)),
             rowItem (controls.bpmSlider, caption (bpmCaption)), rowGap,
             400);

    // Read at layout time, so switching the tempo mode takes effect on the cards with the next
    // layout.
    if (controls.tempoModeBox.getSelectedId() == lab::tempoModeChoice::variable)
    {
        last.addItem (&controls.tempoMapEditor, caption (tempoMapCaption), 92, 6);
        addPair (last, rowItem (controls.tempoPresetBox), rowItem (controls.tempoFromMidiButton), 6, 360);
        // The summary's height is worked out from the card's inner width, so it has to be asked
        // for again at each layout.
        last.addItem (&controls.tempoSummaryLabel, nullptr, lab::ui::tempoSummaryHeight (last.getInnerWidth()), 8);
    }
    else
    {
        // Controls that are merely left out of the layout would stay on view at their old bounds,
        // so the caption and the four controls are hidden explicitly.
        juce::Component* const tempoMapControls[] = { caption (tempoMapCaption), &controls.tempoMapEditor,
                                                      &controls.tempoPresetBox,
                                                      &controls.tempoFromMidiButton, &controls.tempoSummaryLabel };
        for (auto* hidden : tempoMapControls)
            hidden->setVisible (false);
    }

    addPair (last, rowItem (controls.sampleRateBox, caption (sampleRateCaption)),
             rowItem (controls.bufferSizeBox, caption (bufferSizeCaption)),
             rowGap, 400);
    last.addItem (&controls.audioSettingsButton, nullptr, controlHeight, rowGap);
    addPair (last, rowItem (controls.monitorToggle, caption (monitorCaption), 40),
             rowItem (controls.telemetryToggle, caption (telemetryCaption), 40), 4, 420);
    last.endSection (0);

    // The list is moved away here, so no section may be added to either column after this point.
    pages.setupSections.setHeadings (std::move (headings));
    return std::max (first.getY(), second.getY());
}

// Works like the setup cards but with its own width limit for two columns, so the two groups can
// differ in their column count at the same screen width.
int MobileLab::layoutSavedSections (int width)
{
    std::vector<SectionHeading> headings;
    const auto columns = lab::ui::sectionColumns (width, lab::ui::savedTwoColumnWidth);
    SectionLayout first (headings, columns.firstX, columns.firstWidth, 0);
    SectionLayout second (headings, columns.secondX, columns.secondWidth, 0);
    auto& last = columns.count == 2 ? second : first;

    first.beginSection ("SAVED TESTS & RECYCLE BIN", juce::Colour (lab::colours::savedTestsSectionAccent));
    first.addItem (&controls.savedTestsBox, caption (savedTestsCaption), controlHeight, rowGap);
    addPair (first, rowItem (controls.prepareButton), rowItem (controls.replayButton), rowGap, 360);
    first.addItem (&controls.recycleButton, nullptr, controlHeight, rowGap);
    first.addItem (&controls.recycledTestsBox, caption (recycledTestsCaption), controlHeight, rowGap);
    addPair (first, rowItem (controls.restoreButton), rowItem (controls.emptyRecycleBinButton), 4, 360);
    // In two columns this is the last card of its column and needs no space after it. In one
    // column the comparison card follows, 12 below.
    first.endSection (columns.count == 2 ? 0 : 12);

    last.beginSection ("COMPARE TWO SAVED TESTS", juce::Colour (lab::colours::compareSectionAccent));
    addPair (last, rowItem (controls.compareReferenceBox, caption (compareReferenceCaption)),
             rowItem (controls.compareCandidateBox, caption (compareCandidateCaption)), rowGap, 400);
    last.addItem (&controls.compareButton, nullptr, controlHeight, 4);
    last.endSection (0);

    pages.savedSections.setHeadings (std::move (headings));
    return std::max (first.getY(), second.getY());
}

// A single column at any width. The returned height is what layoutScreen uses to place the footer
// or to size the content.
int MobileLab::layoutEvidenceSections (int width)
{
    std::vector<SectionHeading> headings;
    SectionLayout layout (headings, 0, width, 0);

    layout.beginSection ("EVIDENCE SUMMARY & AUDITION", juce::Colour (lab::colours::evidenceSectionAccent));
    layout.addItem (&evidence.evidenceText, caption (evidenceTextCaption), 250, rowGap);
    layout.addItem (&controls.scopeLabel, caption (scopeCaption), lab::ui::scopeLabelHeight (layout.getInnerWidth()),
                    rowGap);
    layout.addItem (&controls.auditionSignalBox, caption (auditionSignalCaption), controlHeight, 4);
    layout.endSection (12);

    layout.beginSection ("OSCILLOGRAM & PLAY / SHARE", juce::Colour (lab::colours::oscillogramSectionAccent));
    layout.addItem (&evidence.oscillogram, caption (oscillogramCaption), 500, rowGap);
    // One row holds all three buttons, two rows give the audition button its own, and any other
    // result stacks all three. The last row is followed by 4 in each case, so heights and gaps add
    // up to 48, 102 (44 + 10 + 44 + 4) or 156, and the cards below move accordingly.
    switch (lab::ui::evidenceButtonRows (layout.getInnerWidth()))
    {
        case 1:
            layout.addRow ({ rowItem (controls.auditionButton), rowItem (controls.revealButton),
                             rowItem (controls.exportButton) }, rowGap, 4);
            break;
        case 2:
            layout.addItem (&controls.auditionButton, nullptr, controlHeight, rowGap);
            layout.addRow ({ rowItem (controls.revealButton), rowItem (controls.exportButton) }, rowGap, 4);
            break;
        default:
            layout.addItem (&controls.auditionButton, nullptr, controlHeight, rowGap);
            layout.addItem (&controls.revealButton, nullptr, controlHeight, rowGap);
            layout.addItem (&controls.exportButton, nullptr, controlHeight, 4);
            break;
    }
    layout.endSection (12);

    layout.beginSection ("ANALYSIS / SPECTROGRAM, FREQUENCIES, STEREO & M-S", juce::Colour (lab::colours::analysisSectionAccent));
    layout.addItem (&evidence.analysisPlots, caption (analysisPlotsCaption), 500, 4);
    layout.endSection (0);

    // As in the other card methods, the headings are handed over only after the last section has
    // ended, since the layout writes into this list until then.
    pages.evidenceSections.setHeadings (std::move (headings));
    return layout.getY();
}
