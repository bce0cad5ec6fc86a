#include "ui/MobileLab.h"
#include "audiofiles/AudioFormats.h"

#include "widgets/LabColourScheme.h"

MobileLab::SelfCheckHooks MobileLab::selfCheckHooks;

MobileLab::MobileLab()
    : PaintedPanel (juce::Colour (lab::colours::screenBackground), false)
{
    applyLabColourScheme (screenLookAndFeel);
    setLookAndFeel (&screenLookAndFeel);

    pluginFormatManager.addFormat (new juce::VSTPluginFormat());
    pluginFormatManager.addFormat (new juce::VST3PluginFormat());
    lab::registerAudioFormats (audioFormatManager);

    setUpViewport (mainViewport, mainContent);
    setUpViewport (evidenceViewport, evidenceContent);
    mainContent.addAndMakeVisible (setupSections);
    mainContent.addAndMakeVisible (savedSections);
    evidenceContent.addAndMakeVisible (evidenceSections);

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

    evidenceText.setText ("Choose Play plug-in live or Plug-in controls to open and play the selected plug-in or "
                          "built-in slot. Add up to 16 instances with independent targets, states, MIDI channels, "
                          "and mix gains.",
                          juce::dontSendNotification);
    setStatus ("Ready / standalone desktop host");
    updateControlStates();

    startTimer (10);
    setSize (defaultWidth, defaultHeight);
    displayAttachment = juce::VBlankAttachment (this, [this] { displayCallback(); });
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
    ++runGeneration;

    if (engine != nullptr)
    {
        engine->stopRequested.store (true);
        engine->finished.store (true);
        deviceManager.removeAudioCallback (engine.get());
    }
    stopLivePlugin();
    audition.stop (false);
    deviceManager.closeAudioDevice();

    if (workerThread.joinable())
        workerThread.join();

    // The dialog's selector listens to the device manager, which is destroyed before it.
    audioSettingsWindow.reset();
    aboutOverlay.reset();
    plotOverlay.reset();
    pluginWindow.reset();
    controlsInstance.reset();
    engine.reset();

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
    releaseQuietly (passInstances);
    releaseQuietly (retainedInstances.processors);
    retainedInstances.targets.clear();
    retainedInstances.instanceIds.clear();

    mainViewport.getVerticalScrollBar().setLookAndFeel (nullptr);
    evidenceViewport.getVerticalScrollBar().setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void MobileLab::setStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

void MobileLab::displayCallback()
{
    lab::telemetry::recordDisplayCallback (trace.get(), ! isBusy());
    updateAuditionCursor();
}

void MobileLab::appMovedToBackground()
{
    appActive = false;
    handleSystemNotification ({ "App moved to the background", false });
    stopAuditionPlayback();
}

void MobileLab::appReturnedToForeground()
{
    appActive = true;
    resized();
    if (! isBusy())
        setStatus ("Ready / choose a test to continue");
}

