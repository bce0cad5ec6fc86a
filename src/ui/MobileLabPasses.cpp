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

void MobileLab::passDeviceSetup (juce::var configuration, juce::File folder,
                                 std::shared_ptr<lab::telemetry::TestTrace> passTrace, bool replay)
{
    trace.reset();
    if (lab::jsonBool (lab::jsonProperty (configuration, "telemetry", {}), "enabled", true))
    {
        trace = passTrace != nullptr ? passTrace : std::make_shared<lab::telemetry::TestTrace>();
        trace->start();
    }
    lab::telemetry::TaskScope scope (trace, "pass_device_setup");

    lab::require (folder.createDirectory().wasOk(), "Cannot create pass folder");
    if (auto* object = configuration.getDynamicObject())
        object->removeProperty ("instance_lifecycle");
    passFolder = folder;
    passConfiguration = configuration;

    lab::releaseAndDeleteProcessors (passInstances);
    passInstanceIds.clear();
    passReusedWarmInstances = false;
    replayRun = replay;

    const auto targets = instanceTargets (configuration);
    const bool warm = lab::jsonString (configuration, "start_mode", "cold") == "warm";
    if (warm && retainedInstances.targets == targets && ! retainedInstances.processors.empty())
    {
        passInstances = std::move (retainedInstances.processors);
        retainedInstances.processors.clear();
        passInstanceIds = retainedInstances.instanceIds;
        retainedInstances.targets.clear();
        retainedInstances.instanceIds.clear();
        passReusedWarmInstances = true;
    }
    else
    {
        releaseRetainedInstances();
        if (warm && controlsInstance != nullptr && controlsInstanceSlot == 0 && ! targets.isEmpty()
            && controlsInstanceTarget == targets[0])
        {
            passInstances.push_back (std::move (controlsInstance));
            controlsInstanceTarget.clear();
            passInstanceIds.add (++lastInstanceId);
        }
    }

    engine = std::make_shared<lab::Engine> (configuration, folder, trace);
    engine->checkConfiguration();

    if (engine->live)
    {
        const auto error = openAudioDevice (engine->liveInput ? 2 : 0, 2, engine->sampleRate, engine->blockSize);
        lab::require (error.isEmpty(), "Cannot start audio device: " + error);
        deviceOpenedMs = juce::Time::getMillisecondCounterHiRes();
    }

    runState = RunState::preparing;
    loadingControls = false;
    ++runGeneration;
    phaseStartMs = runClock();
    updateControlStates();
    checkSettledDevice();
}

void MobileLab::checkSettledDevice()
{
    if (runState != RunState::preparing || engine == nullptr)
        return;
    // The device's checks, the pass's rate and the take wait for the channels the device was asked
    // for (bounded by askedChannelsWaitMs): until they are active the device may still restart.
    auto* device = deviceManager.getCurrentAudioDevice();
    if (engine->live && device != nullptr && ! lab::askedChannelsActive (deviceOpening, *device)
        && juce::Time::getMillisecondCounterHiRes() - deviceOpenedMs < lab::askedChannelsWaitMs)
    {
        juce::Component::SafePointer<MobileLab> safeScreen (this);
        juce::Timer::callAfterDelay (5, [safeScreen, generation = runGeneration]
        {
            if (auto* screen = safeScreen.getComponent(); screen != nullptr && screen->runGeneration == generation)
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
    auto& configuration = passConfiguration;
    if (engine->live)
    {
        auto* device = deviceManager.getCurrentAudioDevice();
        lab::require (device != nullptr && device->isOpen(), "The audio device closed while loading. Run the test again.");
        lab::require (device->getActiveOutputChannels().countNumberOfSetBits() > 0, "No active output channels");
        lab::setJsonProperty (configuration, "sample_rate", device->getCurrentSampleRate());
        lab::setJsonProperty (configuration, "block_size", device->getCurrentBufferSizeSamples());
        if (engine->liveInput)
        {
            const auto inputs = device->getActiveInputChannels().countNumberOfSetBits();
            lab::require (inputs > 0, "No live input channels");
            auto routing = lab::jsonProperty (configuration, "routing", {});
            if (! lab::isJsonObject (routing))
                routing = juce::var (new juce::DynamicObject());
            lab::setJsonProperty (routing, "input_channels",
                                  inputs >= 2 ? juce::Array<juce::var> { 0, 1 } : juce::Array<juce::var> { 0, 0 });
            lab::setJsonProperty (configuration, "routing", routing);
        }
    }

    engine->config = configuration;
    engine->checkConfiguration();
    lab::require (lab::captureFitsBudget (lab::jsonNumber (configuration, "duration", 8.0),
                                          lab::jsonNumber (configuration, "tail", 1.0), engine->sampleRate),
                  "This take exceeds the capture memory budget. Shorten it or lower the sample rate.");
    lab::setJsonProperty (configuration, "sample_rate", engine->sampleRate);
    lab::setJsonProperty (configuration, "block_size", engine->blockSize);

    setupAudioSnapshot = lab::makeDeviceRecord (runConfiguration, deviceManager.getCurrentAudioDevice());
    // The device that stood in for the saved one is named in the report's device lines.
    if (engine->live && deviceOpeningStatus.isNotEmpty())
        lab::setJsonProperty (setupAudioSnapshot, "saved_device_status", deviceOpeningStatus);
    lab::writeJsonFileAtomically (passFolder.getChildFile (lab::runFiles::manifest), configuration);
    lab::writeJsonFileAtomically (passFolder.getChildFile (lab::runFiles::device), setupAudioSnapshot);
}

void MobileLab::continuePass()
{
    if (runState != RunState::preparing || engine == nullptr)
        return;

    const auto loaded = (int) passInstances.size();
    const auto count = lab::detail::truncateToInt32 (lab::jsonNumber (passConfiguration, "instances", 1.0));
    if (loaded < count)
    {
        const auto settings = lab::jsonArray (lab::jsonProperty (passConfiguration, "instance_settings", {}));
        const auto fallback = lab::jsonString (passConfiguration, "target", {});
        const auto target = loaded < settings.size() ? lab::jsonString (settings[loaded], "target", fallback) : fallback;
        setStatus ("Loading instance " + juce::String (loaded + 1) + " / " + juce::String (count) + "...");

        juce::Component::SafePointer<MobileLab> safeScreen (this);
        const auto generation = runGeneration;
        instantiateTarget (target, engine->sampleRate, engine->blockSize,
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
        for (int attempt = 0;; ++attempt)
        {
            checkDeviceAndWritePassManifest();
            const bool reuse = attempt == 0 ? passReusedWarmInstances : true;
            const bool restore = attempt == 0 ? (! passReusedWarmInstances || replayRun) : false;
            auto prepared = std::move (passInstances);
            passInstances.clear();
            engine->configure (engine->sampleRate, engine->blockSize, std::move (prepared), reuse, restore);

            captureAudioSnapshot = lab::mobilePlatform::platformInfo();
            if (! engine->live || lab::mobilePlatform::sameAudioConfiguration (setupAudioSnapshot, captureAudioSnapshot))
                break;

            lab::require (attempt < 2, "The audio session kept changing during plug-in preparation. No test audio "
                                       "was processed.");
            passInstances = engine->retainProcessors();
            const auto previous = engine;
            engine = std::make_shared<lab::Engine> (previous->config, passFolder, trace);
            engine->requestedSampleRate = previous->requestedSampleRate;
            engine->requestedBlockSize = previous->requestedBlockSize;
            engine->checkConfiguration();
        }

        const auto startMode = lab::jsonString (engine->config, "start_mode", "cold");
        lab::setJsonProperty (engine->config, "instance_lifecycle",
                              lab::makeInstanceLifecycle (startMode, passReusedWarmInstances, passInstanceIds, replayRun));

        runState = RunState::capturing;
        captureStarted = true;
        setEvidenceText (lab::capturingEvidenceText (engine->live, requestedMode == "compare"), false);
        phaseStartMs = lastProgressMs = runClock();
        lastProgressFrames = 0;
        if (selfCheckHooks.beforeCapture != nullptr)
            selfCheckHooks.beforeCapture (*this);
        if (engine->live)
        {
            deviceManager.addAudioCallback (engine.get());
        }
        else
        {
            const auto taskId = trace != nullptr ? trace->taskQueued ("offline_render_worker") : 0;
            startWorkerThread ([renderEngine = engine, taskId] { lab::offlineRenderWorker (renderEngine, taskId); });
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
    if (generation != runGeneration || runState != RunState::preparing)
        return;  // stale: the processor is deleted with the pointer
    if (processor == nullptr)
    {
        failRun ("Cannot instantiate plug-in: " + error);
        return;
    }
    passInstances.push_back (std::move (processor));
    passInstanceIds.add (++lastInstanceId);
    continuePass();
}
