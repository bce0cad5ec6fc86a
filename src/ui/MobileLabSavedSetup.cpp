// The main screen's saved setup of the shown test: Replay runs it again as it was recorded, and
// Prepare loads it back into the 16 slots and the setup controls for editing. Both read and check
// everything before the screen changes, so a refused saved test leaves the setup as it was.
// Message thread only.
#include "ui/MobileLab.h"

#include "model/ControlBoxIds.h"
#include "runcontrol/PreparedSetup.h"
#include "runcontrol/SavedRunReaders.h"
#include "runcontrol/SavedSetup.h"
#include "runcontrol/SavedTests.h"
#include "ui/TempoEditorRules.h"
#include "widgets/SliderSetup.h"

namespace
{
// Selects an item with this id, adding it first under the text when the box lacks it.
void selectAddingItem (juce::ComboBox& box, int id, const juce::String& text)
{
    if (box.indexOfItemId (id) < 0)
        box.addItem (text, id);
    box.setSelectedId (id, juce::dontSendNotification);
}

juce::StringArray targetRowIdentifiers (const lab::TargetRows& rows)
{
    juce::StringArray identifiers;
    for (const auto& row : rows)
        identifiers.add (row.identifier);
    return identifiers;
}
} // namespace

juce::var MobileLab::savedSetupConfig (bool allowManifests) const
{
    return lab::savedSetupConfig (run.currentReport, run.currentRunFolder, allowManifests, lab::storageRoot());
}

void MobileLab::replaySavedTest()
{
    if (isBusy() || ! run.currentRunFolder.isDirectory())
        return;

    try
    {
        const auto warmStart = controls.lifecycleBox.getSelectedId() == lab::startModeChoice::warm;
        const auto configuration = lab::replayConfiguration (run.currentReport, run.currentRunFolder, warmStart,
                                                             lab::storageRoot());
        dropControlsInstance();
        startTest (configuration, true);
    }
    catch (const std::exception& e)
    {
        setStatus (juce::String ("Cannot replay: ") + e.what());
    }
}

void MobileLab::prepareSavedTest()
{
    if (isBusy() || ! run.currentRunFolder.isDirectory())
        return;

    // Everything is read, checked and copied into a new folder before the screen changes; a
    // failure deletes that folder with what was copied into it.
    auto inputs = std::make_unique<juce::TemporaryFile>();
    try
    {
        const auto setup = lab::prepareSavedSetup (savedSetupConfig (true),
                                                   run.currentReport.getProperty ("manifest", {}),
                                                   inputs->getFile());
        const auto addedFiles = lab::undiscoveredPluginFiles (setup, targetRowIdentifiers (hosting.targetRows),
                                                              hosting.addedPluginFiles);
        applyPreparedSetup (setup, std::move (inputs), addedFiles);
        setStatus (lab::preparedStatusText (lab::savedTestPluginName (run.currentReport, "Plug-in"), addedFiles));
    }
    catch (const std::exception& e)
    {
        inputs.reset();
        setStatus (juce::String ("Cannot prepare: ") + e.what());
    }
}

void MobileLab::applyPreparedSetup (const lab::PreparedSetup& setup, std::unique_ptr<juce::TemporaryFile> inputs,
                                    const juce::StringArray& addedFiles)
{
    stopAuditionPlayback();
    dropControlsInstance();
    try
    {
        releaseRetainedInstances();
    }
    catch (const std::exception&)
    {
        // A retained instance whose release throws is deleted all the same.
    }

    // A plug-in file named by the saved test but never discovered is added, and the status line
    // names it, so that no library is loaded without the user seeing which.
    if (! addedFiles.isEmpty())
    {
        hosting.addedPluginFiles.addArray (addedFiles);
        refreshPlugins();
    }

    for (int i = 0; i < lab::slotCount; ++i)
    {
        const auto& prepared = setup.slots[(size_t) i];
        lab::InstanceSlot slot;
        slot.target = prepared.target;
        slot.customised = prepared.customised;
        slot.rawStateFile = prepared.rawStateFile;
        slot.savedParameters = prepared.savedParameters;
        slot.automation = prepared.automation;
        slot.midiChannel = prepared.midiChannel;
        slot.gain = prepared.gain;
        hosting.slots[(size_t) i] = slot;
    }
    hosting.activeSlot = 0;

    hosting.preparedInputs = std::move (inputs);
    hosting.importedAudioFile = setup.importedAudioFile;
    hosting.importedMidiFile = setup.importedMidiFile;
    hosting.preparedRouting = setup.routing;
    hosting.preparedNotes = setup.notesSource;

    const auto notes = setup.sourceChoice == lab::sourceChoice::savedNotes;
    if (notes && controls.sourceBox.indexOfItemId (lab::sourceChoice::savedNotes) < 0)
        controls.sourceBox.addItem ("Saved MIDI notes", lab::sourceChoice::savedNotes);
    controls.sourceBox.setItemEnabled (lab::sourceChoice::savedNotes, notes);
    controls.sourceBox.setSelectedId (setup.sourceChoice, juce::dontSendNotification);

    controls.instanceCountBox.setSelectedId (setup.instances, juce::dontSendNotification);
    controls.searchEditor.setText ({}, false);
    refreshTargetMatches();

    controls.executionBox.setSelectedId (setup.modeChoice, juce::dontSendNotification);
    controls.lifecycleBox.setSelectedId (setup.startModeChoice, juce::dontSendNotification);
    controls.routingBox.setSelectedId (setup.topologyChoice, juce::dontSendNotification);

    setSliderValueAndRange (controls.durationSlider, setup.duration, 1.0, 60.0, 1.0);
    setSliderValueAndRange (controls.tailSlider, setup.tail, 0.0, 5.0, 0.5);
    setSliderValueAndRange (controls.bpmSlider, setup.bpm, 10.0, 600.0, 1.0);

    controls.tempoModeBox.setSelectedId (setup.variableTempo ? lab::tempoModeChoice::variable
                                         : lab::tempoModeChoice::steady,
                                         juce::dontSendNotification);
    caption (bpmCaption)->setText (lab::ui::bpmCaptionText (controls.tempoModeBox.getSelectedId()),
                                   juce::dontSendNotification);
    controls.tempoMapEditor.setText (setup.tempoText, false);
    controls.tempoTextEdited = setup.variableTempo;
    controls.tempoPresetBox.setSelectedId (1, juce::dontSendNotification);
    refreshTempoSummary();

    selectAddingItem (controls.sampleRateBox, setup.sampleRate, juce::String (setup.sampleRate) + " Hz");
    selectAddingItem (controls.bufferSizeBox, setup.blockSize, juce::String (setup.blockSize) + " frames");

    controls.monitorToggle.setToggleState (setup.monitor, juce::dontSendNotification);
    controls.telemetryToggle.setToggleState (setup.telemetryEnabled, juce::dontSendNotification);

    selectSlot (0);
    selectPage (1);
    pages.mainViewport.setViewPosition (0, 0);
}
