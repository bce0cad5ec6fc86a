// The handlers of the main screen's setup and saved-test controls that act on the screen itself:
// start mode, source, tempo and the list boxes whose choice only changes what is enabled. Each
// captures only the screen and runs on the message thread.
#include "ui/MobileLab.h"

#include "model/ControlBoxIds.h"
#include "model/Json.h"
#include "ui/ControlCatalogue.h"

void MobileLab::installControlCallbacks()
{
    controls.lifecycleBox.onChange = [this] { startModeChanged(); };
    controls.sourceBox.onChange = [this] { sourceChanged(); };
    controls.tempoModeBox.onChange = [this] { tempoModeChanged(); };
    controls.bpmSlider.onValueChange = [this] { tempoBpmChanged(); };
    controls.tempoMapEditor.onTextChange = [this] { tempoTextCommitted(); };
    controls.tempoPresetBox.onChange = [this] { tempoPresetChosen(); };
    controls.tempoFromMidiButton.onClick = [this] { loadTempoFromMidi(); };
    controls.recycledTestsBox.onChange = [this] { updateControlStates(); };
    controls.compareReferenceBox.onChange = [this] { updateControlStates(); };
    controls.compareCandidateBox.onChange = controls.compareReferenceBox.onChange;
}

void MobileLab::startModeChanged()
{
    // Choosing warm start keeps what is retained until the next run.
    if (controls.lifecycleBox.getSelectedId() != lab::startModeChoice::cold)
        return;

    // The box never shows cold start over a warm set that is still retained.
    const auto showModeInForce = [this]
    {
        if (! run.retainedInstances.processors.empty())
            controls.lifecycleBox.setSelectedId (lab::startModeChoice::warm, juce::dontSendNotification);
    };

    if (isBusy())
    {
        // A late notification while a test runs leaves the running test's instances alone.
        if (lab::jsonString (run.runConfiguration, "start_mode", {}) == "warm")
            controls.lifecycleBox.setSelectedId (lab::startModeChoice::warm, juce::dontSendNotification);
        showModeInForce();
        return;
    }

    try
    {
        captureRetainedStates();
        hosting.pluginWindow.reset();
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
    if (controls.sourceBox.getSelectedId() == lab::sourceChoice::liveInput)
    {
        controls.monitorToggle.setToggleState (false, juce::dontSendNotification);
        if (controls.executionBox.getSelectedId() == lab::modeChoice::offline)
            controls.executionBox.setSelectedId (lab::modeChoice::live, juce::sendNotificationAsync);
    }
    updateSlotStatus();
    updateControlStates();
}
