// The prepare-saved self-check of the main screen: a first test with a setup that Prepare must
// restore in full, then the saved test prepared from the Saved page, compared with what ran, run
// again with one mix gain edited, and the second run compared with the first. Message thread only.
#include "ui/MobileLab.h"

#include "engine/ProcessorFactory.h"
#include "model/ControlBoxIds.h"
#include "model/Json.h"
#include "smoke/PrepareSavedCheck.h"
#include "smoke/SmokeReporting.h"
#include "smoke/SmokeRunControl.h"

#include <algorithm>
#include <stdexcept>

namespace
{
using namespace lab::smoke::prepare;

constexpr int steadyTempoId = lab::tempoModeChoice::steady;
constexpr int variableTempoId = lab::tempoModeChoice::variable;
constexpr int serialRoutingId = lab::topologyChoice::serial;
constexpr int warmStartId = lab::startModeChoice::warm;
constexpr int savedPage = 2;
constexpr int preparePage = 1;

int subfolderCount (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findDirectories, "*");
}
} // namespace

void MobileLab::smokePrepareSaved()
{
    smokePrepareSavedActive = true;
    smokeQuitAfterRun = true;

    const juce::TemporaryFile midiFile (".mid");
    const auto midi = testMidiFileData();
    lab::require (midiFile.getFile().replaceWithData (midi.getData(), midi.getSize()), "Cannot create the test MIDI file");

    importedMidiFile = midiFile.getFile();
    sourceBox.setSelectedId (lab::sourceChoice::importedMidi, juce::sendNotificationSync);
    instanceCountBox.setSelectedId (2, juce::sendNotificationSync);
    selectSlot (1);
    targetBox.setSelectedId (lab::boxIdForTarget (targetBoxIds, "builtin:gain"), juce::dontSendNotification);
    setActiveSlotTarget ("builtin:gain");
    slotMidiChannelBox.setSelectedId (3, juce::sendNotificationSync);
    slotGainSlider.setValue (firstGain, juce::sendNotificationSync);
    routingBox.setSelectedId (serialRoutingId, juce::dontSendNotification);
    lifecycleBox.setSelectedId (warmStartId, juce::dontSendNotification);
    tempoModeBox.setSelectedId (variableTempoId, juce::sendNotificationSync);
    tempoMapEditor.setText (tempoRampText, false);
    tempoTextCommitted();
    durationSlider.setValue (1.0, juce::dontSendNotification);
    tailSlider.setValue (0.0, juce::dontSendNotification);

    auto configuration = buildRunConfiguration();
    lab::setJsonProperty (configuration, "parameters", automationEvents());

    for (int i = 0; i < 2; ++i)
    {
        const auto target = slotTarget (i);
        auto processor = lab::createProcessorForTarget (target, pluginFormatManager, 48000.0, 256);
        lab::require (processor != nullptr && ! processor->getParameters().isEmpty(),
                      "Prepare saved test smoke needs targets with at least one parameter");
        processor->getParameters()[0]->setValue (i == 0 ? firstSlotEdit : secondSlotEdit);
        auto& slot = slots[(size_t) i];
        slot.captureState (*processor);
        slot.stateTarget = target;
        processor->releaseResources();
    }

    lab::smoke::startTestRun (*this, configuration);
}

void MobileLab::checkPrepareSavedSmoke (const juce::var& result)
{
    const auto midiEvents = result.hasProperty ("midi_event_count") ? (double) result["midi_event_count"] : 0.0;
    lab::require (midiEvents > 0.0, "Prepared test did not play MIDI");

    if (smokePreparedRunFolder == juce::File())
    {
        smokePreparedRunFolder = currentRunFolder;
        const auto runsFolder = currentRunFolder.getParentDirectory();
        const auto runCount = subfolderCount (runsFolder);

        instanceCountBox.setSelectedId (1, juce::sendNotificationSync);
        sourceBox.setSelectedId (lab::sourceChoice::none, juce::sendNotificationSync);
        tempoModeBox.setSelectedId (steadyTempoId, juce::sendNotificationSync);
        pageIndex = savedPage;
        relayout();

        lab::require (prepareButton.isEnabled(), "Prepare is unavailable for a saved capture");
        prepareButton.onClick();
        lab::require (runState == RunState::idle && ! livePlayback.isActive() && pageIndex == preparePage
                          && subfolderCount (runsFolder) == runCount,
                      "Prepare must open the editable setup without starting a test");
        const auto count = std::clamp (instanceCountBox.getSelectedId(), 1, 16);
        lab::require (count == 2 && slotTarget (0) == "builtin:synth" && slotTarget (1) == "builtin:gain"
                          && routingBox.getSelectedId() == serialRoutingId && lifecycleBox.getSelectedId() == warmStartId,
                      "Prepare lost the saved instance layout");
        lab::require (sourceBox.getSelectedId() == lab::sourceChoice::importedMidi && importedMidiFile.existsAsFile()
                          && tempoModeBox.getSelectedId() == variableTempoId
                          && tempoMapEditor.getText().contains ("110>"),
                      "Prepare lost the retained MIDI or tempo ramp");
        selectSlot (1);
        lab::require (slotMidiChannelBox.getSelectedId() == 3 && slotGainSlider.getValue() == firstGain,
                      "Prepare lost slot routing");

        slotGainSlider.setValue (editedGain, juce::sendNotificationSync);
        runButton.onClick();
        lab::require (runState != RunState::idle, "Run did not start the prepared test");
        return;
    }

    const auto settings = runConfiguration["instance_settings"];
    lab::require (currentRunFolder != smokePreparedRunFolder && settings.isArray() && settings.size() == 2
                      && settings[1].hasProperty ("gain") && (double) settings[1]["gain"] == editedGain,
                  "Run did not save the edited test separately");
    const auto parameters = runConfiguration["parameters"];
    lab::require (parameters.isArray() && parameters.size() == 1, "Prepared test lost scheduled automation");

    for (int i = 0; i < 2; ++i)
    {
        const auto name = "initial-state-" + juce::String (i) + ".bin";
        const auto first = smokePreparedRunFolder.getChildFile (name);
        const auto presetPath = settings[i]["preset_path"].toString();
        const auto preset = presetPath.isNotEmpty() && juce::File::isAbsolutePath (presetPath) ? juce::File (presetPath)
                                                                                                 : juce::File();
        lab::require (preset.existsAsFile() && preset.hasIdenticalContentTo (first),
                      "Prepared run lost the frozen initial state of slot " + juce::String (i + 1));
        const auto changed = changedParameter (lab::readJsonFile (first),
                                               lab::readJsonFile (currentRunFolder.getChildFile (name)));
        lab::require (changed.isEmpty(), "Prepared plug-in changed parameter " + changed);
    }

    lab::smoke::reportSuccess (R"({"status":"passed","prepare_saved":true})");
}
