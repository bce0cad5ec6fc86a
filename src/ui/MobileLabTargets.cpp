// The main screen's targets: discovery into the target lists, the target box and match list for
// the search text, a target chosen for the active slot, resolving and instantiating a target, and
// plug-in files the user adds. Message thread only.
#include "ui/MobileLab.h"

#include "engine/PluginDiscovery.h"
#include "engine/TargetSearch.h"

juce::String MobileLab::targetDisplayName (const juce::String& identifier) const
{
    return lab::targetDisplayName (hosting.targetRows, hosting.targetDescriptions, identifier);
}

// Does nothing while a test runs. The active slot's target is synced before discovery, because
// refreshTargetMatches reads that target afterwards to decide which entry stays selected in the
// rebuilt box.
void MobileLab::refreshPlugins()
{
    if (isBusy())
        return;
    stopLivePlugin();
    syncActiveSlotTarget();
    const auto status = lab::discoverTargets (hosting.pluginFormatManager, hosting.addedPluginFiles, hosting.targetRows,
                                              hosting.targetDescriptions);
    refreshTargetMatches();
    refreshInstanceRoster();
    setStatus (status);
}

// Rebuilds the box and the match list from one search result, so both show the same targets. Box
// changes are silent: a notification would reach the box's onChange handler, which assigns a
// target to the active slot.
void MobileLab::refreshTargetMatches()
{
    auto matches = lab::matchTargets (hosting.targetRows, hosting.targetDescriptions, controls.searchEditor.getText(),
                                      hosting.slots[(size_t) hosting.activeSlot].target);
    hosting.targetBoxIds = matches.identifiers;
    controls.targetBox.clear (juce::dontSendNotification);
    // Item ids are the index plus one, because a ComboBox uses id 0 for "nothing selected". The
    // identifier at index 2 of targetBoxIds therefore belongs to box id 3.
    for (int i = 0; i < (int) matches.items.size(); ++i)
        controls.targetBox.addItem (matches.items[(size_t) i].name, i + 1);
    controls.targetBox.setSelectedId (matches.keptBoxId, juce::dontSendNotification);
    controls.targetBox.setTextWhenNothingSelected (matches.hiddenText);
    // The items are moved out here, so this has to come after the loop that reads their names.
    controls.targetMatchList.setRows (std::move (matches.items), matches.keptTarget);
    controls.matchSummaryLabel.setText (matches.summary, juce::dontSendNotification);
    updateControlStates();
}

// Gives the active slot a new target. Live playing stops and a controls instance of this slot is
// dropped before the slot changes; an instance that belongs to another slot stays. Choosing the
// same target again still does all this and only leaves out the status message.
void MobileLab::setActiveSlotTarget (const juce::String& identifier)
{
    if (identifier.isEmpty())
        return;
    stopLivePlugin();
    if (hosting.controlsInstance != nullptr && hosting.controlsInstanceSlot == hosting.activeSlot)
        dropControlsInstance();
    // Compared before the assignment below, which would make the two identifiers equal.
    const bool changed = hosting.slots[(size_t) hosting.activeSlot].target != identifier;
    lab::assignActiveSlotTarget (hosting.slots, hosting.activeSlot, identifier);
    controls.targetMatchList.setSelectedTarget (identifier);
    updateSlotStatus();
    refreshInstanceRoster();
    if (changed)
        setStatus (lab::chosenTargetStatus (hosting.activeSlot, targetDisplayName (identifier)));
}

void MobileLab::selectTargetById (const juce::String& identifier, bool selectInBox)
{
    if (identifier.isEmpty())
        return;
    // Silent, because setActiveSlotTarget follows directly; a notification would run it a second
    // time through the box's onChange.
    if (selectInBox)
        controls.targetBox.setSelectedId (lab::boxIdForTarget (hosting.targetBoxIds, identifier),
                                          juce::dontSendNotification);
    setActiveSlotTarget (identifier);
}

// Takes the top entry of the current search result when Return is pressed in the search field.
// Without a match, or during a test, the slot keeps its target.
void MobileLab::selectFirstTarget()
{
    if (! isBusy() && ! hosting.targetBoxIds.isEmpty() && hosting.targetBoxIds[0].isNotEmpty())
        selectTargetById (hosting.targetBoxIds[0], true);
}

juce::String MobileLab::resolveTarget (const juce::String& identifier, juce::PluginDescription& out,
                                       const lab::TargetFinder& finder)
{
    return lab::resolveTarget (hosting.targetDescriptions, hosting.pluginFormatManager, identifier, out, finder);
}

void MobileLab::instantiateTarget (const juce::String& identifier, double sampleRate, int blockSize,
                                   lab::InstantiationCallback completion)
{
    lab::instantiateTarget (identifier, hosting.targetDescriptions, hosting.pluginFormatManager, run.trace, sampleRate,
                            blockSize,
                            std::move (completion));
}

void MobileLab::choosePluginFile()
{
    // launchAsync returns at once, so the chooser is kept in a member to stay alive until its
    // callback.
    dialogs.fileChooser = std::make_unique<juce::FileChooser> (lab::pluginFileChooserTitle, juce::File(),
                                                               lab::pluginFileChooserPatterns);
    // The screen may be deleted while the dialog is open; the pointer then yields null and the
    // choice is dropped.
    juce::Component::SafePointer<MobileLab> safeScreen (this);
    dialogs.fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectDirectories,
                                      [safeScreen] (const juce::FileChooser& chooser)
                                      {
                                          if (auto* screen = safeScreen.getComponent())
                                              screen->addPluginFile (chooser.getResult());
                                      });
}

void MobileLab::addPluginFile (const juce::File& file)
{
    const auto addition = lab::addPluginFile (hosting.pluginFormatManager, file, hosting.addedPluginFiles);
    if (addition.outcome == lab::PluginFileAddition::Outcome::ignored)
        return;
    if (addition.outcome == lab::PluginFileAddition::Outcome::added)
    {
        const auto path = file.getFullPathName();
        // The search text is cleared first, so that an old filter cannot hide the new file from
        // the matches that refreshPlugins rebuilds. The silent change avoids an extra rebuild.
        controls.searchEditor.setText ({}, false);
        refreshPlugins();
        // The full path serves as the target identifier. Its box id can be looked up only now,
        // since refreshPlugins has just replaced targetBoxIds.
        controls.targetBox.setSelectedId (lab::boxIdForTarget (hosting.targetBoxIds, path), juce::dontSendNotification);
        setActiveSlotTarget (path);
    }
    // Written last, so it replaces the messages that discovery and the target choice set above.
    // For an outcome other than added, this message is the only effect.
    setStatus (addition.status);
}
