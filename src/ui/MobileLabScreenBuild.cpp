// Building the main screen: the header, the setup, saved-test and evidence sections with their
// controls, captions and item lists, and the footer. Message thread only.
#include "ui/MobileLab.h"

#include "model/ProgramVersion.h"
#include "ui/ControlCatalogue.h"
#include "widgets/SliderSetup.h"

namespace
{
void styleLabel (juce::Label& label, float height, bool bold, juce::uint32 colour, float minimumScale = 0.0f)
{
    label.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    if (minimumScale > 0.0f)
        label.setMinimumHorizontalScale (minimumScale);
}

void styleTextField (juce::TextEditor& editor)
{
    editor.setFont (juce::Font (14.0f));
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (lab::colours::textFieldBackground));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (lab::colours::textFieldText));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (lab::colours::textFieldOutline));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (lab::colours::textFieldFocusedOutline));
}

void setItems (juce::ComboBox& box, const std::vector<lab::ui::ComboItem>& items, int selectedId,
               juce::NotificationType notification)
{
    lab::ui::setComboItems (box, items);
    box.setSelectedId (selectedId, notification);
}
} // namespace

void MobileLab::buildHeader()
{
    titleLabel.setText (lab::makeAppTitle (lab::programVersion()), juce::dontSendNotification);
    titleLabel.setFont (juce::Font (24.0f, juce::Font::bold));
    titleLabel.setMinimumHorizontalScale (0.65f);
    addAndMakeVisible (titleLabel);

    subtitleLabel.setText ("LINUX DESKTOP / VST3 + VST2 + DIAGNOSTICS", juce::dontSendNotification);
    styleLabel (subtitleLabel, 11.0f, false, lab::colours::captionText);
    addAndMakeVisible (subtitleLabel);

    static const char* const tabTexts[] = { "Split", "Prepare", "Saved", "Evidence" };
    for (int page = 0; page < 4; ++page)
    {
        auto& tab = tabButtons[(size_t) page];
        tab.setButtonText (tabTexts[page]);
        tab.onClick = [this, page] { selectPage (page); };
        addAndMakeVisible (tab);
    }

    runButton.setColour (juce::TextButton::buttonColourId, juce::Colour (lab::colours::runButtonFill));
    runButton.setColour (juce::TextButton::textColourOffId, juce::Colour (lab::colours::runButtonText));
    addAndMakeVisible (runButton);

    stopButton.setColour (juce::TextButton::textColourOffId, juce::Colour (lab::colours::stopButtonText));
    addAndMakeVisible (stopButton);

    statusLabel.setFont (juce::Font (12.0f));
    addAndMakeVisible (statusLabel);
}

void MobileLab::buildSetupSections()
{
    auto& panel = setupSections;

    searchEditor.setMultiLine (false);
    searchEditor.setReturnKeyStartsNewLine (false);
    searchEditor.setTextToShowWhenEmpty ("Search plug-ins (name, format, vendor)...", juce::Colour (lab::colours::placeholderText));
    styleTextField (searchEditor);
    searchEditor.setViewportIgnoreDragFlag (true);
    addSectionControl (panel, searchEditor, caption (searchCaption), "SEARCH PLUG-INS");
    addSectionButton (panel, clearSearchButton, "Clear", {});

    styleLabel (matchSummaryLabel, 11.0f, false, lab::colours::captionText);
    panel.addAndMakeVisible (matchSummaryLabel);

    addSectionControl (panel, targetMatchList, nullptr, {});

    addSectionControl (panel, targetBox, caption (targetCaption), "ACTIVE SLOT TARGET (THIS COMPUTER)");
    addSectionButton (panel, refreshPluginsButton, "Refresh plug-ins", {});
    addSectionButton (panel, addPluginButton, "Add plug-in...", {});

    setItems (executionBox, lab::ui::executionItems(), 1, juce::sendNotificationAsync);
    addSectionControl (panel, executionBox, caption (executionCaption), "EXECUTION");
    setItems (lifecycleBox, lab::ui::lifecycleItems(), 1, juce::dontSendNotification);
    addSectionControl (panel, lifecycleBox, caption (lifecycleCaption), "PLUG-IN LIFECYCLE");
    setItems (instanceCountBox, lab::ui::instanceCountItems(), 1, juce::dontSendNotification);
    addSectionControl (panel, instanceCountBox, caption (instanceCountCaption), "INSTANCE COUNT (1-16)");
    setItems (routingBox, lab::ui::routingItems(), 1, juce::sendNotificationAsync);
    addSectionControl (panel, routingBox, caption (routingCaption), "ROUTING");

    styleLabel (slotEditingLabel, 12.0f, true, lab::colours::slotEditingText, 0.75f);
    panel.addAndMakeVisible (slotEditingLabel);

    addSectionControl (panel, instanceRoster, caption (instanceRosterCaption), "INSTANCE SLOTS (CLICK SLOT TO CUSTOMIZE)");

    setItems (slotMidiChannelBox, lab::ui::midiChannelItems(), 1, juce::dontSendNotification);
    addSectionControl (panel, slotMidiChannelBox, caption (slotMidiChannelCaption), "SLOT MIDI CHANNEL");
    configureSlider (slotGainSlider, 0.0, 4.0, 0.05, 1.0, " x");
    addSectionControl (panel, slotGainSlider, caption (slotGainCaption), "SLOT MIX GAIN");

    addSectionButton (panel, applySlotToAllButton, "Apply slot to all", {});
    addSectionButton (panel, resetSlotButton, "Reset slot state", {});
    addSectionButton (panel, pluginControlsButton, "Plug-in controls", {});
    addSectionButton (panel, playLiveButton, "Play plug-in live", {});

    addSectionControl (panel, midiInputBox, caption (midiInputCaption), "LIVE MIDI INPUT");
    addSectionButton (panel, refreshMidiButton, "Refresh MIDI inputs", {});

    keyboard.setKeyWidth (32.0f);
    keyboard.setScrollButtonWidth (30);
    keyboard.setAvailableRange (24, 108);
    keyboard.setLowestVisibleKey (48);
    keyboard.setViewportIgnoreDragFlag (true);
    addSectionControl (panel, keyboard, caption (keyboardCaption), "PLAY NOTES / LIVE PLUG-IN");

    addSectionButton (panel, allNotesOffButton, "All notes off", {});
    addSectionButton (panel, importStateButton, "Import raw plug-in state", {});

    setItems (sourceBox, lab::ui::sourceItems(), 1, juce::sendNotificationAsync);
    addSectionControl (panel, sourceBox, caption (sourceCaption), "SOURCE");
    addSectionButton (panel, chooseSourceFileButton, "Choose audio or MIDI file", {});

    slotStatusLabel.setText ("Choose a file for imported sources. State: factory default.", juce::dontSendNotification);
    slotStatusLabel.setFont (juce::Font (12.0f));
    slotStatusLabel.setMinimumHorizontalScale (0.7f);
    addSectionControl (panel, slotStatusLabel, caption (slotStatusCaption), "SLOT STATE & IMPORTED SOURCE");

    configureSlider (durationSlider, 1.0, 60.0, 1.0, 8.0, " s");
    addSectionControl (panel, durationSlider, caption (durationCaption), "DURATION");
    configureSlider (tailSlider, 0.0, 5.0, 0.5, 1.0, " s");
    addSectionControl (panel, tailSlider, caption (tailCaption), "RELEASE TAIL");

    setItems (tempoModeBox, lab::ui::tempoModeItems(), 1, juce::dontSendNotification);
    addSectionControl (panel, tempoModeBox, caption (tempoModeCaption), "TEMPO MODE");
    configureSlider (bpmSlider, 10.0, 600.0, 1.0, 120.0, " BPM");
    bpmSlider.setSkewFactorFromMidPoint (120.0);
    addSectionControl (panel, bpmSlider, caption (bpmCaption), "STEADY TEMPO");

    tempoMapEditor.setMultiLine (true, true);
    tempoMapEditor.setReturnKeyStartsNewLine (true);
    tempoMapEditor.setScrollbarsShown (true);
    tempoMapEditor.setTextToShowWhenEmpty ("0:120>\n4:90\n8:140", juce::Colour (lab::colours::placeholderText));
    tempoMapEditor.setText ("0:120\n4:90\n8:140", juce::dontSendNotification);
    styleTextField (tempoMapEditor);
    addSectionControl (panel, tempoMapEditor, caption (tempoMapCaption), "TEMPO MAP (BEAT:BPM, ADD > FOR GRADUAL)");

    setItems (tempoPresetBox, lab::ui::tempoPresetItems(), 1, juce::dontSendNotification);
    addSectionControl (panel, tempoPresetBox, nullptr, {});
    addSectionButton (panel, tempoFromMidiButton, "Load from MIDI", {});

    styleLabel (tempoSummaryLabel, 11.5f, false, lab::colours::captionText, 0.75f);
    panel.addAndMakeVisible (tempoSummaryLabel);
    refreshTempoSummary();

    setItems (sampleRateBox, lab::ui::sampleRateItems(), 48000, juce::sendNotificationAsync);
    addSectionControl (panel, sampleRateBox, caption (sampleRateCaption), "REQUESTED SAMPLE RATE");
    setItems (bufferSizeBox, lab::ui::bufferSizeItems(), 256, juce::sendNotificationAsync);
    addSectionControl (panel, bufferSizeBox, caption (bufferSizeCaption), "REQUESTED BUFFER SIZE");
    addSectionButton (panel, audioSettingsButton, "Audio device settings...", {});

    monitorToggle.setButtonText ("Monitor the live output (use headphones for input)");
    monitorToggle.setToggleState (false, juce::dontSendNotification);
    addSectionControl (panel, monitorToggle, caption (monitorCaption), "MONITORING");
    telemetryToggle.setButtonText ("Capture CPU, threads, UI and scheduled task trace");
    telemetryToggle.setToggleState (true, juce::dontSendNotification);
    addSectionControl (panel, telemetryToggle, caption (telemetryCaption), "PERFORMANCE TELEMETRY");
}

void MobileLab::buildSavedSections()
{
    auto& panel = savedSections;

    savedTestsBox.setTextWhenNothingSelected ("No saved tests");
    addSectionControl (panel, savedTestsBox, caption (savedTestsCaption), "SAVED TESTS");
    savedTestsBox.onChange = [this]
    {
        if (! isBusy())
            openSavedTest (savedTestsBox.getSelectedId() - 1);
    };
    addSectionButton (panel, prepareButton, "Prepare saved test", {});
    addSectionButton (panel, replayButton, "Replay saved test", {});
    addSectionButton (panel, recycleButton, "Recycle saved test", [this] { recycleShownTest(); });

    recycledTestsBox.setTextWhenNothingSelected ("Recycle bin is empty");
    addSectionControl (panel, recycledTestsBox, caption (recycledTestsCaption), "RECYCLED TESTS");
    addSectionButton (panel, restoreButton, "Restore recycled test", [this] { restoreRecycledTest(); });
    addSectionButton (panel, emptyRecycleBinButton, "Empty recycle bin", [this] { emptyRecycleBin(); });

    compareReferenceBox.setTextWhenNothingSelected ("Need 2 saved tests");
    addSectionControl (panel, compareReferenceBox, caption (compareReferenceCaption), "COMPARE REFERENCE (A)");
    compareCandidateBox.setTextWhenNothingSelected ("Need 2 saved tests");
    addSectionControl (panel, compareCandidateBox, caption (compareCandidateCaption), "COMPARE CANDIDATE (B)");
    addSectionButton (panel, compareButton, "Compare selected tests", {});
}

void MobileLab::buildEvidenceSections()
{
    auto& panel = evidenceSections;

    // The evidence text and the scope line have captions but stay usable while the lab is busy.
    evidenceText.setMultiLine (true, true);
    evidenceText.setReadOnly (true);
    evidenceText.setScrollbarsShown (true);
    evidenceText.setFont (juce::Font (14.0f));
    evidenceText.setColour (juce::TextEditor::backgroundColourId, juce::Colour (lab::colours::textFieldBackground));
    evidenceText.setColour (juce::TextEditor::textColourId, juce::Colour (lab::colours::textFieldText));
    evidenceText.setViewportIgnoreDragFlag (true);
    addCaptionLabel (panel, *caption (evidenceTextCaption), "MEASURED EVIDENCE");
    panel.addAndMakeVisible (evidenceText);

    scopeLabel.setText ("Live captures measure this computer's selected audio device. Offline times measure "
                        "throughput. The capture tap is before hardware delivery. Instance slots 1-16 each preserve "
                        "their own plug-in target, starting state, MIDI channel, and gain.",
                        juce::dontSendNotification);
    scopeLabel.setFont (juce::Font (12.0f));
    addCaptionLabel (panel, *caption (scopeCaption), "MEASUREMENT SCOPE");
    panel.addAndMakeVisible (scopeLabel);

    addSectionControl (panel, auditionSignalBox, caption (auditionSignalCaption), "AUDITION / ANALYSIS SIGNAL");
    auditionSignalBox.onChange = [this]
    {
        stopAuditionPlayback();
        loadAuditionSignal (true);
    };

    // The viewers have captions but stay usable while a test runs.
    oscillogram.setViewportIgnoreDragFlag (true);
    addCaptionLabel (panel, *caption (oscillogramCaption), "OSCILLOGRAM / MIDI INPUT EDGES / DRAG TO PAN");
    panel.addAndMakeVisible (oscillogram);

    addSectionButton (panel, auditionButton, "Play / stop recording", [this] { toggleAuditionPlayback(); });
    addSectionButton (panel, revealButton, "Reveal selected WAV", [this] { shareSelectedRecording(); });
    addSectionButton (panel, exportButton, "Export evidence ZIP", {});

    analysisPlots.setViewportIgnoreDragFlag (true);
    analysisPlots.onExpand = [this] { openAnalysisOverlay(); };
    addCaptionLabel (panel, *caption (analysisPlotsCaption), "SPECTROGRAM / FREQUENCIES / STEREO / MID-SIDE");
    panel.addAndMakeVisible (analysisPlots);
}

void MobileLab::buildFooter()
{
    versionLabel.setText (lab::makeAppTitle (lab::programVersion()), juce::dontSendNotification);
    styleLabel (versionLabel, 12.0f, false, lab::colours::captionText, 0.75f);
    versionLabel.setMouseClickGrabsKeyboardFocus (false);
    footerPanel.addAndMakeVisible (versionLabel);

    aboutButton.setButtonText ("About");
    aboutButton.setMouseClickGrabsKeyboardFocus (false);
    aboutButton.onClick = [this] { showAbout(); };
    footerPanel.addAndMakeVisible (aboutButton);

    mainContent.addAndMakeVisible (footerPanel);
}
