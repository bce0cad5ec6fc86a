#include "ui/MobileLab.h"

#include "model/ControlBoxIds.h"
#include "ui/ScreenLayoutRules.h"
#include "ui/SectionLayout.h"
#include "ui/SectionLayoutRules.h"

#include <algorithm>

namespace
{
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
    if (layout.getInnerWidth() >= stackBelow)
    {
        layout.addRow ({ first, second }, rowGap, gapAfter);
        return;
    }
    layout.addRow ({ first }, 0, rowGap);
    layout.addRow ({ second }, 0, gapAfter);
}

void moveInto (juce::Component& parent, juce::Component& child)
{
    if (child.getParentComponent() != &parent)
        parent.addAndMakeVisible (child);
}
} // namespace

void MobileLab::resized()
{
    lab::telemetry::TaskScope scope (trace, "ui_layout");
    layoutScreen (getLocalBounds());
}

void MobileLab::selectPage (int page)
{
    pageIndex = page;
    relayout();
}

void MobileLab::relayout()
{
    layoutScreen (lastLayoutBounds.isEmpty() ? getLocalBounds() : lastLayoutBounds);
}

void MobileLab::updateTabButtons (bool splitPossible)
{
    tabButtons[0].setButtonText (splitPossible ? "Split" : "All");
    for (size_t page = 0; page < tabButtons.size(); ++page)
    {
        const bool active = static_cast<int> (page) == pageIndex;
        tabButtons[page].setColour (juce::TextButton::buttonColourId, juce::Colour (active ? lab::colours::selectedTabFill : lab::colours::tabFill));
        tabButtons[page].setColour (juce::TextButton::textColourOffId, juce::Colour (active ? lab::colours::selectedTabText : lab::colours::tabText));
    }
}

void MobileLab::layoutTabBar (juce::Rectangle<int> area)
{
    const auto tabs = lab::ui::tabBarBounds (area);
    for (size_t page = 0; page < tabButtons.size(); ++page)
        tabButtons[page].setBounds (tabs[page]);
}

int MobileLab::layoutAboutFooter (juce::Component& parent, int width, int top)
{
    const auto footer = lab::ui::footerBounds (width, top);
    moveInto (parent, footerPanel);
    footerPanel.setVisible (true);
    footerPanel.setBounds (footer.panel);
    aboutButton.setBounds (footer.about);
    versionLabel.setBounds (footer.version);
    return footer.contentBottom;
}

void MobileLab::layoutScreen (juce::Rectangle<int> bounds)
{
    lastLayoutBounds = bounds;
    const auto frame = lab::ui::screenFrame (bounds);
    const bool split = frame.splitPossible && pageIndex == 0;
    updateTabButtons (frame.splitPossible);

    titleLabel.setBounds (frame.title);
    subtitleLabel.setVisible (frame.subtitleShown);
    subtitleLabel.setBounds (frame.subtitle);
    layoutTabBar (frame.tabBar);
    statusLabel.setBounds (frame.status);
    stopButton.setBounds (frame.stopButton);
    runButton.setBounds (frame.runButton);

    const auto mainPosition = mainViewport.getViewPosition();
    const auto evidencePosition = evidenceViewport.getViewPosition();
    const auto sectionWidth = [] (juce::Viewport& viewport)
    { return lab::ui::viewportSectionWidth (viewport.getWidth(), viewport.getScrollBarThickness()); };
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
        show (setupSections, 0, width, setupHeight);
        show (savedSections, setupHeight + 12, width, savedHeight);
        return setupHeight + savedHeight;
    };

    if (split)
    {
        mainViewport.setVisible (true);
        evidenceViewport.setVisible (true);
        moveInto (evidenceContent, evidenceSections);
        const auto panes = lab::ui::splitPanes (frame.content);
        mainViewport.setBounds (panes.main);
        evidenceViewport.setBounds (panes.evidence);

        const auto mainWidth = sectionWidth (mainViewport);
        const auto stacked = showSetupAndSaved (mainWidth);
        mainContent.setSize (mainWidth, layoutAboutFooter (mainContent, mainWidth, stacked + 16));

        const auto evidenceWidth = sectionWidth (evidenceViewport);
        const auto evidenceHeight = layoutEvidenceSections (evidenceWidth);
        show (evidenceSections, 0, evidenceWidth, evidenceHeight);
        evidenceContent.setSize (evidenceWidth, evidenceHeight + 8);
    }
    else if (pageIndex == 3)
    {
        mainViewport.setVisible (false);
        evidenceViewport.setVisible (true);
        evidenceViewport.setBounds (frame.content);
        moveInto (evidenceContent, evidenceSections);
        const auto width = sectionWidth (evidenceViewport);
        const auto evidenceHeight = layoutEvidenceSections (width);
        show (evidenceSections, 0, width, evidenceHeight);
        evidenceContent.setSize (width, layoutAboutFooter (evidenceContent, width, evidenceHeight + 12));
    }
    else
    {
        evidenceViewport.setVisible (false);
        mainViewport.setVisible (true);
        mainViewport.setBounds (frame.content);
        const auto width = sectionWidth (mainViewport);
        int footerTop = 0;
        if (pageIndex == 1 || pageIndex == 2)
        {
            auto& shown = pageIndex == 1 ? setupSections : savedSections;
            auto& hidden = pageIndex == 1 ? savedSections : setupSections;
            const auto height = pageIndex == 1 ? layoutSetupSections (width) : layoutSavedSections (width);
            show (shown, 0, width, height);
            hidden.setVisible (false);
            evidenceSections.setVisible (false);
            footerTop = height + 12;
        }
        else
        {
            moveInto (mainContent, evidenceSections);
            const auto stacked = showSetupAndSaved (width);
            const auto evidenceHeight = layoutEvidenceSections (width);
            show (evidenceSections, stacked + 24, width, evidenceHeight);
            footerTop = stacked + evidenceHeight + 28;
        }
        mainContent.setSize (width, layoutAboutFooter (mainContent, width, footerTop));
    }

    // A relayout never resets scrolling: the viewports limit the old positions to the new content.
    mainViewport.setViewPosition (mainPosition);
    evidenceViewport.setViewPosition (evidencePosition);
}

int MobileLab::layoutSetupSections (int width)
{
    std::vector<SectionHeading> headings;
    const auto columns = lab::ui::sectionColumns (width, lab::ui::setupTwoColumnWidth);
    SectionLayout first (headings, columns.firstX, columns.firstWidth, 0);
    SectionLayout second (headings, columns.secondX, columns.secondWidth, 0);
    auto& last = columns.count == 2 ? second : first;

    // 01: search, the match list, the active slot's target, execution and lifecycle.
    first.beginSection ("01 / TARGET SEARCH & EXECUTION", juce::Colour (lab::colours::targetSectionAccent));
    {
        const auto innerX = first.getInnerX();
        const auto inner = first.getInnerWidth();
        first.addItem (caption (searchCaption), nullptr, 18, 2);
        const auto clear = lab::ui::clearButtonWidth (inner);
        const auto y = first.getY();
        searchEditor.setVisible (true);
        searchEditor.setBounds (innerX, y, std::max (1, inner - clear - 8), controlHeight);
        clearSearchButton.setVisible (true);
        clearSearchButton.setBounds (innerX + inner - clear, y, clear, controlHeight);
        first.addItem (nullptr, nullptr, controlHeight, 6);
        first.addItem (&matchSummaryLabel, nullptr, 18, 4);
    }
    first.addItem (&targetMatchList, nullptr, 118, rowGap);
    first.addItem (&targetBox, caption (targetCaption), controlHeight, rowGap);
    addPair (first, rowItem (refreshPluginsButton), rowItem (addPluginButton), rowGap, 340);
    addPair (first, rowItem (executionBox, caption (executionCaption)), rowItem (lifecycleBox, caption (lifecycleCaption)),
             4, 400);
    first.endSection (12);

    // 02: instance count, routing, the roster and the active slot's channel and gain.
    first.beginSection ("02 / MULTIPLE INSTANCES & ROUTING", juce::Colour (lab::colours::instancesSectionAccent));
    addPair (first, rowItem (instanceCountBox, caption (instanceCountCaption)), rowItem (routingBox, caption (routingCaption)),
             rowGap, 400);
    first.addItem (&slotEditingLabel, nullptr, 22, 4);
    first.addItem (&instanceRoster, caption (instanceRosterCaption),
                   lab::ui::instanceRosterHeight (instanceCountBox.getSelectedId()), rowGap);
    addPair (first, rowItem (slotMidiChannelBox, caption (slotMidiChannelCaption)),
             rowItem (slotGainSlider, caption (slotGainCaption)), rowGap, 400);
    addPair (first, rowItem (applySlotToAllButton), rowItem (resetSlotButton), 4, 360);
    first.endSection (12);

    // 03: the active slot's controls, live playing and the keyboard.
    last.beginSection ("03 / ACTIVE SLOT CONTROLS & LIVE PLAY", juce::Colour (lab::colours::slotSectionAccent));
    addPair (last, rowItem (pluginControlsButton), rowItem (playLiveButton), rowGap, 360);
    addPair (last, rowItem (importStateButton), rowItem (allNotesOffButton), rowGap, 360);
    addPair (last, rowItem (midiInputBox, caption (midiInputCaption)), rowItem (refreshMidiButton), rowGap, 400);
    last.addItem (&keyboard, caption (keyboardCaption), 84, 4);
    last.endSection (12);

    // 04: source, timing, tempo (the map only for a variable tempo) and the device.
    last.beginSection ("04 / INPUT SOURCE, TIMING & DEVICE", juce::Colour (lab::colours::inputSectionAccent));
    addPair (last, rowItem (sourceBox, caption (sourceCaption)), rowItem (chooseSourceFileButton), rowGap, 400);
    last.addItem (&slotStatusLabel, caption (slotStatusCaption), 34, rowGap);
    addPair (last, rowItem (durationSlider, caption (durationCaption)), rowItem (tailSlider, caption (tailCaption)),
             rowGap, 400);
    addPair (last, rowItem (tempoModeBox, caption (tempoModeCaption)), rowItem (bpmSlider, caption (bpmCaption)), rowGap,
             400);

    if (tempoModeBox.getSelectedId() == lab::tempoModeChoice::variable)
    {
        last.addItem (&tempoMapEditor, caption (tempoMapCaption), 92, 6);
        addPair (last, rowItem (tempoPresetBox), rowItem (tempoFromMidiButton), 6, 360);
        last.addItem (&tempoSummaryLabel, nullptr, lab::ui::tempoSummaryHeight (last.getInnerWidth()), 8);
    }
    else
    {
        juce::Component* const tempoMapControls[] = { caption (tempoMapCaption), &tempoMapEditor, &tempoPresetBox,
                                                      &tempoFromMidiButton, &tempoSummaryLabel };
        for (auto* hidden : tempoMapControls)
            hidden->setVisible (false);
    }

    addPair (last, rowItem (sampleRateBox, caption (sampleRateCaption)), rowItem (bufferSizeBox, caption (bufferSizeCaption)),
             rowGap, 400);
    last.addItem (&audioSettingsButton, nullptr, controlHeight, rowGap);
    addPair (last, rowItem (monitorToggle, caption (monitorCaption), 40),
             rowItem (telemetryToggle, caption (telemetryCaption), 40), 4, 420);
    last.endSection (0);

    setupSections.setHeadings (std::move (headings));
    return std::max (first.getY(), second.getY());
}

int MobileLab::layoutSavedSections (int width)
{
    std::vector<SectionHeading> headings;
    const auto columns = lab::ui::sectionColumns (width, lab::ui::savedTwoColumnWidth);
    SectionLayout first (headings, columns.firstX, columns.firstWidth, 0);
    SectionLayout second (headings, columns.secondX, columns.secondWidth, 0);
    auto& last = columns.count == 2 ? second : first;

    first.beginSection ("SAVED TESTS & RECYCLE BIN", juce::Colour (lab::colours::savedTestsSectionAccent));
    first.addItem (&savedTestsBox, caption (savedTestsCaption), controlHeight, rowGap);
    addPair (first, rowItem (prepareButton), rowItem (replayButton), rowGap, 360);
    first.addItem (&recycleButton, nullptr, controlHeight, rowGap);
    first.addItem (&recycledTestsBox, caption (recycledTestsCaption), controlHeight, rowGap);
    addPair (first, rowItem (restoreButton), rowItem (emptyRecycleBinButton), 4, 360);
    first.endSection (columns.count == 2 ? 0 : 12);

    last.beginSection ("COMPARE TWO SAVED TESTS", juce::Colour (lab::colours::compareSectionAccent));
    addPair (last, rowItem (compareReferenceBox, caption (compareReferenceCaption)),
             rowItem (compareCandidateBox, caption (compareCandidateCaption)), rowGap, 400);
    last.addItem (&compareButton, nullptr, controlHeight, 4);
    last.endSection (0);

    savedSections.setHeadings (std::move (headings));
    return std::max (first.getY(), second.getY());
}

int MobileLab::layoutEvidenceSections (int width)
{
    std::vector<SectionHeading> headings;
    SectionLayout layout (headings, 0, width, 0);

    layout.beginSection ("EVIDENCE SUMMARY & AUDITION", juce::Colour (lab::colours::evidenceSectionAccent));
    layout.addItem (&evidenceText, caption (evidenceTextCaption), 250, rowGap);
    layout.addItem (&scopeLabel, caption (scopeCaption), lab::ui::scopeLabelHeight (layout.getInnerWidth()), rowGap);
    layout.addItem (&auditionSignalBox, caption (auditionSignalCaption), controlHeight, 4);
    layout.endSection (12);

    layout.beginSection ("OSCILLOGRAM & PLAY / SHARE", juce::Colour (lab::colours::oscillogramSectionAccent));
    layout.addItem (&oscillogram, caption (oscillogramCaption), 500, rowGap);
    switch (lab::ui::evidenceButtonRows (layout.getInnerWidth()))
    {
        case 1:
            layout.addRow ({ rowItem (auditionButton), rowItem (revealButton), rowItem (exportButton) }, rowGap, 4);
            break;
        case 2:
            layout.addItem (&auditionButton, nullptr, controlHeight, rowGap);
            layout.addRow ({ rowItem (revealButton), rowItem (exportButton) }, rowGap, 4);
            break;
        default:
            layout.addItem (&auditionButton, nullptr, controlHeight, rowGap);
            layout.addItem (&revealButton, nullptr, controlHeight, rowGap);
            layout.addItem (&exportButton, nullptr, controlHeight, 4);
            break;
    }
    layout.endSection (12);

    layout.beginSection ("ANALYSIS / SPECTROGRAM, FREQUENCIES, STEREO & M-S", juce::Colour (lab::colours::analysisSectionAccent));
    layout.addItem (&analysisPlots, caption (analysisPlotsCaption), 500, 4);
    layout.endSection (0);

    evidenceSections.setHeadings (std::move (headings));
    return layout.getY();
}
