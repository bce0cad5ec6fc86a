// The prepare-saved self-check of the main screen: a first test with a setup that Prepare must
// restore in full, then the saved test prepared from the Saved page, compared with what ran, run
// again with one mix gain edited, and the second run compared with the first. Message thread only.
#include "smoke/MobileLabSelfChecks.h"

#include "engine/ProcessorFactory.h"
#include "model/ControlBoxIds.h"
#include "model/Json.h"
#include "smoke/PrepareSavedCheck.h"
#include "smoke/SelfCheckSession.h"
#include "smoke/SmokeReporting.h"
#include "smoke/SmokeRunControl.h"
#include "ui/MobileLab.h"

#include <algorithm>
#include <stdexcept>

namespace
{
using namespace lab::smoke::prepare;

// Values of pages.pageIndex. The check starts Prepare from the saved page and expects to land on
// the prepare page.
constexpr int savedPage = 2;
constexpr int preparePage = 1;

// Counts direct subfolders only. Taken before and after Prepare, an equal count shows that no new
// run folder appeared.
int subfolderCount (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findDirectories, "*");
}
} // namespace

namespace lab::smoke
{
// Sets up a two-slot test and starts it, then returns while the run goes on. Completion of this
// run and of the prepared one comes back through smokeRunCompleted to checkPrepareSavedSmoke.
void smokePrepareSaved (MobileLab& screen)
{
    auto& session = sessionOf (screen);
    // smokePrepareSavedActive sends the completed runs to this check; smokeQuitAfterRun makes
    // smokeRunFailed report a failure. Both are set before the first step that can throw.
    session.smokePrepareSavedActive = true;
    session.smokeQuitAfterRun = true;

    // The file is deleted when this function returns. An imported MIDI file that exists after
    // Prepare is therefore a retained one and not this one.
    const juce::TemporaryFile midiFile (".mid");
    const auto midi = testMidiFileData();
    lab::require (midiFile.getFile().replaceWithData (midi.getData(), midi.getSize()), "Cannot create the test MIDI file");

    screen.hosting.importedMidiFile = midiFile.getFile();
    screen.controls.sourceBox.setSelectedId (lab::sourceChoice::importedMidi, juce::sendNotificationSync);
    // The synchronous notification lets the box's handler run before the second slot is selected
    // on the next line.
    screen.controls.instanceCountBox.setSelectedId (2, juce::sendNotificationSync);
    // Slots count from 0, so this is the second one. The first slot's target is left alone, and
    // the comparison after Prepare expects it to be builtin:synth.
    screen.selectSlot (1);
    screen.controls.targetBox.setSelectedId (lab::boxIdForTarget (screen.hosting.targetBoxIds, "builtin:gain"),
                                             juce::dontSendNotification);
    // The box was changed silently, so the slot's target is set by this call.
    screen.setActiveSlotTarget ("builtin:gain");
    screen.controls.slotMidiChannelBox.setSelectedId (3, juce::sendNotificationSync);
    screen.controls.slotGainSlider.setValue (firstGain, juce::sendNotificationSync);
    screen.controls.routingBox.setSelectedId (lab::topologyChoice::serial, juce::dontSendNotification);
    screen.controls.lifecycleBox.setSelectedId (lab::startModeChoice::warm, juce::dontSendNotification);
    screen.controls.tempoModeBox.setSelectedId (lab::tempoModeChoice::variable, juce::sendNotificationSync);
    // The false argument suppresses the editor's change message, so the text has to be committed
    // explicitly on the next line.
    screen.controls.tempoMapEditor.setText (tempoRampText, false);
    screen.tempoTextCommitted();
    screen.controls.durationSlider.setValue (1.0, juce::dontSendNotification);
    screen.controls.tailSlider.setValue (0.0, juce::dontSendNotification);

    auto configuration = screen.buildRunConfiguration();
    // The automation is added to the built configuration instead of through a control. Finding it
    // in the second run shows that it came back from the saved test.
    lab::setJsonProperty (configuration, "parameters", automationEvents());

    for (int i = 0; i < 2; ++i)
    {
        const auto target = screen.slotTarget (i);
        // A throwaway processor: its first parameter is edited, its state is captured into the
        // slot, and it is gone at the end of the pass. The target is stored beside the state to
        // tell what the state belongs to.
        auto processor = lab::createProcessorForTarget (target, screen.hosting.pluginFormatManager, 48000.0, 256);
        lab::require (processor != nullptr && ! processor->getParameters().isEmpty(),
                      "Prepare saved test smoke needs targets with at least one parameter");
        processor->getParameters()[0]->setValue (i == 0 ? firstSlotEdit : secondSlotEdit);
        auto& slot = screen.hosting.slots[(size_t) i];
        slot.captureState (*processor);
        slot.stateTarget = target;
        processor->releaseResources();
    }

    // Starts from the configuration built here and not from the controls, which do not hold the
    // added automation.
    startTestRun (screen, configuration);
}

// Runs once for each of the two completed tests. The first call disturbs the controls, presses
// Prepare, compares the restored setup and starts the second test; the second call compares the
// two runs and reports.
void checkPrepareSavedSmoke (MobileLab& screen, const juce::var& result)
{
    auto& session = sessionOf (screen);
    // A result without the count is read as 0 and fails like a run that played nothing.
    const auto midiEvents = result.hasProperty ("midi_event_count") ? (double) result["midi_event_count"] : 0.0;
    lab::require (midiEvents > 0.0, "Prepared test did not play MIDI");

    // An empty folder marks the first completion; filling it makes the next call take the
    // comparison below.
    if (session.smokePreparedRunFolder == juce::File())
    {
        session.smokePreparedRunFolder = screen.run.currentRunFolder;
        const auto runsFolder = screen.run.currentRunFolder.getParentDirectory();
        const auto runCount = subfolderCount (runsFolder);

        // Moves the instance count, source and tempo mode away from the saved values, so that
        // finding 2 instances, MIDI and variable tempo again can only be the work of Prepare.
        screen.controls.instanceCountBox.setSelectedId (1, juce::sendNotificationSync);
        screen.controls.sourceBox.setSelectedId (lab::sourceChoice::none, juce::sendNotificationSync);
        screen.controls.tempoModeBox.setSelectedId (lab::tempoModeChoice::steady, juce::sendNotificationSync);
        screen.pages.pageIndex = savedPage;
        screen.relayout();

        lab::require (screen.controls.prepareButton.isEnabled(), "Prepare is unavailable for a saved capture");
        // Calls the handler directly, so its effects must be in place when it returns; the next
        // check does not wait for messages.
        screen.controls.prepareButton.onClick();
        lab::require (screen.run.runState == MobileLab::RunState::idle && ! screen.live.livePlayback.isActive()
                          && screen.pages.pageIndex == preparePage && subfolderCount (runsFolder) == runCount,
                      "Prepare must open the editable setup without starting a test");
        // With nothing selected the id is 0, which clamps to 1 and fails the comparison with 2.
        const auto count = std::clamp (screen.controls.instanceCountBox.getSelectedId(), 1, 16);
        lab::require (count == 2 && screen.slotTarget (0) == "builtin:synth" && screen.slotTarget (1) == "builtin:gain"
                          && screen.controls.routingBox.getSelectedId() == lab::topologyChoice::serial
                          && screen.controls.lifecycleBox.getSelectedId() == lab::startModeChoice::warm,
                      "Prepare lost the saved instance layout");
        lab::require (screen.controls.sourceBox.getSelectedId() == lab::sourceChoice::importedMidi
                      && screen.hosting.importedMidiFile.existsAsFile()
                          && screen.controls.tempoModeBox.getSelectedId() == lab::tempoModeChoice::variable
                          && screen.controls.tempoMapEditor.getText().contains ("110>"),
                      "Prepare lost the retained MIDI or tempo ramp");
        // The channel and gain controls belong to the active slot, so the second slot must be
        // selected before they are read or edited.
        screen.selectSlot (1);
        // The gain is compared exactly, so firstGain must be a value the slider keeps without
        // snapping it to another step.
        lab::require (screen.controls.slotMidiChannelBox.getSelectedId() == 3
                      && screen.controls.slotGainSlider.getValue() == firstGain,
                      "Prepare lost slot routing");

        // The one deliberate difference between the prepared test and the first run.
        screen.controls.slotGainSlider.setValue (editedGain, juce::sendNotificationSync);
        screen.controls.runButton.onClick();
        lab::require (screen.run.runState != MobileLab::RunState::idle, "Run did not start the prepared test");
        return;
    }

    const auto settings = screen.run.runConfiguration["instance_settings"];
    // hasProperty comes first because a missing gain would otherwise be read as 0. Index 1 is the
    // slot whose gain was edited.
    lab::require (screen.run.currentRunFolder != session.smokePreparedRunFolder && settings.isArray()
                      && settings.size() == 2 && settings[1].hasProperty ("gain")
                      && (double) settings[1]["gain"] == editedGain,
                  "Run did not save the edited test separately");
    const auto parameters = screen.run.runConfiguration["parameters"];
    lab::require (parameters.isArray() && parameters.size() == 1, "Prepared test lost scheduled automation");

    for (int i = 0; i < 2; ++i)
    {
        const auto name = "initial-state-" + juce::String (i) + ".bin";
        const auto first = session.smokePreparedRunFolder.getChildFile (name);
        const auto presetPath = settings[i]["preset_path"].toString();
        // juce::File expects an absolute path. An empty or relative one becomes an empty File,
        // which fails existsAsFile below.
        const auto preset = presetPath.isNotEmpty() && juce::File::isAbsolutePath (presetPath) ? juce::File (presetPath)
                                                                                                 : juce::File();
        // Two comparisons per slot: the preset given to the second run must match the first run's
        // initial state byte for byte, then the state the second run recorded must hold the same
        // parameters.
        lab::require (preset.existsAsFile() && preset.hasIdenticalContentTo (first),
                      "Prepared run lost the frozen initial state of slot " + juce::String (i + 1));
        const auto changed = changedParameter (lab::readJsonFile (first),
                                               lab::readJsonFile (screen.run.currentRunFolder.getChildFile (name)));
        lab::require (changed.isEmpty(), "Prepared plug-in changed parameter " + changed);
    }

    reportSuccess (R"({"status":"passed","prepare_saved":true})");
}
} // namespace lab::smoke
