// The run configuration that the Run button and the self-checks start: the setup controls and
// the instance slots as they stand. Message thread only.
#include "ui/MobileLab.h"

#include "ui/RunConfigurationFromControls.h"

juce::var MobileLab::buildRunConfiguration()
{
    syncActiveSlotTarget();

    lab::ui::SetupControlValues controls;
    controls.selection = slotSelection();
    controls.lifecycleId = lifecycleBox.getSelectedId();
    controls.executionId = executionBox.getSelectedId();
    controls.instanceCountId = instanceCountBox.getSelectedId();
    controls.routingId = routingBox.getSelectedId();
    controls.duration = durationSlider.getValue();
    controls.tail = tailSlider.getValue();
    controls.sampleRateId = sampleRateBox.getSelectedId();
    controls.bufferSizeId = bufferSizeBox.getSelectedId();
    controls.monitor = monitorToggle.getToggleState();
    controls.telemetry = telemetryToggle.getToggleState();
    controls.preparedRouting = preparedRouting;
    controls.tempoModeId = tempoModeBox.getSelectedId();
    controls.bpm = bpmSlider.getValue();
    controls.tempoText = tempoMapEditor.getText();
    controls.sourceId = sourceBox.getSelectedId();
    controls.importedAudioFile = importedAudioFile;
    controls.importedMidiFile = importedMidiFile;
    controls.preparedNotes = preparedNotes;
    return lab::ui::runConfigurationFromControls (controls, slots);
}
