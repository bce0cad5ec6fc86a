// The run configuration that the Run button and the self-checks start: the setup controls and
// the instance slots as they stand. Message thread only.
#include "ui/MobileLab.h"

#include "ui/RunConfigurationFromControls.h"

// Gathers the controls, the files and the slots into one plain struct and leaves their translation
// to runConfigurationFromControls(). A combo box choice travels as its item id, not its text. An
// exception from here ends in the catch of runTestClicked().
juce::var MobileLab::buildRunConfiguration()
{
    // Has to come first: the selection and the slots read below should already hold the target
    // chosen for the active slot.
    syncActiveSlotTarget();

    lab::ui::SetupControlValues values;
    values.selection = slotSelection();
    values.lifecycleId = controls.lifecycleBox.getSelectedId();
    values.executionId = controls.executionBox.getSelectedId();
    values.instanceCountId = controls.instanceCountBox.getSelectedId();
    values.routingId = controls.routingBox.getSelectedId();
    values.duration = controls.durationSlider.getValue();
    values.tail = controls.tailSlider.getValue();
    values.sampleRateId = controls.sampleRateBox.getSelectedId();
    values.bufferSizeId = controls.bufferSizeBox.getSelectedId();
    values.monitor = controls.monitorToggle.getToggleState();
    values.telemetry = controls.telemetryToggle.getToggleState();
    // Routing and notes have no control value of their own; applyPreparedSetup() sets them from a
    // saved test.
    values.preparedRouting = hosting.preparedRouting;
    values.tempoModeId = controls.tempoModeBox.getSelectedId();
    values.bpm = controls.bpmSlider.getValue();
    values.tempoText = controls.tempoMapEditor.getText();
    values.sourceId = controls.sourceBox.getSelectedId();
    values.importedAudioFile = hosting.importedAudioFile;
    values.importedMidiFile = hosting.importedMidiFile;
    values.preparedNotes = hosting.preparedNotes;
    return lab::ui::runConfigurationFromControls (values, hosting.slots);
}
