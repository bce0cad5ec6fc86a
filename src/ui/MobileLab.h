#pragma once

#include "engine/AudioDeviceOpening.h"
#include "engine/Engine.h"
#include "engine/InstanceSlot.h"
#include "engine/LivePlayback.h"
#include "engine/SlotRules.h"
#include "engine/TargetInstantiation.h"
#include "engine/TargetList.h"
#include "model/TempoText.h"
#include "platform/MobilePlatform.h"
#include "runcontrol/AuditionSignals.h"
#include "runcontrol/RunWorkers.h"
#include "telemetry/TestTrace.h"
#include "ui/AboutOverlay.h"
#include "ui/AudioSettingsWindow.h"
#include "ui/AuditionPlayback.h"
#include "ui/ControlStates.h"
#include "ui/InstanceRoster.h"
#include "ui/PluginWindow.h"
#include "ui/TargetMatchList.h"
#include "viewers/AnalysisPlotOverlay.h"
#include "viewers/AnalysisPlots.h"
#include "viewers/Oscillogram.h"
#include "widgets/LabColourScheme.h"
#include "widgets/MainScrollbarLookAndFeel.h"
#include "widgets/OutsideTextDismissListener.h"
#include "widgets/PageWheel.h"
#include "widgets/PaintedPanel.h"
#include "widgets/ScreenLookAndFeel.h"
#include "widgets/SectionPanel.h"
#include "widgets/TouchButton.h"
#include "widgets/TouchComboBox.h"
#include "widgets/TouchTextEditor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

namespace lab
{
struct ComparisonOutcome;
struct PreparedSetup;
}

// The one main screen of the program and the controller of the lab: it owns every control and
// every piece of state that lives while the program runs. Its member files all live in this
// room and call the rooms below it (engine, run control, viewers), which know no screen; the
// self-checks and their state live in src/smoke, above it. Every operation runs on the message
// thread; only the engine (shared with the render or save thread through its pointer and atomics)
// and the device-side state of live playing and audition are touched elsewhere.
//
// Its data is grouped by the part of the screen it serves: pages, controls, evidence, dialogs,
// hosting, audioDevice, live, run and saved (audition, the self-check state and the screen-wide
// attachments stand alone); the groups are public because the self-checks and the tests drive the
// screen through its controls and read its state, while the steps only the screen calls are private.
// Members are declared in construction order and destroyed in reverse: the look-and-feels first,
// the device manager before everything that uses the device, the controls instance before its window.
class MobileLab : public PaintedPanel, private juce::Timer
{
public:
    static constexpr int defaultWidth = 440;
    static constexpr int defaultHeight = 860;

    enum class RunState
    {
        idle = 0,
        awaitingPermission = 1,
        preparing = 2,
        capturing = 3,
        saving = 4,
        exporting = 5
    };

    // Warm-start instances kept after a run, with their targets and instance ids.
    struct RetainedInstances
    {
        lab::ProcessorList processors;
        juce::StringArray targets;
        juce::Array<juce::var> instanceIds;
    };

    // The caption labels in the order the sections add them.
    enum Caption
    {
        searchCaption,
        targetCaption,
        executionCaption,
        lifecycleCaption,
        instanceCountCaption,
        routingCaption,
        instanceRosterCaption,
        slotMidiChannelCaption,
        slotGainCaption,
        midiInputCaption,
        keyboardCaption,
        sourceCaption,
        slotStatusCaption,
        durationCaption,
        tailCaption,
        tempoModeCaption,
        bpmCaption,
        tempoMapCaption,
        sampleRateCaption,
        bufferSizeCaption,
        monitorCaption,
        telemetryCaption,
        savedTestsCaption,
        recycledTestsCaption,
        compareReferenceCaption,
        compareCandidateCaption,
        evidenceTextCaption,
        scopeCaption,
        auditionSignalCaption,
        oscillogramCaption,
        analysisPlotsCaption,
        captionCount
    };

    MobileLab();
    ~MobileLab() override;

    void resized() override;

    // Lays the whole screen out in the given bounds and remembers them.
    void layoutScreen (juce::Rectangle<int> bounds);
    // Lays the screen out again on the last laid-out rectangle (the local bounds before the first).
    void relayout();

    // Shows a page (0 split or all, 1 prepare, 2 saved, 3 evidence) and lays the screen out again.
    void selectPage (int page);

    // The About card over the screen (links go to the opener, or to the desktop's browser when
    // none is given); Done, Escape or a click outside posts closeAbout, which deletes it.
    void showAbout (lab::ui::LinkOpener opener = {});

    bool isBusy() const noexcept { return run.runState != RunState::idle; }

    // Application lifecycle.
    void appMovedToBackground();
    void appReturnedToForeground();
    bool isAppActive() const noexcept { return run.appActive; }

    // Platform notifications (background, audio route changes, interruptions).
    void handleSystemNotification (const lab::mobilePlatform::Event& event);

    // Targets and slots: discovery, the target box and match list, the roster and slot lines.
    void refreshTargetMatches();
    juce::String targetDisplayName (const juce::String& identifier) const;
    void setActiveSlotTarget (const juce::String& identifier);
    void selectTargetById (const juce::String& identifier, bool selectInBox);
    juce::String resolveTarget (const juce::String& identifier, juce::PluginDescription& out,
                                const lab::TargetFinder& finder = {});
    void addPluginFile (const juce::File& file);

    // The slots: the selection, the roster and slot lines and the slots' settings.
    void updateSlotStatus();
    int instanceCount() const;
    juce::String slotTarget (int slot) const;
    void selectSlot (int slot);
    void applySlotToAll();
    void resetSlotState();

    // The controls instance of the active slot, its editor window and live playing.
    void openSlotControls (bool showWindow);
    void showPluginWindow (juce::AudioProcessor& processor);
    void playPluginLive (juce::AudioProcessor& processor, bool showWindow);
    void stopLivePlugin();
    void refreshMidiInputs();

    // The shown test: its evidence text, its recorded signals and the evidence pane.
    void showReport (const juce::var& report, bool reveal);
    void fillAuditionSignals (const std::vector<lab::AuditionSignal>& signals, bool keep);
    void clearEvidenceView (const juce::String& message);

    // Audition of the selected recorded signal and the play cursor of every viewer.
    void loadAuditionSignal (bool keepView);
    void setPlayCursor (double sample);
    void stopAuditionPlayback();
    void toggleAuditionPlayback();
    juce::File selectedAuditionFile() const;

    // The expanded analysis graphs over the screen; closing carries their view back inline.
    void openAnalysisOverlay();
    void closeAnalysisOverlay();

    // Saved tests and the recycle bin; every list is rebuilt from the storage root.
    void refreshSavedTests();
    void refreshRecycleBin();
    void openSavedTest (int index);
    bool moveToRecycleBin (const juce::File& testFolder);
    void recycleShownTest();
    void restoreRecycledTest();
    void emptyRecycleBin();

    // Test runs: from the Run button to the saved run folder (message thread only). The run
    // workers (src/runcontrol) post their results back to completePass and harnessFailureFinished.
    void startTest (const juce::var& configuration, bool replay);
    juce::String targetsLabel (const juce::var& configuration) const;
    void requestStop (const juce::String& reason, bool fromSystem);
    // Closing the program: a test that is loading or capturing ends as the Stop button ends it
    // (what was captured is saved and its report written), and quit runs once the screen is idle
    // again; a test being saved, or an export, runs to its end first. With nothing running quit
    // runs at once, and so it does on a second request while the test is ending.
    void quitWhenTestEnded (std::function<void()> quit);
    void completePass (juce::var result, juce::var analysis, juce::var comparison, const juce::String& error);
    void failRun (const juce::String& message);
    void harnessFailureFinished (const lab::FailureExportOutcome& outcome);

    // Documents picked by the user copied into the storage root.
    void importChosenFile (const juce::URL& chosen, bool rawState, int slotIndex, bool midi);

    // The evidence ZIP of the shown test.
    void exportEvidenceZip();

    // The audio device and its settings dialog. openAudioDevice opens the device for a use (see
    // lab::openAudioDevice) and returns the error text, empty when open. The note of an opening
    // that had to replace the saved device is kept in audioDevice.deviceOpeningStatus for the
    // caller's own status line or document, not shown here; the opening in audioDevice.deviceOpening.
    juce::String openAudioDevice (int inputChannels, int outputChannels, double sampleRate, int bufferSize);
    void openAudioSettings();

    // Comparison of two saved tests (the compare worker posts its outcome to compareFinished), and
    // the saved setup of the shown test run again (Replay) or loaded back into the slots and
    // controls (Prepare).
    void compareSelectedTests();
    void compareFinished (const lab::ComparisonOutcome& outcome);
    void replaySavedTest();
    void prepareSavedTest();

    // Control states: every control's enabled state (and the live button's text) derived anew
    // from the run state, live playing, the selections and the shown test.
    void updateControlStates();

    // The run configuration of the setup controls and the slots (throws on a bad tempo map).
    juce::var buildRunConfiguration();

    // Tempo editor: the variable tempo map text and a MIDI file's map.
    void tempoTextCommitted();
    void loadTempoFromMidi();
    bool sourceHasMidi() const;

    // The pages of the screen: the look-and-feels (everything uses them, so they come first), the
    // viewports, content panels and section panels, the shown page and its tabs.
    struct Pages
    {
        ScreenLookAndFeel screenLookAndFeel;
        MainScrollbarLookAndFeel scrollbarLookAndFeel;
        juce::Viewport mainViewport, evidenceViewport;
        PaintedPanel mainContent { juce::Colour (lab::colours::screenBackground), false };
        PaintedPanel evidenceContent { juce::Colour (lab::colours::screenBackground), false };
        PaintedPanel footerPanel { juce::Colour (lab::colours::screenBackground), true };
        SectionPanel setupSections { juce::Colour (lab::colours::screenBackground) };
        SectionPanel savedSections { juce::Colour (lab::colours::screenBackground) };
        SectionPanel evidenceSections { juce::Colour (lab::colours::screenBackground) };
        juce::Rectangle<int> lastLayoutBounds;
        int pageIndex = 0;
        std::array<juce::TextButton, 4> tabButtons;
    };
    Pages pages;
    std::shared_ptr<void> safeAreaSubscription;  // set by the program (src/app)

private:
    juce::VBlankAttachment displayAttachment;

public:
    // Every label, editor, list, box, slider, toggle and button of the sections, and the controls
    // disabled while busy.
    struct Controls
    {
        juce::Label titleLabel, subtitleLabel, statusLabel, matchSummaryLabel, slotEditingLabel, slotStatusLabel,
            tempoSummaryLabel, scopeLabel, versionLabel;
        std::array<juce::Label, captionCount> captionLabels;
        touchScroll::TextEditor searchEditor, tempoMapEditor;
        TargetMatchList targetMatchList;
        InstanceRoster instanceRoster;
        touchScroll::ComboBox executionBox, lifecycleBox, targetBox, instanceCountBox, routingBox, slotMidiChannelBox,
            sourceBox, tempoModeBox, tempoPresetBox, sampleRateBox, bufferSizeBox, savedTestsBox, recycledTestsBox,
            compareReferenceBox, compareCandidateBox, auditionSignalBox, midiInputBox;
        juce::Slider slotGainSlider, durationSlider, tailSlider, bpmSlider;
        touchScroll::Button<juce::ToggleButton> monitorToggle, telemetryToggle;
        touchScroll::Button<juce::TextButton> runButton { "Run test" };
        touchScroll::Button<juce::TextButton> stopButton { "Stop" };
        touchScroll::Button<juce::TextButton> clearSearchButton, refreshPluginsButton, addPluginButton,
            applySlotToAllButton, resetSlotButton, pluginControlsButton, playLiveButton, refreshMidiButton,
            allNotesOffButton, importStateButton, chooseSourceFileButton, tempoFromMidiButton, audioSettingsButton,
            prepareButton, replayButton, recycleButton, restoreButton, emptyRecycleBinButton, compareButton,
            auditionButton, revealButton, exportButton, aboutButton;
        bool tempoTextEdited = false;
        std::vector<juce::Component*> busyControls;
    };
    Controls controls;

    // The shown test's evidence: its text, graphs and oscillogram, and its recorded signals.
    struct Evidence
    {
        juce::TextEditor evidenceText;
        AnalysisPlots analysisPlots;
        lab::Oscillogram oscillogram;
        std::unique_ptr<AnalysisPlotOverlay> plotOverlay;
        juce::StringArray auditionFiles;
    };
    Evidence evidence;

    // The dialogs over the screen: the About card, the audio settings and the file chooser.
    struct Dialogs
    {
        std::unique_ptr<lab::ui::AboutOverlay> aboutOverlay;
        std::unique_ptr<AudioSettingsWindow> audioSettingsWindow;
        std::unique_ptr<juce::FileChooser> fileChooser;
    };
    Dialogs dialogs;

    // Hosting: the formats, the targets found, the slots and their sources, and the controls
    // instance of the active slot with its editor window.
    struct Hosting
    {
        juce::AudioPluginFormatManager pluginFormatManager;
        juce::AudioFormatManager audioFormatManager;
        lab::TargetDescriptions targetDescriptions;
        lab::TargetRows targetRows;
        juce::StringArray targetBoxIds;
        juce::StringArray addedPluginFiles;
        lab::InstanceSlots slots;
        int activeSlot = 0;
        juce::File importedAudioFile, importedMidiFile;
        std::unique_ptr<juce::TemporaryFile> preparedInputs;
        juce::var preparedRouting, preparedNotes;
        std::unique_ptr<juce::AudioProcessor> controlsInstance;
        juce::String controlsInstanceTarget;
        int controlsInstanceSlot = 0;
        std::unique_ptr<PluginWindow> pluginWindow;
    };
    Hosting hosting;

    // The audio device: its manager (before everything that plays through it), its saved state and
    // its last opening.
    struct AudioDevice
    {
        juce::AudioDeviceManager deviceManager;
        std::unique_ptr<juce::XmlElement> savedDeviceState;
        // "Saved audio device unavailable / opened <type>: <device>" after the last opening of the
        // device when it replaced the saved device, else empty.
        juce::String deviceOpeningStatus;
        lab::AudioDeviceOpening deviceOpening;  // the last opening of the device
    };
    AudioDevice audioDevice;

    // Live playing of the controls instance: its player, the keyboard, the MIDI inputs and the
    // device configuration it started with.
    struct Live
    {
        lab::LivePlayback livePlayback;
        touchScroll::PageWheelKeyboard keyboard { livePlayback.keyboardState,
                                                  juce::MidiKeyboardComponent::horizontalKeyboard };
        juce::StringArray midiInputIds;
        juce::var liveAudioConfiguration;
    };
    Live live;

    lab::AuditionPlayback audition { audioDevice.deviceManager };

    // The test run: its trace and engine, the pass instances and the warm set, the worker, the run
    // state and watchdogs, the run and pass folders and documents, and the system events.
    struct Run
    {
        std::shared_ptr<lab::telemetry::TestTrace> trace;
        std::shared_ptr<lab::Engine> engine;
        lab::ProcessorList passInstances;
        juce::Array<juce::var> passInstanceIds;
        RetainedInstances retainedInstances;
        juce::int64 lastInstanceId = 0;
        bool passReusedWarmInstances = false, replayRun = false;
        std::thread workerThread;
        RunState runState = RunState::idle;
        juce::int64 runGeneration = 0;
        double phaseStartMs = 0.0, lastProgressMs = 0.0;
        double deviceOpenedMs = 0.0;  // juce::Time::getMillisecondCounterHiRes when the pass opened the device
        juce::int64 lastProgressFrames = 0;
        juce::File currentRunFolder, passFolder;
        juce::var runConfiguration, passConfiguration;
        juce::var setupAudioSnapshot, captureAudioSnapshot;
        juce::var onlineResult, onlineAnalysis;
        juce::var currentReport;
        juce::String requestedMode, stopReason;
        bool stopRequested = false, inconclusive = false, loadingControls = false;
        bool captureStarted = false;        // the running test's first capture has begun
        std::function<void()> pendingQuit;  // set by quitWhenTestEnded until the test has ended
        bool appActive = true;
        // The run watchdogs' clock in milliseconds (juce::Time::getMillisecondCounterHiRes).
        std::function<double()> runClock { [] { return juce::Time::getMillisecondCounterHiRes(); } };
        juce::Array<juce::var> systemEvents;
    };
    Run run;

    // The running self-check's state, kept by the self-check room (src/smoke), which defines it:
    // empty in a program without the self-checks and until a self-check starts.
    struct SelfCheckSession;
    std::shared_ptr<SelfCheckSession> selfCheck;

    // The screen calls the self-check hooks only through this table, which the self-check room
    // fills in when a program links it (src/smoke): the screen never links against the room above.
    // Every entry stays empty in a program without the self-checks.
    struct SelfCheckHooks
    {
        void (*runCompleted) (MobileLab&, const juce::String& status, const juce::var& result) = nullptr;
        void (*runFailed) (MobileLab&, const juce::String& message) = nullptr;
        void (*beforeCapture) (MobileLab&) = nullptr;
        void (*livePlayingStarted) (MobileLab&) = nullptr;
    };
    static SelfCheckHooks selfCheckHooks;

    // The saved tests, the recycle bin and the tests chosen for comparison, as listed in their boxes.
    struct Saved
    {
        std::vector<juce::File> savedTestFolders, recycledTestFolders, compareFolders;
    };
    Saved saved;

private:
    touchScroll::OutsideTextDismissListener textDismissListener { *this };  // last: it listens to the whole screen

    void timerCallback() override;

    // Layout pieces: the first tab's text ("Split" when the flag is set, else "All") and the tabs'
    // colours by page, the four tabs in an area, and the footer at a top y of a content panel
    // (returns the content height that ends below it).
    void updateTabButtons (bool splitPossible);
    void layoutTabBar (juce::Rectangle<int> area);
    int layoutAboutFooter (juce::Component& parent, int width, int top);
    void closeAbout();

    // Targets: discovery, the first target, instantiation and a plug-in file picked by the user.
    void refreshPlugins();
    void selectFirstTarget();
    void instantiateTarget (const juce::String& identifier, double sampleRate, int blockSize,
                            lab::InstantiationCallback completion);
    void choosePluginFile();

    // The slots: the roster, the selection, custom states and the states of the warm set kept
    // after a run.
    void refreshInstanceRoster();
    void syncActiveSlotTarget();
    lab::SlotSelection slotSelection() const;
    bool slotHasCustomState (int slot) const;
    void captureControlsState();
    void releaseRetainedInstances();
    void captureRetainedStates();

    // The controls instance delivered and its editor window closed.
    void controlsInstanceDelivered (std::unique_ptr<juce::AudioProcessor> processor, const juce::String& error,
                                    juce::int64 generation, int slot, const juce::String& target, bool showWindow);
    void pluginWindowClosed();

    // The shown test's evidence text and pane, the audition cursor and sharing a recording.
    void setEvidenceText (const juce::String& text, bool keep);
    void revealEvidencePane();
    void updateAuditionCursor();
    void shareSelectedRecording();
    // Reveals a file in the file manager; when no file manager could be started the status line
    // says so and where the file is ("<headline> / xdg-open failed (exit code 3): <path>"),
    // unless it has said something else meanwhile.
    void revealInFileManager (const juce::File& file, const juce::String& headline);

    // The steps of a test run between the Run button and the save.
    void runTestClicked();
    void stopClicked();
    void microphonePermissionAnswered (bool granted, const juce::var& configuration, bool replay,
                                       juce::int64 generation);
    void runSetupAndFreezeInputs (juce::var configuration, bool replay);
    juce::StringArray instanceTargets (const juce::var& configuration) const;
    void passDeviceSetup (juce::var configuration, juce::File folder,
                          std::shared_ptr<lab::telemetry::TestTrace> passTrace, bool replay);
    void checkSettledDevice();
    void checkDeviceAndWritePassManifest();
    void continuePass();
    void testInstanceDelivered (std::unique_ptr<juce::AudioProcessor> processor, const juce::String& error,
                                juce::int64 generation);
    void stopDeviceAndScheduleSave();

    // The import chooser, the end of a ZIP export and of the audio settings dialog.
    void chooseImportFile (bool rawState);
    void evidenceZipFinished (const juce::File& archive, const juce::String& error);
    void audioSettingsClosed();

    // The saved setup of the shown test, and the facts the control states derive from.
    juce::var savedSetupConfig (bool allowManifests) const;
    lab::ui::ControlFacts controlFacts() const;

    // Tempo editor: steady tempo, presets, the points and the summary line.
    void tempoModeChanged();
    void tempoBpmChanged();
    void tempoPresetChosen();
    void applyTempoPreset (int presetId);
    void setTempoPoints (const std::vector<lab::TempoPoint>& points, const juce::String& status);
    void refreshTempoSummary();

    // Once per display refresh: display-interval telemetry while a test runs.
    void displayCallback();

    void setStatus (const juce::String& text);

    // The one worker thread: every start joins the previous worker first.
    void startWorkerThread (std::function<void()> body);
    void joinWorkerThread();
    void installRunHandlers();

    // Stops live playing, deletes the editor window, then releases and deletes the controls
    // instance (its unsaved edits are not captured).
    void dropControlsInstance();

    // The handlers of the target and slot controls, and of the import, saved-test, comparison and
    // export buttons.
    void installSlotHandlers();
    void installSavedTestActionHandlers();

    // Whether the audio device serves something besides the settings dialog.
    bool audioDeviceInUse() const;

    // Loads a checked saved setup into the slots and setup controls, keeping its copied inputs.
    void applyPreparedSetup (const lab::PreparedSetup& setup, std::unique_ptr<juce::TemporaryFile> inputs,
                             const juce::StringArray& addedFiles);
    void installControlCallbacks();
    void startModeChanged();
    void sourceChanged();
    void installLiveHandlers();

    // Building the screen.
    void buildHeader();
    void buildSetupSections();
    void buildSavedSections();
    void buildEvidenceSections();
    void buildFooter();

    // Section panels: viewports, captions and the controls that are disabled while busy.
    void setUpViewport (juce::Viewport& viewport, juce::Component& content);
    void addCaptionLabel (SectionPanel& panel, juce::Label& label, const juce::String& text);
    void addSectionControl (SectionPanel& panel, juce::Component& control, juce::Label* caption, const juce::String& captionText);
    void addSectionButton (SectionPanel& panel, juce::Button& button, const juce::String& text, std::function<void()> onClick);
    juce::Label* caption (Caption which) noexcept { return &controls.captionLabels[(size_t) which]; }

    // Section contents for a width; each returns the height its panel needs.
    int layoutSetupSections (int width);
    int layoutSavedSections (int width);
    int layoutEvidenceSections (int width);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MobileLab)
};
