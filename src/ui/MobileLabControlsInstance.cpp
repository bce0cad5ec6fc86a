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
int setupRate (const juce::ComboBox& box)
{
    return box.getSelectedId() > 0 ? box.getSelectedId() : 48000;
}

int setupBufferSize (const juce::ComboBox& box)
{
    return box.getSelectedId() > 0 ? box.getSelectedId() : 256;
}
} // namespace

void MobileLab::openSlotControls (bool showWindow)
{
    if (isBusy())
        return;
    syncActiveSlotTarget();
    const auto slot = activeSlot;
    const auto target = slotTarget (slot);

    if (controlsInstance != nullptr && (controlsInstanceSlot != slot || controlsInstanceTarget != target))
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

    const auto warmIndex = (size_t) slot;
    if (controlsInstance == nullptr && warmIndex < retainedInstances.processors.size()
        && retainedInstances.processors[warmIndex] != nullptr && retainedInstances.targets[slot] == target
        && ! slots[warmIndex].rawStateFile.existsAsFile())
    {
        try
        {
            captureRetainedStates();
            pluginWindow.reset();
            auto& warm = retainedInstances.processors[warmIndex];
            warm->setPlayHead (nullptr);
            warm->releaseResources();
            controlsInstance = std::move (warm);
            controlsInstanceSlot = slot;
            controlsInstanceTarget = target;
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
    if (controlsInstance != nullptr)
    {
        try
        {
            playPluginLive (*controlsInstance, showWindow);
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

    runState = RunState::preparing;
    loadingControls = true;
    phaseStartMs = runClock();
    const auto generation = ++runGeneration;
    updateControlStates();
    setStatus ("Loading Slot #" + juce::String (slot + 1) + " controls...");

    juce::Component::SafePointer<MobileLab> safeScreen (this);
    instantiateTarget (target, setupRate (sampleRateBox), setupBufferSize (bufferSizeBox),
                       [safeScreen, generation, slot, target, showWindow] (std::unique_ptr<juce::AudioProcessor> processor,
                                                                           const juce::String& error)
                       {
                           if (auto* screen = safeScreen.getComponent())
                               screen->controlsInstanceDelivered (std::move (processor), error, generation, slot,
                                                                  target, showWindow);
                       });
}

void MobileLab::controlsInstanceDelivered (std::unique_ptr<juce::AudioProcessor> processor, const juce::String& error,
                                           juce::int64 generation, int slot, const juce::String& target,
                                           bool showWindow)
{
    if (generation != runGeneration)
        return;
    try
    {
        if (processor == nullptr)
            throw std::runtime_error (("Cannot open controls: " + error).toStdString());

        const auto& settings = slots[(size_t) slot];
        if (settings.editedState.getSize() > 0 && settings.stateTarget == target)
        {
            lab::restoreProcessorState (*processor, settings.editedState.getData(), settings.editedState.getSize());
        }
        else if (settings.rawStateFile.existsAsFile())
        {
            const auto state = lab::readRawStateFile (settings.rawStateFile);
            lab::restoreProcessorState (*processor, state.getData(), state.getSize());
        }
        lab::applyParameterValues (*processor, settings.savedParameters);

        dropControlsInstance();
        controlsInstance = std::move (processor);
        controlsInstanceTarget = target;
        controlsInstanceSlot = slot;
        playPluginLive (*controlsInstance, showWindow);
    }
    catch (const std::exception& e)
    {
        stopLivePlugin();
        runState = RunState::idle;
        loadingControls = false;
        setStatus (e.what());
        updateControlStates();
        if (selfCheckHooks.runFailed != nullptr)
            selfCheckHooks.runFailed (*this, e.what());
    }
}

void MobileLab::showPluginWindow (juce::AudioProcessor& processor)
{
    pluginWindow.reset();
    juce::Component::SafePointer<MobileLab> safeScreen (this);
    pluginWindow = std::make_unique<PluginWindow> (
        processor, this,
        [safeScreen]
        {
            if (auto* screen = safeScreen.getComponent())
                screen->pluginWindowClosed();
        },
        false, &livePlayback.keyboardState,
        [safeScreen]
        {
            if (auto* screen = safeScreen.getComponent())
                screen->livePlayback.allNotesOff();
        });
}

void MobileLab::pluginWindowClosed()
{
    if (pluginWindow == nullptr)
        return;
    const auto report = pluginWindow->auditReport();
    pluginWindow.reset();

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

    if (lab::jsonString (report, "status", {}) == "observed_anomalies")
    {
        setEvidenceText ("Plug-in parameter gesture mismatch observed while controls were open. Audio testing "
                         "remains available.\n\n"
                             + juce::JSON::toString (report, false, 15),
                         false);
        setStatus ("Plug-in controls / parameter gesture mismatch recorded");
    }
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
