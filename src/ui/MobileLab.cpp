/*
 * Builds the main screen, takes it down again and handles the moves between background and
 * foreground. The constructor goes from look-and-feel and formats through controls and handlers to
 * the first lists, and only then starts the timer and display callbacks. The destructor first
 * silences whatever could still call in, then stops audio, joins the worker and deletes windows
 * before the processors they show.
 */
#include "ui/MobileLab.h"
#include "audiofiles/AudioFormats.h"

#include "widgets/LabColourScheme.h"

MobileLab::SelfCheckHooks MobileLab::selfCheckHooks;

MobileLab::MobileLab()
    : PaintedPanel (juce::Colour (lab::colours::screenBackground), false)
{
    applyLabColourScheme (pages.screenLookAndFeel);
    setLookAndFeel (&pages.screenLookAndFeel);

    hosting.pluginFormatManager.addFormat (new juce::VSTPluginFormat());
    hosting.pluginFormatManager.addFormat (new juce::VST3PluginFormat());
    lab::registerAudioFormats (hosting.audioFormatManager);

    setUpViewport (pages.mainViewport, pages.mainContent);
    setUpViewport (pages.evidenceViewport, pages.evidenceContent);
    pages.mainContent.addAndMakeVisible (pages.setupSections);
    pages.mainContent.addAndMakeVisible (pages.savedSections);
    pages.evidenceContent.addAndMakeVisible (pages.evidenceSections);

    buildHeader();
    buildSetupSections();
    buildSavedSections();
    buildEvidenceSections();
    buildFooter();
    installSlotHandlers();
    installSavedTestActionHandlers();
    installControlCallbacks();
    installLiveHandlers();
    installRunHandlers();

    // The desktop platform layer keeps nothing and never calls back.
    juce::Component::SafePointer<MobileLab> safeScreen (this);
    // The subscription may outlive the screen, so the callback holds a safe pointer and does
    // nothing once the screen is gone.
    lab::mobilePlatform::subscribeNotifications ([safeScreen] (const lab::mobilePlatform::Event& event)
    {
        if (auto* screen = safeScreen.getComponent())
            screen->handleSystemNotification (event);
    });

    refreshPlugins();
    refreshMidiInputs();
    refreshSavedTests();
    refreshRecycleBin();
    refreshInstanceRoster();

    evidence.evidenceText.setText (
        "Choose Play plug-in live or Plug-in controls to open and play the selected plug-in or "
        "built-in slot. Add up to 16 instances with independent targets, states, MIDI channels, "
        "and mix gains.",
        juce::dontSendNotification);
    setStatus ("Ready / standalone desktop host");
    // Comes after the refreshes, because the enabled rules depend on the lists and selections
    // these fill.
    updateControlStates();

    startTimer (10);
    // The first size triggers resized() at once, so every control has to exist by now.
    setSize (defaultWidth, defaultHeight);
    displayAttachment = juce::VBlankAttachment (this, [this] { displayCallback(); });
    // The true flag also delivers the mouse events of all nested children, which is how a click
    // anywhere on the screen reaches the listener.
    addMouseListener (&textDismissListener, true);
}

MobileLab::~MobileLab()
{
    removeMouseListener (&textDismissListener);
    // A running self-check's deadline and step machine hold the screen: they go before its timer.
    selfCheck.reset();
    safeAreaSubscription.reset();
    displayAttachment = juce::VBlankAttachment();
    stopTimer();
    // Deliveries carry the generation they were started with, so a new number sets this point
    // apart from work begun earlier.
    ++run.runGeneration;

    if (run.engine != nullptr)
    {
        // Both flags are raised before the callback is removed, so a thread sharing the engine can
        // see that the run is over.
        run.engine->stopRequested.store (true);
        run.engine->finished.store (true);
        audioDevice.deviceManager.removeAudioCallback (run.engine.get());
    }
    stopLivePlugin();
    audition.stop (false);
    audioDevice.deviceManager.closeAudioDevice();

    // The worker shares the engine, so it must end before the resets below; destroying a thread
    // that is still joinable would also terminate the program.
    if (run.workerThread.joinable())
        run.workerThread.join();

    // The dialog's selector listens to the device manager, which is destroyed before it.
    dialogs.audioSettingsWindow.reset();
    dialogs.aboutOverlay.reset();
    evidence.plotOverlay.reset();
    // The editor window goes before the processor whose editor it holds.
    hosting.pluginWindow.reset();
    hosting.controlsInstance.reset();
    run.engine.reset();

    // A processor whose release throws is still deleted; the failure itself is dropped here.
    const auto releaseQuietly = [] (lab::ProcessorList& processors)
    {
        try
        {
            lab::releaseAndDeleteProcessors (processors);
        }
        catch (...)
        {
        }
    };
    releaseQuietly (run.passInstances);
    releaseQuietly (run.retainedInstances.processors);
    run.retainedInstances.targets.clear();
    run.retainedInstances.instanceIds.clear();

    pages.mainViewport.getVerticalScrollBar().setLookAndFeel (nullptr);
    pages.evidenceViewport.getVerticalScrollBar().setLookAndFeel (nullptr);
    // The screen's component base outlives its members, among them this look-and-feel, so the
    // pointer has to be cleared here.
    setLookAndFeel (nullptr);
}

void MobileLab::setStatus (const juce::String& text)
{
    controls.statusLabel.setText (text, juce::dontSendNotification);
}

void MobileLab::displayCallback()
{
    // The flag tells the recorder whether the screen is idle, and the audition cursor moves on the
    // same display refresh.
    lab::telemetry::recordDisplayCallback (run.trace.get(), ! isBusy());
    updateAuditionCursor();
}

void MobileLab::appMovedToBackground()
{
    // The flag changes first, so the notification handler already sees the app as inactive.
    run.appActive = false;
    handleSystemNotification ({ "App moved to the background", false });
    stopAuditionPlayback();
}

void MobileLab::appReturnedToForeground()
{
    run.appActive = true;
    resized();
    // During a run the status line belongs to that run and is left alone.
    if (! isBusy())
        setStatus ("Ready / choose a test to continue");
}

