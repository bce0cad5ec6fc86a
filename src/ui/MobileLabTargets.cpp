// The main screen's targets and slots: discovery into the target lists, the target box and match
// list for the search text, the instance roster and the slot lines. Message thread only.
#include "ui/MobileLab.h"

#include "engine/AudioDeviceOpening.h"
#include "engine/PluginDiscovery.h"
#include "engine/TargetSearch.h"
#include "ui/ControlCatalogue.h"
#include "widgets/SliderSetup.h"

#include <algorithm>

namespace
{
void showRoster (InstanceRoster& roster, juce::Label& editingLine, const lab::InstanceSlots& slots,
                 const lab::SlotSelection& selection, const lab::TargetRows& rows,
                 const lab::TargetDescriptions& descriptions)
{
    roster.setRows (lab::rosterRows (slots, selection, rows, descriptions), selection.activeSlot);
    editingLine.setText (lab::slotEditingLine (slots, selection, rows, descriptions), juce::dontSendNotification);
}
} // namespace

lab::SlotSelection MobileLab::slotSelection() const
{
    lab::SlotSelection selection;
    selection.activeSlot = activeSlot;
    selection.instanceCount = instanceCount();
    selection.boxTarget = lab::targetForBoxId (targetBoxIds, targetBox.getSelectedId());
    // The controls slot starts at 0 while no controls instance exists.
    selection.controlsSlot = controlsInstance != nullptr ? controlsInstanceSlot : -1;
    selection.controlsTarget = controlsInstance != nullptr ? controlsInstanceTarget : juce::String();
    return selection;
}

int MobileLab::instanceCount() const
{
    return lab::instanceCountFromBoxId (instanceCountBox.getSelectedId());
}

juce::String MobileLab::targetDisplayName (const juce::String& identifier) const
{
    return lab::targetDisplayName (targetRows, targetDescriptions, identifier);
}

void MobileLab::syncActiveSlotTarget()
{
    lab::syncActiveSlotTarget (slots, slotSelection());
}

void MobileLab::refreshPlugins()
{
    if (isBusy())
        return;
    stopLivePlugin();
    syncActiveSlotTarget();
    const auto status = lab::discoverTargets (pluginFormatManager, addedPluginFiles, targetRows, targetDescriptions);
    refreshTargetMatches();
    refreshInstanceRoster();
    setStatus (status);
}

void MobileLab::refreshTargetMatches()
{
    auto matches = lab::matchTargets (targetRows, targetDescriptions, searchEditor.getText(),
                                      slots[(size_t) activeSlot].target);
    targetBoxIds = matches.identifiers;
    targetBox.clear (juce::dontSendNotification);
    for (int i = 0; i < (int) matches.items.size(); ++i)
        targetBox.addItem (matches.items[(size_t) i].name, i + 1);
    targetBox.setSelectedId (matches.keptBoxId, juce::dontSendNotification);
    targetBox.setTextWhenNothingSelected (matches.hiddenText);
    targetMatchList.setRows (std::move (matches.items), matches.keptTarget);
    matchSummaryLabel.setText (matches.summary, juce::dontSendNotification);
    updateControlStates();
}

void MobileLab::refreshInstanceRoster()
{
    activeSlot = lab::clampSlotIndex (activeSlot, instanceCount());
    showRoster (instanceRoster, slotEditingLabel, slots, slotSelection(), targetRows, targetDescriptions);
    updateControlStates();
}

void MobileLab::updateSlotStatus()
{
    // The slot status line is written with the roster and the editing line from one selection, so
    // that it never reads another state than the list or another source than the source box.
    const auto selection = slotSelection();
    showRoster (instanceRoster, slotEditingLabel, slots, selection, targetRows, targetDescriptions);
    const auto source = lab::ui::slotSourceText (sourceBox.getSelectedId(), sourceBox.getText(), importedAudioFile,
                                                 importedMidiFile);
    slotStatusLabel.setText (lab::slotStatusLine (slots, selection, source), juce::dontSendNotification);
}

juce::String MobileLab::slotTarget (int slot) const
{
    return lab::slotTarget (slots, slotSelection(), slot);
}

bool MobileLab::slotHasCustomState (int slot) const
{
    return lab::slotHasCustomState (slots, slotSelection(), slot);
}

void MobileLab::dropControlsInstance()
{
    // Nothing may play or show a processor that is about to go.
    if (livePlayback.isActive())
        stopLivePlugin();
    pluginWindow.reset();
    if (controlsInstance != nullptr)
    {
        lab::ProcessorList instance;
        instance.push_back (std::move (controlsInstance));
        try
        {
            lab::releaseAndDeleteProcessors (instance);
        }
        catch (const std::exception&)
        {
        }
    }
    controlsInstanceTarget.clear();
}

void MobileLab::setActiveSlotTarget (const juce::String& identifier)
{
    if (identifier.isEmpty())
        return;
    stopLivePlugin();
    if (controlsInstance != nullptr && controlsInstanceSlot == activeSlot)
        dropControlsInstance();
    const bool changed = slots[(size_t) activeSlot].target != identifier;
    lab::assignActiveSlotTarget (slots, activeSlot, identifier);
    targetMatchList.setSelectedTarget (identifier);
    updateSlotStatus();
    refreshInstanceRoster();
    if (changed)
        setStatus (lab::chosenTargetStatus (activeSlot, targetDisplayName (identifier)));
}

void MobileLab::selectTargetById (const juce::String& identifier, bool selectInBox)
{
    if (identifier.isEmpty())
        return;
    if (selectInBox)
        targetBox.setSelectedId (lab::boxIdForTarget (targetBoxIds, identifier), juce::dontSendNotification);
    setActiveSlotTarget (identifier);
}

void MobileLab::selectFirstTarget()
{
    if (! isBusy() && ! targetBoxIds.isEmpty() && targetBoxIds[0].isNotEmpty())
        selectTargetById (targetBoxIds[0], true);
}

void MobileLab::selectSlot (int slot)
{
    slot = lab::clampSlotIndex (slot, instanceCount());
    syncActiveSlotTarget();
    if (slot != activeSlot)
    {
        stopLivePlugin();
        if (controlsInstance != nullptr && controlsInstanceSlot != slot)
        {
            try
            {
                captureControlsState();
            }
            catch (const std::exception&)
            {
            }
            dropControlsInstance();
        }
        activeSlot = slot;
    }
    const auto& active = slots[(size_t) activeSlot];
    slotMidiChannelBox.setSelectedId (lab::midiChannelBoxId (active.midiChannel), juce::dontSendNotification);
    setSliderValueAndRange (slotGainSlider, lab::clampSlotGain (active.gain), 0.0, 4.0, 0.05);
    refreshTargetMatches();
    updateSlotStatus();
    refreshInstanceRoster();
}

void MobileLab::captureControlsState()
{
    if (controlsInstance == nullptr)
        return;
    auto& slot = slots[(size_t) controlsInstanceSlot];
    slot.captureState (*controlsInstance);
    slot.stateTarget = controlsInstanceTarget;
}

void MobileLab::applySlotToAll()
{
    if (isBusy())
        return;
    syncActiveSlotTarget();
    try
    {
        if (controlsInstance != nullptr && controlsInstanceSlot == activeSlot)
            captureControlsState();
    }
    catch (const std::exception& e)
    {
        setStatus (e.what());
        return;
    }
    const auto count = instanceCount();
    lab::copySlotToAll (slots, activeSlot, count);
    refreshInstanceRoster();
    setStatus (lab::copiedSlotStatus (activeSlot, count));
}

void MobileLab::resetSlotState()
{
    if (isBusy())
        return;
    stopLivePlugin();
    if (controlsInstance != nullptr && controlsInstanceSlot == activeSlot)
        dropControlsInstance();
    slots[(size_t) activeSlot].clearState();
    updateSlotStatus();
    refreshInstanceRoster();
    setStatus (lab::resetSlotStatus (activeSlot));
}

void MobileLab::releaseRetainedInstances()
{
    // The targets and ids go with their instances, also when a release throws.
    retainedInstances.targets.clear();
    retainedInstances.instanceIds.clear();
    lab::releaseAndDeleteProcessors (retainedInstances.processors);
}

void MobileLab::installSlotHandlers()
{
    searchEditor.onTextChange = [this] { refreshTargetMatches(); };
    searchEditor.onReturnKey = [this] { selectFirstTarget(); };
    clearSearchButton.onClick = [this]
    {
        searchEditor.setText ({}, false);
        refreshTargetMatches();
    };
    // A state or source file that went from disk since the last look changes the roster's state
    // label: the slot line is written again with it (the fresh screen keeps its first line until
    // the source box's first notification, so refreshPlugins itself leaves the line alone).
    refreshPluginsButton.onClick = [this]
    {
        refreshPlugins();
        updateSlotStatus();
    };
    addPluginButton.onClick = [this] { choosePluginFile(); };
    // A late notification while a test runs changes no slot.
    targetBox.onChange = [this]
    {
        if (isBusy())
            return;
        const auto identifier = lab::targetForBoxId (targetBoxIds, targetBox.getSelectedId());
        if (identifier.isNotEmpty())
            setActiveSlotTarget (identifier);
    };
    targetMatchList.onTargetClicked = [this] (const juce::String& identifier)
    {
        if (! isBusy() && identifier.isNotEmpty())
            selectTargetById (identifier, true);
    };
    instanceRoster.onSlotClicked = [this] (int slot)
    {
        if (! isBusy())
            selectSlot (slot);
    };
    instanceCountBox.onChange = [this]
    {
        // While a test runs the roster only shows the new count; no slot's target is stored.
        if (activeSlot < instanceCount() || isBusy())
            refreshInstanceRoster();
        else
            selectSlot (instanceCount() - 1);
        relayout();
    };
    slotMidiChannelBox.onChange = [this]
    {
        if (isBusy())
            return;
        slots[(size_t) activeSlot].midiChannel = lab::midiChannelFromBoxId (slotMidiChannelBox.getSelectedId());
        refreshInstanceRoster();
    };
    slotGainSlider.onValueChange = [this]
    {
        if (isBusy())
            return;
        slots[(size_t) activeSlot].gain = lab::clampSlotGain (slotGainSlider.getValue());
        refreshInstanceRoster();
    };
    applySlotToAllButton.onClick = [this] { applySlotToAll(); };
    resetSlotButton.onClick = [this] { resetSlotState(); };
}

void MobileLab::captureRetainedStates()
{
    const auto count = std::min ({ (int) retainedInstances.processors.size(), retainedInstances.targets.size(),
                                   lab::slotCount });
    for (int i = 0; i < count; ++i)
    {
        if (auto* processor = retainedInstances.processors[(size_t) i].get())
        {
            auto& slot = slots[(size_t) i];
            slot.captureState (*processor);
            slot.stateTarget = retainedInstances.targets[i];
        }
    }
}

juce::String MobileLab::resolveTarget (const juce::String& identifier, juce::PluginDescription& out,
                                       const lab::TargetFinder& finder)
{
    return lab::resolveTarget (targetDescriptions, pluginFormatManager, identifier, out, finder);
}

void MobileLab::instantiateTarget (const juce::String& identifier, double sampleRate, int blockSize,
                                   lab::InstantiationCallback completion)
{
    lab::instantiateTarget (identifier, targetDescriptions, pluginFormatManager, trace, sampleRate, blockSize,
                            std::move (completion));
}

juce::String MobileLab::openAudioDevice (int inputChannels, int outputChannels, double sampleRate, int bufferSize)
{
    const auto opening = lab::openAudioDevice (deviceManager, inputChannels, outputChannels, sampleRate, bufferSize,
                                               savedDeviceState.get());
    deviceOpeningStatus = opening.isOpen() ? opening.status : juce::String();
    deviceOpening = opening;
    return opening.error;
}

void MobileLab::choosePluginFile()
{
    fileChooser = std::make_unique<juce::FileChooser> (lab::pluginFileChooserTitle, juce::File(),
                                                       lab::pluginFileChooserPatterns);
    juce::Component::SafePointer<MobileLab> safeScreen (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectDirectories,
                              [safeScreen] (const juce::FileChooser& chooser)
                              {
                                  if (auto* screen = safeScreen.getComponent())
                                      screen->addPluginFile (chooser.getResult());
                              });
}

void MobileLab::addPluginFile (const juce::File& file)
{
    const auto addition = lab::addPluginFile (pluginFormatManager, file, addedPluginFiles);
    if (addition.outcome == lab::PluginFileAddition::Outcome::ignored)
        return;
    if (addition.outcome == lab::PluginFileAddition::Outcome::added)
    {
        const auto path = file.getFullPathName();
        searchEditor.setText ({}, false);
        refreshPlugins();
        targetBox.setSelectedId (lab::boxIdForTarget (targetBoxIds, path), juce::dontSendNotification);
        setActiveSlotTarget (path);
    }
    setStatus (addition.status);
}
