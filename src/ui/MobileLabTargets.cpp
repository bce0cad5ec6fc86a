// The main screen's targets: discovery into the target lists, the target box and match list for
// the search text, a target chosen for the active slot, resolving and instantiating a target, and
// plug-in files the user adds. Message thread only.
#include "ui/MobileLab.h"

#include "engine/PluginDiscovery.h"
#include "engine/TargetSearch.h"

juce::String MobileLab::targetDisplayName (const juce::String& identifier) const
{
    return lab::targetDisplayName (targetRows, targetDescriptions, identifier);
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
