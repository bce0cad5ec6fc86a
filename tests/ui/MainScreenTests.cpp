// A fresh main screen under the test display, with its own storage root and home folder: its
// size, status, controls and their defaults, what it announces once the message loop runs, and
// its teardown while a pass is still running.
#include "support/StubProcessor.h"
#include "support/TestSupport.h"
#include "ui/MobileLab.h"

#include "model/FactoryMidi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace
{
// SetUp runs before the test body builds its MobileLab, and the screen is a local of that body, so
// both its constructor and its destructor see the temporary HOME. TearDown puts the old value back
// afterwards. HOME belongs to the whole process, so two of these tests must not run at once in one
// process.
class MainScreen : public testing::Test
{
protected:
    void SetUp() override
    {
        // getenv returns a pointer into the environment, which a later setenv may invalidate, so
        // the value is copied into a string before HOME is changed. A null result is mapped to an
        // empty string because std::string cannot be built from a null pointer.
        const auto* previous = std::getenv ("HOME");
        previousHome = previous != nullptr ? previous : "";
        const auto home = lab::test::makeTempFolder ("home");
        // The last argument makes setenv replace an existing HOME. setenv copies the text, so the
        // temporary String behind toRawUTF8 may go away after the call.
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { setenv ("HOME", previousHome.c_str(), 1); }

    std::string previousHome;
};

// Returns the rows in display order as id and text pairs, so one comparison covers wording, order
// and ids together. The ids matter as much as the texts, since getSelectedId reports an id and not
// a row position.
std::vector<std::pair<int, juce::String>> itemsOf (const juce::ComboBox& box)
{
    std::vector<std::pair<int, juce::String>> items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.emplace_back (box.getItemId (i), box.getItemText (i));
    return items;
}

// Counts the change notifications of every combo box and slider it is attached to.
struct ChangeCounter : juce::ComboBox::Listener, juce::Slider::Listener
{
    // Indexing the map creates a missing entry as zero before it is incremented, so the first
    // notification counts as 1. Boxes and sliders share one map because both are keyed by their
    // juce::Component base pointer.
    void comboBoxChanged (juce::ComboBox* box) override { ++changes[box]; }
    void sliderValueChanged (juce::Slider* slider) override { ++changes[slider]; }
    std::map<juce::Component*, int> changes;
};

// Works in a fixed order: it reads what the constructor has already set, attaches listeners, lets
// the message loop run, and then checks values and notification counts. Pumping earlier would
// deliver the queued notifications before the counter is there to see them.
TEST_F (MainScreen, freshScreenShowsReadyWithItsDefaults)
{
    MobileLab screen;
    EXPECT_EQ (screen.getWidth(), 440);
    EXPECT_EQ (screen.getHeight(), 860);
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Ready / standalone desktop host");
    EXPECT_EQ (screen.controls.titleLabel.getText(), "ZOLV Tool v1.0");
    EXPECT_EQ (screen.controls.versionLabel.getText(), "ZOLV Tool v1.0");
    EXPECT_EQ (screen.pages.pageIndex, 0);
    EXPECT_EQ (screen.hosting.activeSlot, 0);
    EXPECT_EQ (screen.run.runState, MobileLab::RunState::idle);
    EXPECT_TRUE (screen.run.appActive);
    EXPECT_TRUE (screen.evidence.evidenceText.getText().startsWith ("Choose Play plug-in live or Plug-in controls"));
    EXPECT_TRUE (screen.evidence.evidenceText.isReadOnly());
    EXPECT_EQ (screen.controls.slotStatusLabel.getText(),
               "Choose a file for imported sources. State: factory default.");
    EXPECT_EQ (screen.controls.tempoMapEditor.getText(), "0:120\n4:90\n8:140");
    EXPECT_TRUE (screen.controls.telemetryToggle.getToggleState());
    EXPECT_FALSE (screen.controls.monitorToggle.getToggleState());
    // The slots hold their own copy of the defaults that the controls show: channel 0 corresponds
    // to id 1 in the channel box, and a gain of 1.0 to the slider text "1.00 x".
    for (const auto& slot : screen.hosting.slots)
    {
        EXPECT_EQ (slot.target, "builtin:synth");
        EXPECT_EQ (slot.midiChannel, 0);
        EXPECT_DOUBLE_EQ (slot.gain, 1.0);
    }

    // announced says whether the initial selection reaches listeners once through the message loop
    // or is made silently. An id of 0 is what a ComboBox reports when nothing is selected, as for
    // the saved tests box on a fresh screen. The rate and buffer boxes use the value itself as the
    // id, hence 48000 and 256.
    struct Selection { juce::ComboBox& box; int id; bool announced; };
    const Selection selections[] = {
        { screen.controls.executionBox, 1, true },      { screen.controls.lifecycleBox, 1,
                                                          false },   { screen.controls.instanceCountBox, 1, false },
        { screen.controls.routingBox, 1, true },        { screen.controls.slotMidiChannelBox, 1,
                                                          false }, { screen.controls.sourceBox, 1, true },
        { screen.controls.tempoModeBox, 1, false },     { screen.controls.tempoPresetBox, 1,
                                                          false }, { screen.controls.sampleRateBox, 48000, true },
        { screen.controls.bufferSizeBox, 256, true },   { screen.controls.targetBox, 1,
                                                          false },      { screen.controls.savedTestsBox, 0, false },
    };
    // text is what the slider makes of value, so it pins both the unit and the number of decimals:
    // a tail of 1 reads "1.0 s", while a duration of 8 reads "8 s".
    struct SliderCase { juce::Slider& slider; double minimum, maximum, step, value; const char* text; };
    const SliderCase sliders[] = {
        { screen.controls.slotGainSlider, 0, 4, 0.05, 1, "1.00 x" }, { screen.controls.durationSlider, 1, 60, 1, 8,
                                                                       "8 s" },
        { screen.controls.tailSlider, 0, 5, 0.5, 1, "1.0 s" },       { screen.controls.bpmSlider, 10, 600, 1, 120,
                                                                       "120 BPM" },
    };

    // The announced selections and the slider values reach their listeners once the loop runs.
    ChangeCounter counter;
    // The listeners are attached after construction, yet they still receive the initial changes,
    // because those are delivered asynchronously.
    for (const auto& s : selections)
        s.box.addListener (&counter);
    for (const auto& s : sliders)
        s.slider.addListener (&counter);
    // Shows that nothing was delivered while attaching, so the counts below come from the message
    // loop. This check has to stay ahead of the lookups further down, because indexing the map
    // adds entries.
    EXPECT_TRUE (counter.changes.empty());
    lab::test::pumpMessages (100);

    for (const auto& s : selections)
    {
        EXPECT_EQ (s.box.getSelectedId(), s.id) << s.box.getTextWhenNothingSelected();
        // For a box that sent nothing, the lookup creates an entry of zero, so silent selections
        // compare with 0 without a separate search. An expected 1 also fails on a duplicate
        // notification.
        EXPECT_EQ (counter.changes[&s.box], s.announced ? 1 : 0) << s.box.getText();
    }
    for (const auto& s : sliders)
    {
        EXPECT_DOUBLE_EQ (s.slider.getMinimum(), s.minimum);
        EXPECT_DOUBLE_EQ (s.slider.getMaximum(), s.maximum);
        EXPECT_DOUBLE_EQ (s.slider.getInterval(), s.step);
        EXPECT_DOUBLE_EQ (s.slider.getValue(), s.value);
        EXPECT_EQ (s.slider.getTextFromValue (s.value), s.text);
        // With this flag set, a drag that starts on the slider moves its value instead of
        // scrolling the viewport around it.
        EXPECT_TRUE (s.slider.getViewportIgnoreDragFlag());
        EXPECT_EQ (counter.changes[&s.slider], 1) << s.text;
        // Detaching here and in the loop below keeps the tab click later in the test out of the
        // counts. It also leaves no control holding a pointer to the counter, which is declared
        // after the screen and so is destroyed before it.
        s.slider.removeListener (&counter);
    }
    for (const auto& s : selections)
        s.box.removeListener (&counter);
    // The tempo slider is skewed so that 120 BPM sits at the middle of its travel. On a linear
    // scale from 10 to 600 the middle would be 305, and 120 would sit at 110 / 590, about 0.19.
    EXPECT_NEAR (screen.controls.bpmSlider.valueToProportionOfLength (120.0), 0.5, 1e-9);

    // Looks and scrolling.
    EXPECT_EQ (&screen.getLookAndFeel(), &screen.pages.screenLookAndFeel);
    // The colour is looked up through the screen, so it also shows that the look-and-feel in use
    // supplies it and not just that the right object is attached.
    EXPECT_EQ (screen.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xff0a0a0f));
    // Both viewports scroll vertically. In nonHover mode a drag scrolls for input sources that
    // cannot hover, such as touch, while a mouse drag does not.
    for (auto* viewport : { &screen.pages.mainViewport, &screen.pages.evidenceViewport })
    {
        EXPECT_EQ (viewport->getScrollBarThickness(), 20);
        EXPECT_EQ (&viewport->getVerticalScrollBar().getLookAndFeel(), &screen.pages.scrollbarLookAndFeel);
        EXPECT_EQ (viewport->getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::nonHover);
        EXPECT_FALSE (viewport->isHorizontalScrollBarShown());
        EXPECT_EQ (viewport->getParentComponent(), &screen);
    }

    // Every control the setup shows lies inside its panel.
    ASSERT_TRUE (screen.pages.setupSections.isVisible());
    // A child's getBounds is relative to its parent and getLocalBounds starts at 0, 0, so the two
    // rectangles share one coordinate space and can be compared directly. Hidden children are
    // skipped, so a control that becomes visible later is not covered here.
    for (auto* child : screen.pages.setupSections.getChildren())
    {
        if (child->isVisible())
        {
            EXPECT_TRUE (screen.pages.setupSections.getLocalBounds().contains (child->getBounds())) << child->getName();
        }
    }
    EXPECT_EQ (screen.pages.setupSections.getHeadings().size(), 4u);

    // triggerClick posts the click as a message instead of handling it on the spot, so pageIndex
    // moves from 0 to 2 once the loop has run.
    screen.pages.tabButtons[2].triggerClick();
    lab::test::pumpMessages (30);
    EXPECT_EQ (screen.pages.pageIndex, 2);
}

// Reads the contents of the controls straight after construction without pumping messages, so the
// items, texts, parents and list order checked here must be in place when the constructor returns.
TEST_F (MainScreen, controlsCatalogue)
{
    MobileLab screen;

    using Items = std::vector<std::pair<int, juce::String>>;
    // The extra parentheses around the expected Items, and around the pairs further down, are
    // needed because the preprocessor would otherwise split the macro arguments at the commas
    // inside the braces or the template brackets.
    EXPECT_EQ (itemsOf (screen.controls.executionBox),
               (Items { { 1, "Offline render" }, { 2, "Live device recording" }, { 3, "Online vs offline null test" } }));
    EXPECT_EQ (itemsOf (screen.controls.lifecycleBox),
               (Items { { 1, "Cold start / reopen for every pass" }, { 2, "Warm start / keep the same instances" } }));
    EXPECT_EQ (itemsOf (screen.controls.routingBox), (Items { { 1, "Parallel sum" }, { 2, "Serial chain" } }));
    EXPECT_EQ (itemsOf (screen.controls.tempoModeBox), (Items { { 1, "Steady tempo" }, { 2, "Variable tempo map" } }));
    // Each id is the sample rate in hertz, so the selected id can be used as the rate without a
    // table. The buffer box does the same with its frame counts. Renumbering these rows would
    // break that link.
    EXPECT_EQ (itemsOf (screen.controls.sampleRateBox),
               (Items { { 44100, "44,100 Hz" }, { 48000, "48,000 Hz" }, { 88200, "88,200 Hz" }, { 96000, "96,000 Hz" },
                        { 176400, "176,400 Hz" }, { 192000, "192,000 Hz" }, { 352800, "352,800 Hz" },
                        { 384000, "384,000 Hz" }, { 705600, "705,600 Hz" }, { 768000, "768,000 Hz" } }));
    EXPECT_EQ (itemsOf (screen.controls.bufferSizeBox),
               (Items { { 32, "32 frames" }, { 64, "64 frames" }, { 128, "128 frames" }, { 256, "256 frames" },
                        { 512, "512 frames" }, { 1024, "1024 frames" }, { 2048, "2048 frames" }, { 4096, "4096 frames" } }));

    const auto counts = itemsOf (screen.controls.instanceCountBox);
    // The size checks in this test use ASSERT so that a wrong count ends the test before front,
    // back or an index reads outside the vector.
    ASSERT_EQ (counts.size(), 16u);
    EXPECT_EQ (counts.front(), (std::pair<int, juce::String> (1, "1 instance")));
    EXPECT_EQ (counts[1], (std::pair<int, juce::String> (2, "2 instances")));
    EXPECT_EQ (counts.back(), (std::pair<int, juce::String> (16, "16 instances")));

    const auto channels = itemsOf (screen.controls.slotMidiChannelBox);
    // Ids run one ahead of the channel number because 0 is reserved for no selection: id 1 is any
    // channel, id 2 is channel 1 and id 17 is channel 16. That gives 16 channels plus one, so 17
    // rows.
    ASSERT_EQ (channels.size(), 17u);
    EXPECT_EQ (channels[0], (std::pair<int, juce::String> (1, "Any MIDI ch")));
    EXPECT_EQ (channels[1], (std::pair<int, juce::String> (2, "Ch 1")));
    EXPECT_EQ (channels[16], (std::pair<int, juce::String> (17, "Ch 16")));

    const auto presets = itemsOf (screen.controls.tempoPresetBox);
    ASSERT_EQ (presets.size(), 9u);
    EXPECT_EQ (presets[0].second, "Presets...");
    EXPECT_EQ (presets[5].second, "Gradual accelerando (90> -> 150)");
    EXPECT_EQ (presets[8], (std::pair<int, juce::String> (9, "Use current BPM at beat 0")));

    // The factory rows first, in catalogue order, then the fixed sources; no saved notes yet.
    const auto& catalogue = lab::factoryMidiSequences();
    const auto sources = itemsOf (screen.controls.sourceBox);
    // Factory rows take ids from 1 upwards by position, while the four fixed sources start at
    // 100001, so adding a factory sequence does not shift their ids. With 10 sequences there would
    // be 14 rows, the factory ids ending at 10. The size check also guarantees that stepping back
    // four rows from the end stays inside the vector.
    ASSERT_EQ (sources.size(), catalogue.size() + 4);
    for (size_t i = 0; i < catalogue.size(); ++i)
        EXPECT_EQ (sources[i], (std::pair<int, juce::String> ((int) i + 1, catalogue[i].title)));
    EXPECT_EQ (Items (sources.end() - 4, sources.end()),
               (Items { { 100001, "None / silence" }, { 100002, "Imported audio" }, { 100003, "Imported MIDI" },
                        { 100004, "Live audio input" } }));

    // These are the texts a box shows while nothing is selected, not items in it, so they would
    // not turn up in itemsOf. Both comparison boxes ask for two tests because a comparison needs a
    // reference and a candidate.
    EXPECT_EQ (screen.controls.savedTestsBox.getTextWhenNothingSelected(), "No saved tests");
    EXPECT_EQ (screen.controls.recycledTestsBox.getTextWhenNothingSelected(), "Recycle bin is empty");
    EXPECT_EQ (screen.controls.compareReferenceBox.getTextWhenNothingSelected(), "Need 2 saved tests");
    EXPECT_EQ (screen.controls.compareCandidateBox.getTextWhenNothingSelected(), "Need 2 saved tests");
    EXPECT_EQ (screen.controls.searchEditor.getTextToShowWhenEmpty(), "Search plug-ins (name, format, vendor)...");
    EXPECT_EQ (screen.controls.subtitleLabel.getText(), "LINUX DESKTOP / VST3 + VST2 + DIAGNOSTICS");

    // Buttons with their texts, and whether the busy list holds them.
    struct ButtonCase { juce::Button& button; const char* text; bool busy; };
    // The table refers to the juce::Button base so that push buttons, tabs and toggles can share
    // it. Run, Stop, the tabs and About are expected outside the busy list; the remaining rows
    // must be in it.
    const ButtonCase buttons[] = {
        { screen.controls.runButton, "Run test", false },
        { screen.controls.stopButton, "Stop", false },
        { screen.pages.tabButtons[0], "All", false },   // the start size is too narrow to split
        { screen.pages.tabButtons[3], "Evidence", false },
        { screen.controls.clearSearchButton, "Clear", true },
        { screen.controls.refreshPluginsButton, "Refresh plug-ins", true },
        { screen.controls.addPluginButton, "Add plug-in...", true },
        { screen.controls.applySlotToAllButton, "Apply slot to all", true },
        { screen.controls.resetSlotButton, "Reset slot state", true },
        { screen.controls.pluginControlsButton, "Plug-in controls", true },
        { screen.controls.playLiveButton, "Play plug-in live", true },
        { screen.controls.refreshMidiButton, "Refresh MIDI inputs", true },
        { screen.controls.allNotesOffButton, "All notes off", true },
        { screen.controls.importStateButton, "Import raw plug-in state", true },
        { screen.controls.chooseSourceFileButton, "Choose audio or MIDI file", true },
        { screen.controls.tempoFromMidiButton, "Load from MIDI", true },
        { screen.controls.audioSettingsButton, "Audio device settings...", true },
        { screen.controls.monitorToggle, "Monitor the live output (use headphones for input)", true },
        { screen.controls.telemetryToggle, "Capture CPU, threads, UI and scheduled task trace", true },
        { screen.controls.prepareButton, "Prepare saved test", true },
        { screen.controls.replayButton, "Replay saved test", true },
        { screen.controls.recycleButton, "Recycle saved test", true },
        { screen.controls.restoreButton, "Restore recycled test", true },
        { screen.controls.emptyRecycleBinButton, "Empty recycle bin", true },
        { screen.controls.compareButton, "Compare selected tests", true },
        { screen.controls.auditionButton, "Play / stop recording", true },
        { screen.controls.revealButton, "Reveal selected WAV", true },
        { screen.controls.exportButton, "Export evidence ZIP", true },
        { screen.controls.aboutButton, "About", false },
    };
    // Looks for the control by address, so it tests for this very object and not for one with the
    // same text or name.
    const auto isBusy = [&screen] (juce::Component& c)
    { return std::find (screen.controls.busyControls.begin(), screen.controls.busyControls.end(),
                        &c) != screen.controls.busyControls.end(); };
    for (const auto& b : buttons)
    {
        EXPECT_EQ (b.button.getButtonText(), b.text);
        EXPECT_EQ (isBusy (b.button), b.busy) << b.text;
    }

    // The busy list in order: setup, saved, then the audition box and the evidence buttons.
    const std::vector<juce::Component*> busy {
        &screen.controls.searchEditor, &screen.controls.clearSearchButton, &screen.controls.targetMatchList,
        &screen.controls.targetBox, &screen.controls.refreshPluginsButton, &screen.controls.addPluginButton,
        &screen.controls.executionBox, &screen.controls.lifecycleBox, &screen.controls.instanceCountBox,
        &screen.controls.routingBox, &screen.controls.instanceRoster, &screen.controls.slotMidiChannelBox,
        &screen.controls.slotGainSlider, &screen.controls.applySlotToAllButton, &screen.controls.resetSlotButton,
        &screen.controls.pluginControlsButton, &screen.controls.playLiveButton, &screen.controls.midiInputBox,
        &screen.controls.refreshMidiButton, &screen.live.keyboard, &screen.controls.allNotesOffButton,
        &screen.controls.importStateButton, &screen.controls.sourceBox, &screen.controls.chooseSourceFileButton,
        &screen.controls.slotStatusLabel, &screen.controls.durationSlider, &screen.controls.tailSlider,
        &screen.controls.tempoModeBox, &screen.controls.bpmSlider, &screen.controls.tempoMapEditor,
        &screen.controls.tempoPresetBox, &screen.controls.tempoFromMidiButton, &screen.controls.sampleRateBox,
        &screen.controls.bufferSizeBox, &screen.controls.audioSettingsButton, &screen.controls.monitorToggle,
        &screen.controls.telemetryToggle, &screen.controls.savedTestsBox, &screen.controls.prepareButton,
        &screen.controls.replayButton, &screen.controls.recycleButton, &screen.controls.recycledTestsBox,
        &screen.controls.restoreButton, &screen.controls.emptyRecycleBinButton, &screen.controls.compareReferenceBox,
        &screen.controls.compareCandidateBox, &screen.controls.compareButton, &screen.controls.auditionSignalBox,
        &screen.controls.auditionButton, &screen.controls.revealButton, &screen.controls.exportButton,
    };
    // Comparing whole vectors checks order and length as well as membership, so a missing, extra,
    // repeated or moved control fails. A control added to the busy list needs its entry at the
    // same position in the expected list.
    EXPECT_EQ (screen.controls.busyControls, busy);

    // Drags on lists, sliders, the keyboard, the search field and the evidence text never scroll.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &screen.controls.targetMatchList, &screen.controls.instanceRoster, &screen.controls.searchEditor,
             &screen.evidence.evidenceText, &screen.live.keyboard, &screen.controls.slotGainSlider,
             &screen.controls.durationSlider, &screen.controls.tailSlider, &screen.controls.bpmSlider })
        EXPECT_TRUE (c->getViewportIgnoreDragFlag()) << c->getName();
    // The counterpart to the loop above: a drag that starts on one of these may still scroll the
    // page. The initializer_list type is spelled out because the pointers have different classes
    // and a plain braced list would not deduce a common one.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &screen.controls.tempoMapEditor, &screen.controls.targetBox, &screen.controls.runButton })
        EXPECT_FALSE (c->getViewportIgnoreDragFlag());

    // Captions: their texts, in the panel of their control.
    struct CaptionCase { MobileLab::Caption caption; const char* text; juce::Component& panel; };
    auto& setup = screen.pages.setupSections;
    auto& saved = screen.pages.savedSections;
    auto& evidence = screen.pages.evidenceSections;
    // The table samples the captions from the three panels. The enum value serves as the index
    // into captionLabels, so reordering the enum without the labels would pair texts with the
    // wrong controls.
    const CaptionCase captions[] = {
        { MobileLab::searchCaption, "SEARCH PLUG-INS", setup },
        { MobileLab::targetCaption, "ACTIVE SLOT TARGET (THIS COMPUTER)", setup },
        { MobileLab::instanceRosterCaption, "INSTANCE SLOTS (CLICK SLOT TO CUSTOMIZE)", setup },
        { MobileLab::keyboardCaption, "PLAY NOTES / LIVE PLUG-IN", setup },
        { MobileLab::slotStatusCaption, "SLOT STATE & IMPORTED SOURCE", setup },
        { MobileLab::bpmCaption, "STEADY TEMPO", setup },
        { MobileLab::tempoMapCaption, "TEMPO MAP (BEAT:BPM, ADD > FOR GRADUAL)", setup },
        { MobileLab::telemetryCaption, "PERFORMANCE TELEMETRY", setup },
        { MobileLab::compareCandidateCaption, "COMPARE CANDIDATE (B)", saved },
        { MobileLab::evidenceTextCaption, "MEASURED EVIDENCE", evidence },
        { MobileLab::scopeCaption, "MEASUREMENT SCOPE", evidence },
        { MobileLab::auditionSignalCaption, "AUDITION / ANALYSIS SIGNAL", evidence },
    };
    for (const auto& c : captions)
    {
        const auto& label = screen.controls.captionLabels[(size_t) c.caption];
        EXPECT_EQ (label.getText(), c.text);
        // Compares addresses, because a caption with the right text in the wrong panel would
        // appear on another page than its control.
        EXPECT_EQ (label.getParentComponent(), &c.panel) << c.text;
        EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xffc2c3cb)) << c.text;
        EXPECT_TRUE (label.getFont().isBold());
    }

    // The range of MIDI notes 24 to 108 spans seven octaves, or 50 white keys counting both end
    // notes. At 32 pixels each that is 1600 pixels, far wider than the 440 pixel screen, so the
    // starting position at note 48 decides which keys are seen first.
    EXPECT_EQ (screen.live.keyboard.getLowestVisibleKey(), 48);
    EXPECT_EQ (screen.live.keyboard.getRangeStart(), 24);
    EXPECT_EQ (screen.live.keyboard.getRangeEnd(), 108);
    EXPECT_FLOAT_EQ (screen.live.keyboard.getKeyWidth(), 32.0f);
    EXPECT_EQ (screen.controls.targetMatchList.getListBox().getName(), "Matching plug-ins");
    EXPECT_EQ (screen.controls.instanceRoster.getListBox().getName(), "Configured instances");
    // Formats are fetched by index, so their registration order is part of what is checked, and
    // the count rules out a third one.
    EXPECT_EQ (screen.hosting.pluginFormatManager.getNumFormats(), 2);
    EXPECT_EQ (screen.hosting.pluginFormatManager.getFormat (0)->getName(), "VST");
    EXPECT_EQ (screen.hosting.pluginFormatManager.getFormat (1)->getName(), "VST3");
    // The lookup returns null when no registered format claims the extension, so a non-null
    // pointer is enough to show that the type is supported.
    EXPECT_NE (screen.hosting.audioFormatManager.findFormatForFileExtension ("wav"), nullptr);
    EXPECT_NE (screen.hosting.audioFormatManager.findFormatForFileExtension ("mp3"), nullptr);
}

TEST_F (MainScreen, returningToTheForegroundWhileIdleSaysReady)
{
    MobileLab screen;
    // Going to the background changes the active flag but leaves the status text alone; the text
    // changes on the way back.
    screen.appMovedToBackground();
    EXPECT_FALSE (screen.isAppActive());
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Ready / standalone desktop host");
    screen.appReturnedToForeground();
    EXPECT_TRUE (screen.isAppActive());
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Ready / choose a test to continue");

    // Sets a text of its own, so that overwriting it with the ready message would show. The run
    // state is then set by hand, without an engine or worker, because the state is what decides
    // whether the message may be replaced.
    screen.controls.statusLabel.setText ("Capturing", juce::dontSendNotification);
    screen.run.runState = MobileLab::RunState::capturing;
    screen.appReturnedToForeground();
    EXPECT_EQ (screen.controls.statusLabel.getText(), "Capturing");
    // Puts the state back so that the screen is destroyed as idle and not as though a pass were
    // under way.
    screen.run.runState = MobileLab::RunState::idle;
}

// Counts its deletions; its release can be made to throw.
struct CountedProcessor : lab::test::StubProcessor
{
    // Keeps a reference to the counter, which therefore has to outlive the processor. It is atomic
    // so that the count stays correct on whichever thread the deletion happens.
    CountedProcessor (std::atomic<int>& deletedCounter, bool throwOnRelease)
        : deleted (deletedCounter), throws (throwOnRelease)
    {
    }
    // Counting in the destructor, not in releaseResources, means that an instance whose release
    // throws is still counted once it is really deleted.
    ~CountedProcessor() override { ++deleted; }
    void releaseResources() override
    {
        if (throws)
            throw std::runtime_error ("release failed");
    }
    std::atomic<int>& deleted;
    bool throws;
};

// Puts the screen by hand into the state of a running pass, with a live worker and an instance in
// each place used here to hold them, and then destroys it. The checks after the block look at what
// outlived the screen.
TEST_F (MainScreen, teardownStopsThePassJoinsTheWorkerAndDeletesEveryInstance)
{
    // Both atomics and the engine pointer are declared outside the block because the processors
    // and the worker refer to them until teardown is over, and they are read again afterwards.
    std::atomic<int> deleted { 0 };
    std::atomic<bool> workerSawFinish { false };
    std::shared_ptr<lab::Engine> engine;
    {
        auto screen = std::make_unique<MobileLab>();
        engine = std::make_shared<lab::Engine> (juce::JSON::parse ("{}"), juce::File(), nullptr);
        screen->run.engine = engine;
        screen->run.runState = MobileLab::RunState::capturing;
        // The lambda holds its own shared pointer, so the engine stays alive for the worker even
        // if the screen lets go of it first. At this point there are three owners: the local, the
        // screen and the lambda.
        screen->run.workerThread = std::thread ([engine, &workerSawFinish]
        {
            // Nothing in the test body sets finished, so the worker can leave this loop only when
            // teardown has brought that about. If it did not, a join would wait forever and the
            // test would hang instead of failing.
            while (! engine->finished.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            // The pause leaves a gap between finished being set and the flag below, so a teardown
            // that did not wait for the thread would most likely be over while the flag is still
            // false.
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            workerSawFinish = true;
        });
        // The first instance throws on release and the second does not, which shows that one
        // failure does not stop the clean-up of those after it.
        screen->run.passInstances.push_back (std::make_unique<CountedProcessor> (deleted, true));
        screen->run.passInstances.push_back (std::make_unique<CountedProcessor> (deleted, false));
        screen->run.retainedInstances.processors.push_back (std::make_unique<CountedProcessor> (deleted, true));
        // The retained set keeps its targets in a list beside the processors, so the single
        // processor gets a single target here.
        screen->run.retainedInstances.targets.add ("builtin:gain");
        screen->hosting.controlsInstance = std::make_unique<CountedProcessor> (deleted, false);
        // A SafePointer turns null when its component is destroyed, so it can be asked about the
        // screen afterwards without touching freed memory.
        juce::Component::SafePointer<MobileLab> watched (screen.get());
        // Destructors are noexcept by default, so the exceptions from the two throwing releases
        // have to be caught inside teardown. One that escaped a noexcept destructor would end the
        // process before this check could report it.
        EXPECT_NO_THROW (screen.reset());
        EXPECT_EQ (watched.getComponent(), nullptr);
    }
    EXPECT_TRUE (workerSawFinish.load()) << "the worker was joined before the screen went";
    EXPECT_TRUE (engine->stopRequested.load());
    EXPECT_TRUE (engine->finished.load());
    // Two pass instances, one retained instance and the controls instance make four. A lower count
    // means that an instance was leaked or is still held.
    EXPECT_EQ (deleted.load(), 4);
    // Of the three owners only the local is left: the screen's copy went with the screen, and the
    // worker's copy went when its thread ended.
    EXPECT_EQ (engine.use_count(), 1);
}
} // namespace
