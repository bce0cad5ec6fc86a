// The handlers of the main screen's setup and saved-test controls that act on the screen itself:
// start mode, source, tempo and the list boxes whose choice only changes what is enabled. Each
// captures only the screen and runs on the message thread.
#include "ui/MobileLab.h"

#include "model/ControlBoxIds.h"
#include "model/Json.h"
#include "ui/ControlCatalogue.h"

void MobileLab::installControlCallbacks()
{
    lifecycleBox.onChange = [this] { startModeChanged(); };
    sourceBox.onChange = [this] { sourceChanged(); };
    tempoModeBox.onChange = [this] { tempoModeChanged(); };
    bpmSlider.onValueChange = [this] { tempoBpmChanged(); };
    tempoMapEditor.onTextChange = [this] { tempoTextCommitted(); };
    tempoPresetBox.onChange = [this] { tempoPresetChosen(); };
    tempoFromMidiButton.onClick = [this] { loadTempoFromMidi(); };
    recycledTestsBox.onChange = [this] { updateControlStates(); };
    compareReferenceBox.onChange = [this] { updateControlStates(); };
    compareCandidateBox.onChange = compareReferenceBox.onChange;
}

void MobileLab::startModeChanged()
{
    // Choosing warm start keeps what is retained until the next run.
    if (lifecycleBox.getSelectedId() != lab::startModeChoice::cold)
        return;

    // The box never shows cold start over a warm set that is still retained.
    const auto showModeInForce = [this]
    {
        if (! retainedInstances.processors.empty())
            lifecycleBox.setSelectedId (lab::startModeChoice::warm, juce::dontSendNotification);
    };

    if (isBusy())
    {
        // A late notification while a test runs leaves the running test's instances alone.
        if (lab::jsonString (runConfiguration, "start_mode", {}) == "warm")
            lifecycleBox.setSelectedId (lab::startModeChoice::warm, juce::dontSendNotification);
        showModeInForce();
        return;
    }

    try
    {
        captureRetainedStates();
        pluginWindow.reset();
        releaseRetainedInstances();
        updateSlotStatus();
        refreshInstanceRoster();
    }
    catch (const std::exception& e)
    {
        setStatus (e.what());
        showModeInForce();
    }
    updateControlStates();
}

void MobileLab::sourceChanged()
{
    if (sourceBox.getSelectedId() == lab::sourceChoice::liveInput)
    {
        monitorToggle.setToggleState (false, juce::dontSendNotification);
        if (executionBox.getSelectedId() == lab::modeChoice::offline)
            executionBox.setSelectedId (lab::modeChoice::live, juce::sendNotificationAsync);
    }
    updateSlotStatus();
    updateControlStates();
}
