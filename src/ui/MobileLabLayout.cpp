#include "ui/MobileLab.h"

#include "ui/SectionLayout.h"

#include <algorithm>

namespace
{
constexpr int rowGap = 10;
constexpr int controlHeight = 44;
} // namespace

void MobileLab::resized()
{
    lab::telemetry::TaskScope scope (trace, "ui_layout");
    layoutScreen (getLocalBounds());
}

void MobileLab::selectPage (int page)
{
    pageIndex = page;
    layoutScreen (lastLayoutBounds.getWidth() > 0 && lastLayoutBounds.getHeight() > 0 ? lastLayoutBounds
                                                                                        : getLocalBounds());
}

// One column: the header with the page tabs, the scrolled sections with the footer, and the
// status line above the Run and Stop buttons.
void MobileLab::layoutScreen (juce::Rectangle<int> bounds)
{
    lastLayoutBounds = bounds;

    auto area = bounds.reduced (bounds.getWidth() < 400 ? 10 : 18, 8);

    titleLabel.setBounds (area.removeFromTop (30));
    subtitleLabel.setBounds (area.removeFromTop (20));
    area.removeFromTop (4);
    auto tabs = area.removeFromTop (44);
    const auto tabWidth = std::max (1, (tabs.getWidth() - 12) / 4);
    for (auto& tab : tabButtons)
    {
        tab.setBounds (tabs.removeFromLeft (tabWidth));
        tabs.removeFromLeft (4);
    }

    auto bottom = area.removeFromBottom (94);
    statusLabel.setBounds (bottom.removeFromTop (40));
    bottom.removeFromTop (4);
    stopButton.setBounds (bottom.removeFromRight (std::min (88, bottom.getWidth())));
    bottom.removeFromRight (10);
    runButton.setBounds (bottom);

    area.removeFromTop (6);
    area.removeFromBottom (6);
    evidenceViewport.setVisible (false);
    mainViewport.setVisible (true);
    mainViewport.setBounds (area);

    const auto width = std::max (1, mainViewport.getWidth() - (mainViewport.getScrollBarThickness() + 6));
    if (evidenceSections.getParentComponent() != &mainContent)
        mainContent.addAndMakeVisible (evidenceSections);

    auto y = 0;
    for (auto* panel : { &setupSections, &savedSections, &evidenceSections })
    {
        const auto height = panel == &setupSections   ? layoutSetupSections (width)
                            : panel == &savedSections ? layoutSavedSections (width)
                                                      : layoutEvidenceSections (width);
        panel->setBounds (0, y, width, height);
        y += height + 12;
    }

    footerPanel.setBounds (0, y, width, 62);
    const auto aboutWidth = juce::jlimit (88, 120, width / 3);
    aboutButton.setBounds (width - aboutWidth, 12, aboutWidth, 44);
    versionLabel.setBounds (0, 12, std::max (1, width - aboutWidth - 12), 44);
    mainContent.setSize (width, y + 70);
}

int MobileLab::layoutSetupSections (int width)
{
    std::vector<SectionHeading> headings;
    SectionLayout layout (headings, 0, width, 0);
    const auto item = [&layout] (juce::Component& control, juce::Label* captionLabel, int height)
    { layout.addItem (&control, captionLabel, height, rowGap); };

    layout.beginSection ("01 / TARGET SEARCH & EXECUTION", juce::Colour (0xff008cc8));
    item (searchEditor, caption (searchCaption), controlHeight);
    item (clearSearchButton, nullptr, controlHeight);
    item (matchSummaryLabel, nullptr, 18);
    item (targetMatchList, nullptr, 118);
    item (targetBox, caption (targetCaption), controlHeight);
    item (refreshPluginsButton, nullptr, controlHeight);
    item (addPluginButton, nullptr, controlHeight);
    item (executionBox, caption (executionCaption), controlHeight);
    item (lifecycleBox, caption (lifecycleCaption), controlHeight);
    layout.endSection (12);

    layout.beginSection ("02 / MULTIPLE INSTANCES & ROUTING", juce::Colour (0xffb43cdc));
    item (instanceCountBox, caption (instanceCountCaption), controlHeight);
    item (routingBox, caption (routingCaption), controlHeight);
    item (slotEditingLabel, nullptr, 22);
    item (instanceRoster, caption (instanceRosterCaption), 84);
    item (slotMidiChannelBox, caption (slotMidiChannelCaption), controlHeight);
    item (slotGainSlider, caption (slotGainCaption), controlHeight);
    item (applySlotToAllButton, nullptr, controlHeight);
    item (resetSlotButton, nullptr, controlHeight);
    layout.endSection (12);

    layout.beginSection ("03 / ACTIVE SLOT CONTROLS & LIVE PLAY", juce::Colour (0xffe65078));
    item (pluginControlsButton, nullptr, controlHeight);
    item (playLiveButton, nullptr, controlHeight);
    item (importStateButton, nullptr, controlHeight);
    item (allNotesOffButton, nullptr, controlHeight);
    item (midiInputBox, caption (midiInputCaption), controlHeight);
    item (refreshMidiButton, nullptr, controlHeight);
    item (keyboard, caption (keyboardCaption), 84);
    layout.endSection (12);

    layout.beginSection ("04 / INPUT SOURCE, TIMING & DEVICE", juce::Colour (0xff00dcf5));
    item (sourceBox, caption (sourceCaption), controlHeight);
    item (chooseSourceFileButton, nullptr, controlHeight);
    item (slotStatusLabel, caption (slotStatusCaption), 34);
    item (durationSlider, caption (durationCaption), controlHeight);
    item (tailSlider, caption (tailCaption), controlHeight);
    item (tempoModeBox, caption (tempoModeCaption), controlHeight);
    item (bpmSlider, caption (bpmCaption), controlHeight);

    const bool variableTempo = tempoModeBox.getSelectedId() == 2;
    for (juce::Component* c : { static_cast<juce::Component*> (caption (tempoMapCaption)),
                                static_cast<juce::Component*> (&tempoMapEditor),
                                static_cast<juce::Component*> (&tempoPresetBox),
                                static_cast<juce::Component*> (&tempoFromMidiButton),
                                static_cast<juce::Component*> (&tempoSummaryLabel) })
        c->setVisible (variableTempo);
    if (variableTempo)
    {
        item (tempoMapEditor, caption (tempoMapCaption), 92);
        item (tempoPresetBox, nullptr, controlHeight);
        item (tempoFromMidiButton, nullptr, controlHeight);
        item (tempoSummaryLabel, nullptr, 22);
    }

    item (sampleRateBox, caption (sampleRateCaption), controlHeight);
    item (bufferSizeBox, caption (bufferSizeCaption), controlHeight);
    item (audioSettingsButton, nullptr, controlHeight);
    item (monitorToggle, caption (monitorCaption), 40);
    item (telemetryToggle, caption (telemetryCaption), 40);
    layout.endSection (0);

    setupSections.setHeadings (std::move (headings));
    return layout.getY();
}

int MobileLab::layoutSavedSections (int width)
{
    std::vector<SectionHeading> headings;
    SectionLayout layout (headings, 0, width, 0);
    const auto item = [&layout] (juce::Component& control, juce::Label* captionLabel)
    { layout.addItem (&control, captionLabel, controlHeight, rowGap); };

    layout.beginSection ("SAVED TESTS & RECYCLE BIN", juce::Colour (0xffffb428));
    item (savedTestsBox, caption (savedTestsCaption));
    item (prepareButton, nullptr);
    item (replayButton, nullptr);
    item (recycleButton, nullptr);
    item (recycledTestsBox, caption (recycledTestsCaption));
    item (restoreButton, nullptr);
    item (emptyRecycleBinButton, nullptr);
    layout.endSection (12);

    layout.beginSection ("COMPARE TWO SAVED TESTS", juce::Colour (0xff48c878));
    item (compareReferenceBox, caption (compareReferenceCaption));
    item (compareCandidateBox, caption (compareCandidateCaption));
    item (compareButton, nullptr);
    layout.endSection (0);

    savedSections.setHeadings (std::move (headings));
    return layout.getY();
}

int MobileLab::layoutEvidenceSections (int width)
{
    std::vector<SectionHeading> headings;
    SectionLayout layout (headings, 0, width, 0);

    layout.beginSection ("EVIDENCE SUMMARY & AUDITION", juce::Colour (0xff008cc8));
    layout.addItem (&evidenceText, caption (evidenceTextCaption), 250, rowGap);
    const auto inner = layout.getInnerWidth();
    layout.addItem (&scopeLabel, caption (scopeCaption), inner < 340 ? 96 : inner < 520 ? 74 : 56, rowGap);
    layout.addItem (&auditionSignalBox, caption (auditionSignalCaption), controlHeight, rowGap);
    layout.endSection (12);

    layout.beginSection ("OSCILLOGRAM & PLAY / SHARE", juce::Colour (0xff00dcf5));
    layout.addItem (&oscillogram, caption (oscillogramCaption), 360, rowGap);
    for (auto* button : { &auditionButton, &revealButton, &exportButton })
        layout.addItem (button, nullptr, controlHeight, rowGap);
    layout.addItem (&analysisPlots, caption (analysisPlotsCaption), 520, rowGap);
    layout.endSection (0);

    evidenceSections.setHeadings (std::move (headings));
    return layout.getY();
}
