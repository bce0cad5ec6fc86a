// The main screen's controls instance: the active slot's processor loaded (or reused, or taken
// over from the warm set) with the slot's state, played live and shown in its editor window; its
// edits go back into the slot. Message thread only.
#include "ui/MobileLab.h"

#include "engine/ProcessorFactory.h"
#include "engine/RawStateFile.h"
#include "model/Json.h"

#include <stdexcept>

namespace
{
// The item id is the rate itself, so id 44100 gives 44100 Hz. With no selection the id is 0 and
// 48000 is used.
int setupRate (const juce::ComboBox& box)
{
    return box.getSelectedId() > 0 ? box.getSelectedId() : 48000;
}

// Here too the id is the value: 512 means 512 samples, and no selection gives 256.
int setupBufferSize (const juce::ComboBox& box)
{
    return box.getSelectedId() > 0 ? box.getSelectedId() : 256;
}
} // namespace

// Tries the cheapest source first: the instance already open, then the slot's warm instance, then
// a fresh load. The first two are started before this returns, while a load ends later in
// controlsInstanceDelivered.
void MobileLab::openSlotControls (bool showWindow)
{
    if (isBusy())
        return;
    syncActiveSlotTarget();
    const auto slot = hosting.activeSlot;
    const auto target = slotTarget (slot);

    // An open instance of another slot or target has to go. Live playing stops first, then its
    // edits are captured while it still exists, and then it is dropped. A failed capture is
    // swallowed so that it can't block the change.
    if (hosting.controlsInstance != nullptr && (hosting.controlsInstanceSlot != slot
                                                || hosting.controlsInstanceTarget != target))
    {
        stopLivePlugin();
        try
        {
            captureControlsState();
        }
        catch (const std::exception&)
        {
        }
        dropControlsInstance();
    }

    // The warm instance is taken over only if its index exists, it is not null and it was made for
    // the same target. A slot with a raw state file takes the load path instead, because that path
    // is where the file is read and applied.
    const auto warmIndex = (size_t) slot;
    if (hosting.controlsInstance == nullptr && warmIndex < run.retainedInstances.processors.size()
        && run.retainedInstances.processors[warmIndex] != nullptr && run.retainedInstances.targets[slot] == target
        && ! hosting.slots[warmIndex].rawStateFile.existsAsFile())
    {
        try
        {
            // The states of the warm set are captured while it is still complete. The chosen
            // processor is then moved out, which leaves a null entry, so releasing the rest of the
            // set afterwards does not touch it.
            captureRetainedStates();
            hosting.pluginWindow.reset();
            auto& warm = run.retainedInstances.processors[warmIndex];
            // The processor must not keep a pointer to the play head of its earlier use, and its
            // earlier resources are released before live playing takes it.
            warm->setPlayHead (nullptr);
            warm->releaseResources();
            hosting.controlsInstance = std::move (warm);
            hosting.controlsInstanceSlot = slot;
            hosting.controlsInstanceTarget = target;
            releaseRetainedInstances();
        }
        catch (const std::exception& e)
        {
            setStatus (e.what());
            updateControlStates();
            if (selfCheckHooks.runFailed != nullptr)
                selfCheckHooks.runFailed (*this, e.what());
            return;
        }
    }

    // The instance open already, or just taken over from the warm set.
    if (hosting.controlsInstance != nullptr)
    {
        try
        {
            playPluginLive (*hosting.controlsInstance, showWindow);
        }
        catch (const std::exception& e)
        {
            stopLivePlugin();
            setStatus (e.what());
            updateControlStates();
            if (selfCheckHooks.runFailed != nullptr)
                selfCheckHooks.runFailed (*this, e.what());
        }
        return;
    }

    // From here on the screen counts as preparing. The raised generation marks this request as the
    // newest: if a load started as 7 arrives after another raised the number to 8, it is ignored
    // on delivery.
    run.runState = RunState::preparing;
    run.loadingControls = true;
    run.phaseStartMs = run.runClock();
    const auto generation = ++run.runGeneration;
    updateControlStates();
    setStatus ("Loading Slot #" + juce::String (slot + 1) + " controls...");

    // The answer may come after the screen is gone, so it goes through a safe pointer. Slot and
    // target are captured as values and stay those of this request, even if the selection changes
    // meanwhile.
    juce::Component::SafePointer<MobileLab> safeScreen (this);
    instantiateTarget (target, setupRate (controls.sampleRateBox), setupBufferSize (controls.bufferSizeBox),
                       [safeScreen, generation, slot, target, showWindow] (std::unique_ptr<juce::AudioProcessor> processor,
                                                                           const juce::String& error)
                       {
                           if (auto* screen = safeScreen.getComponent())
                               screen->controlsInstanceDelivered (std::move (processor), error, generation, slot,
                                                                  target, showWindow);
                       });
}

// Finishes the load begun in openSlotControls. The processor is owned by this call until it is
// moved into hosting, so each early exit or exception before that deletes it.
void MobileLab::controlsInstanceDelivered (std::unique_ptr<juce::AudioProcessor> processor, const juce::String& error,
                                           juce::int64 generation, int slot, const juce::String& target,
                                           bool showWindow)
{
    if (generation != run.runGeneration)
        return;
    try
    {
        // A missing processor is turned into an exception so that it takes the same way back to
        // idle as a state that can't be restored.
        if (processor == nullptr)
            throw std::runtime_error (("Cannot open controls: " + error).toStdString());

        const auto& settings = hosting.slots[(size_t) slot];
        // The slot's own edits win over the imported file, but only when they are not empty and
        // belong to this target. Without either, the processor keeps the state it was created
        // with.
        if (settings.editedState.getSize() > 0 && settings.stateTarget == target)
        {
            lab::restoreProcessorState (*processor, settings.editedState.getData(), settings.editedState.getSize());
        }
        else if (settings.rawStateFile.existsAsFile())
        {
            const auto state = lab::readRawStateFile (settings.rawStateFile);
            lab::restoreProcessorState (*processor, state.getData(), state.getSize());
        }
        // The parameters come after the state, because restoring a state would overwrite them.
        lab::applyParameterValues (*processor, settings.savedParameters);

        // The old instance is dropped only once the new one has its state and parameters, so a
        // failed restore does not get this far.
        dropControlsInstance();
        hosting.controlsInstance = std::move (processor);
        hosting.controlsInstanceTarget = target;
        hosting.controlsInstanceSlot = slot;
        playPluginLive (*hosting.controlsInstance, showWindow);
    }
    catch (const std::exception& e)
    {
        stopLivePlugin();
        run.runState = RunState::idle;
        run.loadingControls = false;
        setStatus (e.what());
        updateControlStates();
        if (selfCheckHooks.runFailed != nullptr)
            selfCheckHooks.runFailed (*this, e.what());
    }
}

// Closes the window shown before, then opens one for this processor. Both callbacks hold a safe
// pointer to the screen, since a window event can arrive when the screen no longer exists.
void MobileLab::showPluginWindow (juce::AudioProcessor& processor)
{
    hosting.pluginWindow.reset();
    juce::Component::SafePointer<MobileLab> safeScreen (this);
    hosting.pluginWindow = std::make_unique<PluginWindow> (
        processor, this,
        [safeScreen]
        {
            if (auto* screen = safeScreen.getComponent())
                screen->pluginWindowClosed();
        },
        false, &live.livePlayback.keyboardState,
        [safeScreen]
        {
            if (auto* screen = safeScreen.getComponent())
                screen->live.livePlayback.allNotesOff();
        });
}

// The null check makes a repeated close notice harmless. The audit report has to be read before
// the window is destroyed, because the window supplies it.
void MobileLab::pluginWindowClosed()
{
    if (hosting.pluginWindow == nullptr)
        return;
    const auto report = hosting.pluginWindow->auditReport();
    hosting.pluginWindow.reset();

    try
    {
        captureControlsState();
    }
    catch (const std::exception&)
    {
        // A state over the limit leaves the slot's previous state.
    }
    updateSlotStatus();
    refreshInstanceRoster();
    updateControlStates();

    // Other statuses leave the evidence text as it is; this one replaces it, without keeping the
    // reader's place.
    if (lab::jsonString (report, "status", {}) == "observed_anomalies")
    {
        setEvidenceText ("Plug-in parameter gesture mismatch observed while controls were open. Audio testing "
                         "remains available.\n\n"
                             + juce::JSON::toString (report, false, 15),
                         false);
        setStatus ("Plug-in controls / parameter gesture mismatch recorded");
    }
}

// Does not save the slot's edits: a caller that wants them calls captureControlsState first, as
// openSlotControls does. The target is cleared but the slot number stays, so that number means
// something only while the instance is not null.
void MobileLab::dropControlsInstance()
{
    // Nothing may play or show a processor that is about to go.
    if (live.livePlayback.isActive())
        stopLivePlugin();
    hosting.pluginWindow.reset();
    if (hosting.controlsInstance != nullptr)
    {
        // The release helper takes a list, so the instance moves into a list of one. That empties
        // the member at once, and it stays null even if the release throws.
        lab::ProcessorList instance;
        instance.push_back (std::move (hosting.controlsInstance));
        try
        {
            lab::releaseAndDeleteProcessors (instance);
        }
        catch (const std::exception&)
        {
        }
    }
    hosting.controlsInstanceTarget.clear();
}
