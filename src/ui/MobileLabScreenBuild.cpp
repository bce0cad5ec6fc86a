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
    // The height is in JUCE font units, and the weight is either bold or plain.
    label.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    // Zero keeps the label's own default. A value such as 0.75 lets JUCE squeeze a long text to 75
    // percent of its width before it is cut short with an ellipsis.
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
    // The items go in before the selection, because setSelectedId() with an id that the box does
    // not hold selects nothing.
    lab::ui::setComboItems (box, items);
    box.setSelectedId (selectedId, notification);
}
} // namespace

void MobileLab::buildHeader()
{
    controls.titleLabel.setText (lab::makeAppTitle (lab::programVersion()), juce::dontSendNotification);
    controls.titleLabel.setFont (juce::Font (24.0f, juce::Font::bold));
    controls.titleLabel.setMinimumHorizontalScale (0.65f);
    addAndMakeVisible (controls.titleLabel);

    controls.subtitleLabel.setText ("LINUX DESKTOP / VST3 + VST2 + DIAGNOSTICS", juce::dontSendNotification);
    styleLabel (controls.subtitleLabel, 11.0f, false, lab::colours::captionText);
    addAndMakeVisible (controls.subtitleLabel);

    // The position in this array is the page number given to selectPage(): "Prepare" is page 1,
    // the page applyPreparedSetup() opens. A changed order would need the same change there and in
    // the loop bound below.
    static const char* const tabTexts[] = { "Split", "Prepare", "Saved", "Evidence" };
    for (int page = 0; page < 4; ++page)
    {
        auto& tab = pages.tabButtons[(size_t) page];
        tab.setButtonText (tabTexts[page]);
        // The page number is captured by value, since the loop variable is gone by the time a tab
        // is clicked.
        tab.onClick = [this, page] { selectPage (page); };
        addAndMakeVisible (tab);
    }

    // Only the look is set here; installRunHandlers() connects the clicks of Run and Stop.
    controls.runButton.setColour (juce::TextButton::buttonColourId, juce::Colour (lab::colours::runButtonFill));
    controls.runButton.setColour (juce::TextButton::textColourOffId, juce::Colour (lab::colours::runButtonText));
    addAndMakeVisible (controls.runButton);

    controls.stopButton.setColour (juce::TextButton::textColourOffId, juce::Colour (lab::colours::stopButtonText));
    addAndMakeVisible (controls.stopButton);

    controls.statusLabel.setFont (juce::Font (12.0f));
    addAndMakeVisible (controls.statusLabel);
}

void MobileLab::buildSetupSections()
{
    auto& panel = pages.setupSections;

    controls.searchEditor.setMultiLine (false);
    controls.searchEditor.setReturnKeyStartsNewLine (false);
    controls.searchEditor.setTextToShowWhenEmpty ("Search plug-ins (name, format, vendor)...",
                                                  juce::Colour (lab::colours::placeholderText));
    styleTextField (controls.searchEditor);
    // A drag that starts in the field selects text instead of scrolling a viewport around it.
    controls.searchEditor.setViewportIgnoreDragFlag (true);
    addSectionControl (panel, controls.searchEditor, caption (searchCaption), "SEARCH PLUG-INS");
    addSectionButton (panel, controls.clearSearchButton, "Clear", {});

    styleLabel (controls.matchSummaryLabel, 11.0f, false, lab::colours::captionText);
    panel.addAndMakeVisible (controls.matchSummaryLabel);

    // The list of matches stands without a caption of its own, hence the null pointer.
    addSectionControl (panel, controls.targetMatchList, nullptr, {});

    addSectionControl (panel, controls.targetBox, caption (targetCaption), "ACTIVE SLOT TARGET (THIS COMPUTER)");
    addSectionButton (panel, controls.refreshPluginsButton, "Refresh plug-ins", {});
    addSectionButton (panel, controls.addPluginButton, "Add plug-in...", {});

    // The asynchronous notification is delivered from the message loop after this method has
    // returned. A change handler therefore runs once all the controls below exist, and can set up
    // whatever depends on the first choice. The boxes filled with dontSendNotification start
    // silently.
    setItems (controls.executionBox, lab::ui::executionItems(), 1, juce::sendNotificationAsync);
    addSectionControl (panel, controls.executionBox, caption (executionCaption), "EXECUTION");
    setItems (controls.lifecycleBox, lab::ui::lifecycleItems(), 1, juce::dontSendNotification);
    addSectionControl (panel, controls.lifecycleBox, caption (lifecycleCaption), "PLUG-IN LIFECYCLE");
    // The item id is the number of instances: applyPreparedSetup() selects setup.instances
    // directly as the id, so id 1 stands for one instance. Renumbering the items would break that.
    setItems (controls.instanceCountBox, lab::ui::instanceCountItems(), 1, juce::dontSendNotification);
    addSectionControl (panel, controls.instanceCountBox, caption (instanceCountCaption), "INSTANCE COUNT (1-16)");
    setItems (controls.routingBox, lab::ui::routingItems(), 1, juce::sendNotificationAsync);
    addSectionControl (panel, controls.routingBox, caption (routingCaption), "ROUTING");

    styleLabel (controls.slotEditingLabel, 12.0f, true, lab::colours::slotEditingText, 0.75f);
    panel.addAndMakeVisible (controls.slotEditingLabel);

    addSectionControl (panel, controls.instanceRoster, caption (instanceRosterCaption),
                       "INSTANCE SLOTS (CLICK SLOT TO CUSTOMIZE)");

    setItems (controls.slotMidiChannelBox, lab::ui::midiChannelItems(), 1, juce::dontSendNotification);
    addSectionControl (panel, controls.slotMidiChannelBox, caption (slotMidiChannelCaption), "SLOT MIDI CHANNEL");
    // The gain is a plain factor from 0 to 4 in steps of 0.05. It starts at 1, which leaves the
    // level unchanged; 4 is about 12 dB louder.
    configureSlider (controls.slotGainSlider, 0.0, 4.0, 0.05, 1.0, " x");
    addSectionControl (panel, controls.slotGainSlider, caption (slotGainCaption), "SLOT MIX GAIN");

    addSectionButton (panel, controls.applySlotToAllButton, "Apply slot to all", {});
    addSectionButton (panel, controls.resetSlotButton, "Reset slot state", {});
    addSectionButton (panel, controls.pluginControlsButton, "Plug-in controls", {});
    addSectionButton (panel, controls.playLiveButton, "Play plug-in live", {});

    addSectionControl (panel, controls.midiInputBox, caption (midiInputCaption), "LIVE MIDI INPUT");
    addSectionButton (panel, controls.refreshMidiButton, "Refresh MIDI inputs", {});

    live.keyboard.setKeyWidth (32.0f);
    live.keyboard.setScrollButtonWidth (30);
    // MIDI notes 24 to 108 run from a C to a C, seven octaves or 85 keys. The range is set before
    // the first visible key because JUCE limits that key to the range. Note 48 lies an octave
    // below middle C, which is note 60.
    live.keyboard.setAvailableRange (24, 108);
    live.keyboard.setLowestVisibleKey (48);
    // Sliding across the keys has to play them, not scroll the page.
    live.keyboard.setViewportIgnoreDragFlag (true);
    addSectionControl (panel, live.keyboard, caption (keyboardCaption), "PLAY NOTES / LIVE PLUG-IN");

    addSectionButton (panel, controls.allNotesOffButton, "All notes off", {});
    // The empty handler leaves the click to installSavedTestActionHandlers(), which also connects
    // the source file, audio settings, prepare, replay, compare and export buttons.
    addSectionButton (panel, controls.importStateButton, "Import raw plug-in state", {});

    setItems (controls.sourceBox, lab::ui::sourceItems(), 1, juce::sendNotificationAsync);
    addSectionControl (panel, controls.sourceBox, caption (sourceCaption), "SOURCE");
    addSectionButton (panel, controls.chooseSourceFileButton, "Choose audio or MIDI file", {});

    // Describes the state at start-up, before a file has been imported or a slot customised.
    controls.slotStatusLabel.setText ("Choose a file for imported sources. State: factory default.",
                                      juce::dontSendNotification);
    controls.slotStatusLabel.setFont (juce::Font (12.0f));
    controls.slotStatusLabel.setMinimumHorizontalScale (0.7f);
    addSectionControl (panel, controls.slotStatusLabel, caption (slotStatusCaption), "SLOT STATE & IMPORTED SOURCE");

    // These limits are repeated in applyPreparedSetup(), which sets range and value again for a
    // saved test; change both places together.
    configureSlider (controls.durationSlider, 1.0, 60.0, 1.0, 8.0, " s");
    addSectionControl (panel, controls.durationSlider, caption (durationCaption), "DURATION");
    // Unlike the duration, the tail may be 0, so a test can end without one.
    configureSlider (controls.tailSlider, 0.0, 5.0, 0.5, 1.0, " s");
    addSectionControl (panel, controls.tailSlider, caption (tailCaption), "RELEASE TAIL");

    setItems (controls.tempoModeBox, lab::ui::tempoModeItems(), 1, juce::dontSendNotification);
    addSectionControl (panel, controls.tempoModeBox, caption (tempoModeCaption), "TEMPO MODE");
    configureSlider (controls.bpmSlider, 10.0, 600.0, 1.0, 120.0, " BPM");
    // Needs the range set on the line before, from which JUCE works out the skew. It puts 120 BPM
    // in the middle of the travel, where a linear slider from 10 to 600 would have 305, and so
    // gives the common tempos finer control.
    controls.bpmSlider.setSkewFactorFromMidPoint (120.0);
    addSectionControl (panel, controls.bpmSlider, caption (bpmCaption), "STEADY TEMPO");

    // Return has to start a new line here, unlike in the search field, because each tempo point
    // stands on its own line.
    controls.tempoMapEditor.setMultiLine (true, true);
    controls.tempoMapEditor.setReturnKeyStartsNewLine (true);
    controls.tempoMapEditor.setScrollbarsShown (true);
    // Shown only while the field is empty. Its first line carries the ">" that asks for a gradual
    // change, which the filled-in text below does not use.
    controls.tempoMapEditor.setTextToShowWhenEmpty ("0:120>\n4:90\n8:140",
                                                    juce::Colour (lab::colours::placeholderText));
    // Beat 0 starts at 120 BPM, beat 4 changes to 90 and beat 8 to 140. With sudden changes the
    // first four beats last 2 s and the next four about 2.67 s, so beat 8 falls at about 4.67 s.
    // The text is set without notifying the listeners of the editor.
    controls.tempoMapEditor.setText ("0:120\n4:90\n8:140", juce::dontSendNotification);
    styleTextField (controls.tempoMapEditor);
    addSectionControl (panel, controls.tempoMapEditor, caption (tempoMapCaption),
                       "TEMPO MAP (BEAT:BPM, ADD > FOR GRADUAL)");

    setItems (controls.tempoPresetBox, lab::ui::tempoPresetItems(), 1, juce::dontSendNotification);
    addSectionControl (panel, controls.tempoPresetBox, nullptr, {});
    addSectionButton (panel, controls.tempoFromMidiButton, "Load from MIDI", {});

    styleLabel (controls.tempoSummaryLabel, 11.5f, false, lab::colours::captionText, 0.75f);
    panel.addAndMakeVisible (controls.tempoSummaryLabel);
    // Called only now, when the tempo mode, the steady tempo and the map all hold their first
    // values.
    refreshTempoSummary();

    // Item ids are the rates themselves, and the buffer sizes below follow the same rule. This is
    // what lets applyPreparedSetup() add and select an unlisted rate by its number. At 48000 Hz,
    // 256 frames last about 5.3 ms.
    setItems (controls.sampleRateBox, lab::ui::sampleRateItems(), 48000, juce::sendNotificationAsync);
    addSectionControl (panel, controls.sampleRateBox, caption (sampleRateCaption), "REQUESTED SAMPLE RATE");
    setItems (controls.bufferSizeBox, lab::ui::bufferSizeItems(), 256, juce::sendNotificationAsync);
    addSectionControl (panel, controls.bufferSizeBox, caption (bufferSizeCaption), "REQUESTED BUFFER SIZE");
    addSectionButton (panel, controls.audioSettingsButton, "Audio device settings...", {});

    controls.monitorToggle.setButtonText ("Monitor the live output (use headphones for input)");
    // Off at first, since playing a microphone input back through loudspeakers can cause feedback.
    controls.monitorToggle.setToggleState (false, juce::dontSendNotification);
    addSectionControl (panel, controls.monitorToggle, caption (monitorCaption), "MONITORING");
    controls.telemetryToggle.setButtonText ("Capture CPU, threads, UI and scheduled task trace");
    // On at first, in line with startup of a run, where a configuration without this setting also
    // counts as enabled.
    controls.telemetryToggle.setToggleState (true, juce::dontSendNotification);
    addSectionControl (panel, controls.telemetryToggle, caption (telemetryCaption), "PERFORMANCE TELEMETRY");
}

void MobileLab::buildSavedSections()
{
    auto& panel = pages.savedSections;

    controls.savedTestsBox.setTextWhenNothingSelected ("No saved tests");
    addSectionControl (panel, controls.savedTestsBox, caption (savedTestsCaption), "SAVED TESTS");
    // Runs when the user picks a test; fillBox() selects without notification, so refreshing the
    // list opens nothing.
    controls.savedTestsBox.onChange = [this]
    {
        // Ids start at 1 and folders at 0, so id 3 opens folder 2. With nothing selected the id is
        // 0 and the index -1, which openSavedTest() rejects. A choice made while the lab is busy
        // is ignored.
        if (! isBusy())
            openSavedTest (controls.savedTestsBox.getSelectedId() - 1);
    };
    addSectionButton (panel, controls.prepareButton, "Prepare saved test", {});
    addSectionButton (panel, controls.replayButton, "Replay saved test", {});
    // Recycling, restoring and emptying receive their handlers right here, unlike the two buttons
    // above.
    addSectionButton (panel, controls.recycleButton, "Recycle saved test", [this] { recycleShownTest(); });

    controls.recycledTestsBox.setTextWhenNothingSelected ("Recycle bin is empty");
    addSectionControl (panel, controls.recycledTestsBox, caption (recycledTestsCaption), "RECYCLED TESTS");
    addSectionButton (panel, controls.restoreButton, "Restore recycled test", [this] { restoreRecycledTest(); });
    addSectionButton (panel, controls.emptyRecycleBinButton, "Empty recycle bin", [this] { emptyRecycleBin(); });

    // Both comparison boxes show this until refreshSavedTests() fills them and supplies its own
    // text for the empty case.
    controls.compareReferenceBox.setTextWhenNothingSelected ("Need 2 saved tests");
    addSectionControl (panel, controls.compareReferenceBox, caption (compareReferenceCaption), "COMPARE REFERENCE (A)");
    controls.compareCandidateBox.setTextWhenNothingSelected ("Need 2 saved tests");
    addSectionControl (panel, controls.compareCandidateBox, caption (compareCandidateCaption), "COMPARE CANDIDATE (B)");
    addSectionButton (panel, controls.compareButton, "Compare selected tests", {});
}

void MobileLab::buildEvidenceSections()
{
    auto& panel = pages.evidenceSections;

    // The evidence text and the scope line have captions but stay usable while the lab is busy.
    evidence.evidenceText.setMultiLine (true, true);
    // Read-only text can still be selected and copied.
    evidence.evidenceText.setReadOnly (true);
    evidence.evidenceText.setScrollbarsShown (true);
    evidence.evidenceText.setFont (juce::Font (14.0f));
    evidence.evidenceText.setColour (juce::TextEditor::backgroundColourId,
                                     juce::Colour (lab::colours::textFieldBackground));
    evidence.evidenceText.setColour (juce::TextEditor::textColourId, juce::Colour (lab::colours::textFieldText));
    evidence.evidenceText.setViewportIgnoreDragFlag (true);
    addCaptionLabel (panel, *caption (evidenceTextCaption), "MEASURED EVIDENCE");
    panel.addAndMakeVisible (evidence.evidenceText);

    controls.scopeLabel.setText (
        "Live captures measure this computer's selected audio device. Offline times measure "
        "throughput. The capture tap is before hardware delivery. Instance slots 1-16 each preserve "
        "their own plug-in target, starting state, MIDI channel, and gain.",
        juce::dontSendNotification);
    controls.scopeLabel.setFont (juce::Font (12.0f));
    addCaptionLabel (panel, *caption (scopeCaption), "MEASUREMENT SCOPE");
    panel.addAndMakeVisible (controls.scopeLabel);

    addSectionControl (panel, controls.auditionSignalBox, caption (auditionSignalCaption),
                       "AUDITION / ANALYSIS SIGNAL");
    // Playback stops before another signal is loaded, so that the recording heard and the one
    // shown do not differ.
    controls.auditionSignalBox.onChange = [this]
    {
        stopAuditionPlayback();
        loadAuditionSignal (true);
    };

    // The viewers have captions but stay usable while a test runs.
    evidence.oscillogram.setViewportIgnoreDragFlag (true);
    addCaptionLabel (panel, *caption (oscillogramCaption), "OSCILLOGRAM / MIDI INPUT EDGES / DRAG TO PAN");
    panel.addAndMakeVisible (evidence.oscillogram);

    addSectionButton (panel, controls.auditionButton, "Play / stop recording", [this] { toggleAuditionPlayback(); });
    addSectionButton (panel, controls.revealButton, "Reveal selected WAV", [this] { shareSelectedRecording(); });
    addSectionButton (panel, controls.exportButton, "Export evidence ZIP", {});

    evidence.analysisPlots.setViewportIgnoreDragFlag (true);
    // The plots only report the wish to expand; opening the overlay is left to the main screen.
    evidence.analysisPlots.onExpand = [this] { openAnalysisOverlay(); };
    addCaptionLabel (panel, *caption (analysisPlotsCaption), "SPECTROGRAM / FREQUENCIES / STEREO / MID-SIDE");
    panel.addAndMakeVisible (evidence.analysisPlots);
}

void MobileLab::buildFooter()
{
    controls.versionLabel.setText (lab::makeAppTitle (lab::programVersion()), juce::dontSendNotification);
    styleLabel (controls.versionLabel, 12.0f, false, lab::colours::captionText, 0.75f);
    // Clicking the version text or the About button leaves the keyboard focus where it was, for
    // instance in a text field being edited.
    controls.versionLabel.setMouseClickGrabsKeyboardFocus (false);
    pages.footerPanel.addAndMakeVisible (controls.versionLabel);

    controls.aboutButton.setButtonText ("About");
    controls.aboutButton.setMouseClickGrabsKeyboardFocus (false);
    controls.aboutButton.onClick = [this] { showAbout(); };
    pages.footerPanel.addAndMakeVisible (controls.aboutButton);

    // The footer belongs to the main content, not to the window itself as the header controls do,
    // so it takes its place along with the page content.
    pages.mainContent.addAndMakeVisible (pages.footerPanel);
}
