// One pass from its configuration to the first audio block: the pass folder and engine, warm
// reuse, the device (once its asked channels are active) and its checks, manifest.json and
// device.json, instance loading one at a time and the start of capture on the device or on the
// offline render thread.
#include "ui/MobileLab.h"

#include "engine/AudioDeviceOpening.h"
#include "model/Json.h"
#include "model/RunConfiguration.h"
#include "model/RunFolderFiles.h"
#include "runcontrol/AudioSession.h"
#include "runcontrol/RunDocuments.h"

// Prepares a pass through a chain of short message-thread steps that ends with capture starting.
// Setup builds the engine and opens the device, a polling step waits for its channels, and
// continuePass then requests one missing instance at a time, re-entered after each delivery until
// the count is reached. Processors wait in run.passInstances, with their IDs in matching order,
// until they are moved into the engine. Delayed callbacks hold a SafePointer and the run
// generation, so a closed screen or a newer generation makes them do nothing. Setup errors reach
// the caller as exceptions, while the later steps turn them into failRun.
void MobileLab::passDeviceSetup (juce::var configuration, juce::File folder,
                                 std::shared_ptr<lab::telemetry::TestTrace> passTrace, bool replay)
{
    // The previous trace is dropped first, so a pass with telemetry disabled runs with a null
    // trace. A missing setting counts as enabled.
    run.trace.reset();
    if (lab::jsonBool (lab::jsonProperty (configuration, "telemetry", {}), "enabled", true))
    {
        run.trace = passTrace != nullptr ? passTrace : std::make_shared<lab::telemetry::TestTrace>();
        run.trace->start();
    }
    lab::telemetry::TaskScope scope (run.trace, "pass_device_setup");

    lab::require (folder.createDirectory().wasOk(), "Cannot create pass folder");
    // A juce::var shares its object, so this also changes the caller's configuration. The entry is
    // written afresh when capture starts, and a replayed configuration must not carry the old one
    // into the manifest.
    if (auto* object = configuration.getDynamicObject())
        object->removeProperty ("instance_lifecycle");
    run.passFolder = folder;
    run.passConfiguration = configuration;

    lab::releaseAndDeleteProcessors (run.passInstances);
    run.passInstanceIds.clear();
    run.passReusedWarmInstances = false;
    run.replayRun = replay;

    const auto targets = instanceTargets (configuration);
    const bool warm = lab::jsonString (configuration, "start_mode", "cold") == "warm";
    // Warm reuse needs the retained targets to equal the ones asked for. Any difference, or a cold
    // start, releases the retained set below.
    if (warm && run.retainedInstances.targets == targets && ! run.retainedInstances.processors.empty())
    {
        run.passInstances = std::move (run.retainedInstances.processors);
        // A moved-from vector has no guaranteed content, so it is cleared explicitly to show that
        // nothing is retained.
        run.retainedInstances.processors.clear();
        run.passInstanceIds = run.retainedInstances.instanceIds;
        run.retainedInstances.targets.clear();
        run.retainedInstances.instanceIds.clear();
        run.passReusedWarmInstances = true;
    }
    else
    {
        releaseRetainedInstances();
        // With no matching retained set, a warm pass can still take the controls instance of slot
        // 0 as its first instance. passReusedWarmInstances stays false, so the first configure
        // treats it like a newly loaded one.
        if (warm && hosting.controlsInstance != nullptr && hosting.controlsInstanceSlot == 0 && ! targets.isEmpty()
            && hosting.controlsInstanceTarget == targets[0])
        {
            // Ownership moves to the pass, and the target is cleared so that it no longer
            // describes an instance the screen has given up.
            run.passInstances.push_back (std::move (hosting.controlsInstance));
            hosting.controlsInstanceTarget.clear();
            run.passInstanceIds.add (++run.lastInstanceId);
        }
    }

    // The engine comes before the device because the opening below takes its channel count, rate
    // and block size from it.
    run.engine = std::make_shared<lab::Engine> (configuration, folder, run.trace);
    run.engine->checkConfiguration();

    if (run.engine->live)
    {
        const auto error = openAudioDevice (run.engine->liveInput ? 2 : 0, 2, run.engine->sampleRate,
                                            run.engine->blockSize);
        lab::require (error.isEmpty(), "Cannot start audio device: " + error);
        // The wait for the asked channels in checkSettledDevice is measured from here.
        run.deviceOpenedMs = juce::Time::getMillisecondCounterHiRes();
    }

    run.runState = RunState::preparing;
    run.loadingControls = false;
    // Callbacks still pending from earlier work carry the old number and are ignored from now on.
    ++run.runGeneration;
    // The loading time-out in timerCallback counts from this moment.
    run.phaseStartMs = run.runClock();
    updateControlStates();
    checkSettledDevice();
}

void MobileLab::checkSettledDevice()
{
    // A delayed call can arrive after the pass has been stopped or has moved on.
    if (run.runState != RunState::preparing || run.engine == nullptr)
        return;
    // The device's checks, the pass's rate and the take wait for the channels the device was asked
    // for (bounded by askedChannelsWaitMs): until they are active the device may still restart.
    auto* device = audioDevice.deviceManager.getCurrentAudioDevice();
    if (run.engine->live && device != nullptr && ! lab::askedChannelsActive (audioDevice.deviceOpening, *device)
        && juce::Time::getMillisecondCounterHiRes() - run.deviceOpenedMs < lab::askedChannelsWaitMs)
    {
        juce::Component::SafePointer<MobileLab> safeScreen (this);
        // Polling every 5 ms keeps the message thread free. Once the wait runs out, the pass goes
        // on and the checks below decide whether the device can be used.
        juce::Timer::callAfterDelay (5, [safeScreen, generation = run.runGeneration]
        {
            if (auto* screen = safeScreen.getComponent(); screen != nullptr && screen->run.runGeneration == generation)
                screen->checkSettledDevice();
        });
        return;
    }
    try
    {
        checkDeviceAndWritePassManifest();
    }
    catch (const std::exception& e)
    {
        failRun (e.what());
        return;
    }
    continuePass();
}

void MobileLab::checkDeviceAndWritePassManifest()
{
    auto& configuration = run.passConfiguration;
    if (run.engine->live)
    {
        auto* device = audioDevice.deviceManager.getCurrentAudioDevice();
        lab::require (device != nullptr && device->isOpen(), "The audio device closed while loading. Run the test again.");
        lab::require (device->getActiveOutputChannels().countNumberOfSetBits() > 0, "No active output channels");
        // The rate and block size the device really runs at replace the requested ones, so the
        // engine is configured for the blocks it will receive.
        lab::setJsonProperty (configuration, "sample_rate", device->getCurrentSampleRate());
        lab::setJsonProperty (configuration, "block_size", device->getCurrentBufferSizeSamples());
        if (run.engine->liveInput)
        {
            const auto inputs = device->getActiveInputChannels().countNumberOfSetBits();
            lab::require (inputs > 0, "No live input channels");
            auto routing = lab::jsonProperty (configuration, "routing", {});
            if (! lab::isJsonObject (routing))
                routing = juce::var (new juce::DynamicObject());
            // With two or more inputs the channels map to 0 and 1. With a single input both read
            // input 0, so a mono microphone fills both sides.
            lab::setJsonProperty (routing, "input_channels",
                                  inputs >= 2 ? juce::Array<juce::var> { 0, 1 } : juce::Array<juce::var> { 0, 0 });
            lab::setJsonProperty (configuration, "routing", routing);
        }
    }

    run.engine->config = configuration;
    run.engine->checkConfiguration();
    // The budget is tested at the engine's rate, since a higher rate means more frames for the
    // same seconds. The default 8 s plus 1 s of tail is 432000 frames per channel at 48000 Hz.
    lab::require (lab::captureFitsBudget (lab::jsonNumber (configuration, "duration", 8.0),
                                          lab::jsonNumber (configuration, "tail", 1.0), run.engine->sampleRate),
                  "This take exceeds the capture memory budget. Shorten it or lower the sample rate.");
    lab::setJsonProperty (configuration, "sample_rate", run.engine->sampleRate);
    lab::setJsonProperty (configuration, "block_size", run.engine->blockSize);

    // continuePass compares this snapshot with one taken after plug-in preparation to notice a
    // changed audio session.
    run.setupAudioSnapshot = lab::makeDeviceRecord (run.runConfiguration,
                                                    audioDevice.deviceManager.getCurrentAudioDevice());
    // The device that stood in for the saved one is named in the report's device lines.
    if (run.engine->live && audioDevice.deviceOpeningStatus.isNotEmpty())
        lab::setJsonProperty (run.setupAudioSnapshot, "saved_device_status", audioDevice.deviceOpeningStatus);
    // Each call writes both files again, so after a repeated preparation they describe the latest
    // device.
    lab::writeJsonFileAtomically (run.passFolder.getChildFile (lab::runFiles::manifest), configuration);
    lab::writeJsonFileAtomically (run.passFolder.getChildFile (lab::runFiles::device), run.setupAudioSnapshot);
}

void MobileLab::continuePass()
{
    if (run.runState != RunState::preparing || run.engine == nullptr)
        return;

    // Reused instances count as loaded, so a complete warm set skips loading altogether.
    const auto loaded = (int) run.passInstances.size();
    const auto count = lab::detail::truncateToInt32 (lab::jsonNumber (run.passConfiguration, "instances", 1.0));
    if (loaded < count)
    {
        const auto settings = lab::jsonArray (lab::jsonProperty (run.passConfiguration, "instance_settings", {}));
        const auto fallback = lab::jsonString (run.passConfiguration, "target", {});
        // Instances beyond the settings list use the common target. With three instances and one
        // entry, the first takes the entry's target and the other two take the fallback.
        const auto target = loaded < settings.size() ? lab::jsonString (settings[loaded], "target", fallback) : fallback;
        setStatus ("Loading instance " + juce::String (loaded + 1) + " / " + juce::String (count) + "...");

        juce::Component::SafePointer<MobileLab> safeScreen (this);
        const auto generation = run.runGeneration;
        // The callback owns the processor. If the screen has gone, the processor is destroyed with
        // the callback's argument.
        instantiateTarget (target, run.engine->sampleRate, run.engine->blockSize,
                           [safeScreen, generation] (std::unique_ptr<juce::AudioProcessor> processor,
                                                     const juce::String& error)
                           {
                               if (auto* screen = safeScreen.getComponent())
                                   screen->testInstanceDelivered (std::move (processor), error, generation);
                           });
        return;
    }

    try
    {
        // Preparing plug-ins can itself change the audio session, so a live pass is prepared again
        // when the snapshots differ. Attempts 0, 1 and 2 may run, and a change still seen after
        // the third fails the pass.
        for (int attempt = 0;; ++attempt)
        {
            // Loading may have taken long enough for the device to change since the first check,
            // so it is checked and recorded again.
            checkDeviceAndWritePassManifest();
            // The first attempt reuses only a warm set, and restores state for fresh instances or
            // a replay. Later attempts hold the same processors, already restored, so they reuse
            // them and skip the restore.
            const bool reuse = attempt == 0 ? run.passReusedWarmInstances : true;
            const bool restore = attempt == 0 ? (! run.passReusedWarmInstances || run.replayRun) : false;
            auto prepared = std::move (run.passInstances);
            run.passInstances.clear();
            run.engine->configure (run.engine->sampleRate, run.engine->blockSize, std::move (prepared), reuse, restore);

            run.captureAudioSnapshot = lab::mobilePlatform::platformInfo();
            if (! run.engine->live
                || lab::mobilePlatform::sameAudioConfiguration (run.setupAudioSnapshot, run.captureAudioSnapshot))
                break;

            lab::require (attempt < 2, "The audio session kept changing during plug-in preparation. No test audio "
                                       "was processed.");
            // The processors are taken back before the engine is replaced, so they need not be
            // loaded again.
            run.passInstances = run.engine->retainProcessors();
            const auto previous = run.engine;
            run.engine = std::make_shared<lab::Engine> (previous->config, run.passFolder, run.trace);
            // By now the configuration holds the device's values, so the originally requested ones
            // must be carried over separately.
            run.engine->requestedSampleRate = previous->requestedSampleRate;
            run.engine->requestedBlockSize = previous->requestedBlockSize;
            run.engine->checkConfiguration();
        }

        const auto startMode = lab::jsonString (run.engine->config, "start_mode", "cold");
        lab::setJsonProperty (run.engine->config, "instance_lifecycle",
                              lab::makeInstanceLifecycle (startMode, run.passReusedWarmInstances, run.passInstanceIds,
                                                          run.replayRun));

        run.runState = RunState::capturing;
        run.captureStarted = true;
        setEvidenceText (lab::capturingEvidenceText (run.engine->live, run.requestedMode == "compare"), false);
        run.phaseStartMs = run.lastProgressMs = run.runClock();
        run.lastProgressFrames = 0;
        if (selfCheckHooks.beforeCapture != nullptr)
            selfCheckHooks.beforeCapture (*this);
        if (run.engine->live)
        {
            // The device manager keeps a plain pointer and may call it at once. State and clocks
            // are therefore set beforehand, and the engine must stay alive until the callback is
            // removed.
            audioDevice.deviceManager.addAudioCallback (run.engine.get());
        }
        else
        {
            const auto taskId = run.trace != nullptr ? run.trace->taskQueued ("offline_render_worker") : 0;
            // The worker holds its own shared reference, so the engine lives until rendering ends
            // even if run.engine is replaced.
            startWorkerThread ([renderEngine = run.engine,
                                taskId] { lab::offlineRenderWorker (renderEngine, taskId); });
        }
        updateControlStates();
    }
    catch (const std::exception& e)
    {
        failRun (e.what());
    }
}

void MobileLab::testInstanceDelivered (std::unique_ptr<juce::AudioProcessor> processor, const juce::String& error,
                                       juce::int64 generation)
{
    // A stop or a loading time-out raises the generation, which is how a late delivery is
    // recognised.
    if (generation != run.runGeneration || run.runState != RunState::preparing)
        return;  // stale: the processor is deleted with the pointer
    if (processor == nullptr)
    {
        failRun ("Cannot instantiate plug-in: " + error);
        return;
    }
    run.passInstances.push_back (std::move (processor));
    run.passInstanceIds.add (++run.lastInstanceId);
    // Requests the next instance, or starts capture once the count is reached.
    continuePass();
}
