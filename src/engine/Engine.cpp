// Engine construction, configuration, instance results, warm hand-over and release.
#include "engine/Engine.h"

#include "audiofiles/AudioFormats.h"
#include "engine/BusLayout.h"
#include "engine/Fixture.h"
#include "engine/ParameterGestureAudit.h"
#include "engine/ProcessorFactory.h"
#include "engine/TargetNames.h"
#include "model/AtomicFile.h"
#include "model/Json.h"
#include "model/RunConfiguration.h"
#include "model/Timeline.h"
#include "telemetry/TestTrace.h"

#include <cmath>
#include <exception>

namespace lab
{
namespace
{
juce::var newObject() { return juce::var (new juce::DynamicObject()); }

// Clears the engine links a processor may carry before it leaves an engine.
void detachFromEngine (juce::AudioProcessor& processor)
{
    // The play head is the engine's timeline and a linked fixture points to the engine's event
    // store; both pointers would dangle once the engine is gone.
    processor.setPlayHead (nullptr);
    if (auto* fixture = dynamic_cast<Fixture*> (&processor))
        fixture->unlinkEngine();
}

bool isMessageThread()
{
    // Without a message manager there is no queue to hand work to, so the calling thread counts as
    // the message thread and the engine releases its instances in place.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}
} // namespace

//==============================================================================
Engine::Instance::Instance() = default;
Engine::Instance::Instance (Instance&&) noexcept = default;
Engine::Instance& Engine::Instance::operator= (Instance&&) noexcept = default;

Engine::Instance::~Instance()
{
    // The audit was built on a reference to the processor, so it goes first, whatever order the
    // members are declared in.
    audit.reset();
    processor.reset();
}

//==============================================================================
juce::String parameterKey (juce::AudioProcessorParameter& parameter, int index)
{
    // describeInstance writes these keys and applyParameterValues looks them up, so both must go
    // through this function. A parameter that is not a hosted one is keyed by its position, "0"
    // for the first.
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();
    return juce::String (index);
}

juce::var describeInstance (juce::AudioProcessor& processor, const juce::String& target)
{
    auto d = newObject();
    setJsonProperty (d, "name", processor.getName());
    setJsonProperty (d, "identifier", target);
    setJsonProperty (d, "format", targetFormatName (processor, target));
    // The total includes side inputs that stayed enabled, so a MIDI-driven processor with such a
    // bus is not marked as an instrument.
    setJsonProperty (d, "is_instrument", processor.acceptsMidi() && processor.getTotalNumInputChannels() == 0);
    setJsonProperty (d, "supports_mpe", processor.supportsMPE());
    setJsonProperty (d, "input_channels", processor.getTotalNumInputChannels());
    setJsonProperty (d, "output_channels", processor.getTotalNumOutputChannels());
    setJsonProperty (d, "latency_samples", processor.getLatencySamples());
    // Side inputs the processor would not turn off are fed silence: say which.
    if (const auto silenced = silencedInputBusNames (processor); ! silenced.isEmpty())
    {
        juce::Array<juce::var> names;
        for (const auto& name : silenced)
            names.add (name);
        setJsonProperty (d, "silenced_input_buses", juce::var (names));
    }

    juce::Array<juce::var> parameters;
    const auto& list = processor.getParameters();
    for (int i = 0; i < list.size(); ++i)
    {
        auto& parameter = *list.getUnchecked (i);
        auto p = newObject();
        setJsonProperty (p, "id", parameterKey (parameter, i));
        setJsonProperty (p, "index", i);
        setJsonProperty (p, "name", parameter.getName (100));
        setJsonProperty (p, "value", parameter.getValue());
        setJsonProperty (p, "text", parameter.getText (parameter.getValue(), 100));
        setJsonProperty (p, "steps", parameter.getNumSteps());
        parameters.add (p);
    }
    setJsonProperty (d, "parameters", juce::var (parameters));
    return d;
}

void applyParameterValues (juce::AudioProcessor& processor, const juce::var& values)
{
    if (! isJsonObject (values))
        return;
    const auto& list = processor.getParameters();
    for (int i = 0; i < list.size(); ++i)
    {
        auto& parameter = *list.getUnchecked (i);
        const auto value = jsonProperty (values, parameterKey (parameter, i), juce::var());
        // Parameters the object does not mention keep their current value, and keys that match no
        // parameter are passed over.
        if (value.isVoid())
            continue;
        const auto x = (double) value;
        // Checked as a double before the cast to float. A bad value throws partway, with the
        // parameters before it already set.
        require (std::isfinite (x) && x >= 0.0 && x <= 1.0, "Parameter values must be normalized 0-1");
        // Unlike setValueNotifyingHost, this does not tell the parameter's listeners about the
        // change.
        parameter.setValue ((float) x);
    }
}

void releaseAndDeleteProcessors (ProcessorList& processors)
{
    // A processor that throws must not keep the rest from being released. The first exception is
    // held until the whole list has been destroyed, then passed on; later ones are dropped.
    std::exception_ptr first;
    for (auto& processor : processors)
    {
        if (processor == nullptr)
            continue;
        try
        {
            detachFromEngine (*processor);
            processor->releaseResources();
        }
        catch (...)
        {
            if (first == nullptr)
                first = std::current_exception();
        }
    }
    processors.clear();
    if (first != nullptr)
        std::rethrow_exception (first);
}

//==============================================================================
Engine::Engine (const juce::var& configuration, const juce::File& folder, std::shared_ptr<telemetry::TestTrace> passTrace)
    : config (configuration),
      requestedBlockSize (jsonProperty (configuration, "block_size", runconfig::defaultBlockSize)),
      requestedSampleRate (jsonNumber (configuration, "sample_rate", runconfig::defaultSampleRate)),
      passFolder (folder),
      trace (std::move (passTrace))
{
    // A trace handed in by the caller is used even when the configuration turns telemetry off; the
    // setting only decides whether a missing one is created.
    if (trace == nullptr
        && jsonBool (jsonProperty (config, "telemetry", juce::var()), "enabled", runconfig::defaultTelemetryEnabled))
        trace = std::make_shared<telemetry::TestTrace> (telemetry::TestTrace::defaultEventCapacity,
                                                        telemetry::TestTrace::defaultSampleCapacity);
    if (trace != nullptr)
        trace->start();

    pluginFormats.addDefaultFormats();
    registerAudioFormats (audioFormats);
    fixtureEvents.reserve (fixtureEventCapacity);
}

Engine::~Engine()
{
    // Hosted processors are released and destroyed on the message thread. An engine whose last
    // reference goes on another thread (the message thread may be waiting for that very thread)
    // only detaches its instances here and hands them over.
    if (! instances.empty() && ! isMessageThread())
    {
        // Read before the flag is set below: the queued call must release resources only if nobody
        // has done so yet.
        const bool release = ! instancesReleased;
        // The detaching cannot wait for the queued call, because the timeline and event store die
        // with this engine, possibly before that call runs.
        for (auto& instance : instances)
            if (instance.processor != nullptr)
                detachFromEngine (*instance.processor);
        instancesReleased = true;

        // The message queue needs a copyable callable and an Instance can only be moved, so the
        // vector travels in a shared pointer.
        auto orphans = std::make_shared<std::vector<Instance>> (std::move (instances));
        instances.clear();
        juce::MessageManager::callAsync ([orphans, release]
        {
            for (auto& instance : *orphans)
            {
                if (release && instance.processor != nullptr)
                {
                    try
                    {
                        instance.processor->releaseResources();
                    }
                    catch (...)
                    {
                    }
                }
            }
            // Destroys the processors here, on the message thread, rather than wherever the last
            // copy of the callable happens to go.
            orphans->clear();
        });
        return;
    }

    // An exception leaving a destructor would end the process. The processors themselves are
    // destroyed afterwards, together with the `instances` member.
    try
    {
        releaseInstances();
    }
    catch (...)
    {
    }
}

int Engine::configuredInstanceCount() const
{
    // The setting is not range-checked here; configure refuses counts outside 1 to maxInstances.
    return detail::truncateToInt32 (jsonNumber (config, "instances", (double) runconfig::defaultInstances));
}

//==============================================================================
void Engine::configure (double actualSampleRate, int actualBlockSize, ProcessorList prepared, bool warmReuse,
                        bool restoreStates)
{
    telemetry::TaskScope task (trace, "engine_configure");

    try
    {
        // The timeline doubles as the mark of a configured engine. It is set early, so an attempt
        // that fails after that point cannot be repeated on the same engine.
        require (timeline == nullptr, "An engine can only be configured once; create a fresh engine for each pass");
        require (std::isfinite (actualSampleRate) && actualSampleRate >= runconfig::minSampleRate
                     && actualSampleRate <= runconfig::maxSampleRate,
                 "Unsupported actual device sample rate");
        require (actualBlockSize >= runconfig::minBlockSize && actualBlockSize <= runconfig::maxBlockSize,
                 "Unsupported actual device buffer size");

        sampleRate = actualSampleRate;
        blockSize = actualBlockSize;
        timeline = std::make_unique<Timeline> (config, sampleRate);
        timeline->setLive (live);

        // Frame counts are computed in double and judged before they become integers, so that a
        // document holding odd numbers gets the budget message rather than undefined conversions.
        const auto duration = jsonNumber (config, "duration", runconfig::defaultDuration);
        const auto tail = jsonNumber (config, "tail", runconfig::defaultTail);
        // Source and tail are rounded separately, so their difference is exact in frames: 2.5 s
        // and 0.5 s at 44100 Hz give 110250 + 22050 = 132300.
        const auto sourceD = std::round (duration * sampleRate);
        const auto totalD = sourceD + std::round (tail * sampleRate);
        // The separate bound on sourceD is needed because a huge negative duration and a huge tail
        // could cancel to a small total, while sourceD alone would not fit the integer conversion.
        require (std::isfinite (sourceD) && std::isfinite (totalD) && totalD >= 1.0
                     && totalD <= (double) maxCaptureFrames && std::abs (sourceD) <= (double) maxCaptureFrames,
                 "Capture exceeds bounded memory budget; shorten the take");
        sourceFrames = (juce::int64) sourceD;
        totalFrames = (juce::int64) totalD;

        const auto timingBlock = (juce::int64) juce::jmax (blockSize, runconfig::minBlockSize);
        require (totalFrames / timingBlock <= maxTimingRecords,
                 "Timing capture exceeds bounded memory budget; shorten the take or increase buffer size");

        // The captures and timing records are written here, page by page, so that the take never
        // meets a first touch of fresh memory (a page fault) in its processing calls.
        for (auto* capture : { &masterCapture, &dryCapture })
        {
            capture->setSize (2, (int) totalFrames);
            // AudioBuffer's own clear() skips the write when the buffer is already marked clear,
            // which would leave the pages untouched; writing through the pointer does not.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::clear (capture->getWritePointer (c), (int) totalFrames);
        }
        sourceBlock.setSize (2, blockSize);
        sourceBlock.clear();
        mixBus.setSize (2, blockSize);
        mixBus.clear();
        // The division drops a partial block, which the spare records cover: 132300 frames at 512
        // give 258. The clear afterwards resets the count and keeps the storage.
        timings.resize ((size_t) (totalFrames / timingBlock + spareTimingRecords));
        timings.clear();

        const auto settings = jsonArray (jsonProperty (config, "instance_settings", juce::var()));
        const auto count = configuredInstanceCount();
        // The configuration check refuses other counts; a pass is never configured beyond them.
        require (count >= 1 && count <= maxInstances, "Instance count must be 1-16");

        require (prepared.empty() || (int) prepared.size() == count,
                 "Preloaded processor count must match the instance count");
        // An empty list passes the check above but holds nothing to keep warm, so warm reuse needs
        // this one too.
        require (! warmReuse || (int) prepared.size() == count, "Warm reuse requires all prepared instances");

        instances.reserve ((size_t) count);
        for (int i = 0; i < count; ++i)
        {
            auto instanceSettings = i < settings.size() ? settings.getReference (i) : newObject();
            std::unique_ptr<juce::AudioProcessor> processor;
            // Moving leaves a null slot behind and the list keeps its size, so the emptiness tests
            // still hold for later instances, and the cleanup at the end touches only processors
            // nobody took over.
            if (! prepared.empty())
                processor = std::move (prepared[(size_t) i]);
            setUpInstance (i, instanceSettings, std::move (processor), ! prepared.empty(), warmReuse, restoreStates);
        }

        if (sourceKind == "audio_file")
            loadSourceAudio();

        scheduleSourceMidi();
        scheduleAutomation();

        // Sized for the whole take rather than one block, so even events that all fall into a
        // single block fit. Each event counts its bytes plus 16: a hundred 3-byte notes need 1024
        // + 1900 = 2924.
        juce::int64 midiBytes = 1024;
        for (const auto& event : scheduledMidi)
            midiBytes += event.message.getRawDataSize() + 16;
        require (midiBytes <= maxMidiStorageBytes, "MIDI event storage exceeds capture limits");
        for (auto& instance : instances)
            instance.midi.ensureSize ((size_t) midiBytes);

        if (trace != nullptr)
        {
            // The scheduled events share one timestamp and have zero length; where each belongs in
            // the take is carried by the sample position in the last argument.
            const auto now = telemetry::steadyMicros();
            const auto thread = telemetry::currentThreadId();
            for (const auto& event : scheduledMidi)
                trace->span ("midi_scheduled", now, 0, thread, (std::int32_t) event.sample);
            for (const auto& event : automation)
                trace->span ("automation_scheduled", now, 0, thread, (std::int32_t) event.sample);
            for (const auto& point : timeline->getPoints())
                trace->span ("tempo_scheduled", now, 0, thread, (std::int32_t) point.sample);
        }
    }
    catch (...)
    {
        // A failure during cleanup must not replace the error that caused it. Instances already
        // set up stay in the engine and are released by its destructor.
        try
        {
            releaseAndDeleteProcessors (prepared);
        }
        catch (...)
        {
        }
        throw;
    }
    // On success each slot has been moved from, so this only empties the list.
    releaseAndDeleteProcessors (prepared);
}

void Engine::setUpInstance (int index, const juce::var& settings, std::unique_ptr<juce::AudioProcessor> processor,
                            bool handedOver, bool warmReuse, bool restoreStates)
{
    // Built as a local and added to `instances` only at the very end, so a throw leaves no
    // half-made instance in the engine. The steps depend on their order: state, layout, channel
    // checks, buffers, parameters, preparation, fixture link, saved initial state.
    Instance instance;
    instance.target = jsonString (settings, "target", jsonString (config, "target", runconfig::defaultTarget));

    if (! handedOver)
        processor = createProcessorForTarget (instance.target, pluginFormats, sampleRate, blockSize);
    require (processor != nullptr, "A preloaded processor is missing");
    instance.processor = std::move (processor);
    // The reference stays valid when the instance is moved into the vector, since only the owning
    // pointer moves.
    auto& p = *instance.processor;

    try
    {
        instance.audit = std::make_unique<ParameterGestureAudit> (p);

        const auto channel = jsonNumber (settings, "midi_channel", (double) runconfig::defaultInstanceMidiChannel);
        const auto gain = jsonNumber (settings, "gain", runconfig::defaultInstanceGain);
        require (detail::truncatesIntoRange (channel, 0.0, (double) runconfig::maxInstanceMidiChannel)
                     && std::isfinite (gain) && gain >= 0.0 && gain <= runconfig::maxInstanceGain,
                 "Invalid instance MIDI channel or gain");
        instance.midiChannel = detail::truncateToInt32 (channel);
        instance.gain = (float) gain;

        // A warm processor keeps its preparation only if both rate and block size still fit. One
        // prepared at 48000 Hz with 512 frames and now asked for 256 is released here and prepared
        // again further down.
        const bool alreadyPrepared = warmReuse && std::abs (p.getSampleRate() - sampleRate) < deviceRateTolerance
                                     && p.getBlockSize() == blockSize;
        if (warmReuse && ! alreadyPrepared)
            p.releaseResources();

        const auto presetPath = jsonString (settings, "preset_path", {});
        // Restored before the parameter values are applied, so values given explicitly win over
        // those in the preset.
        if (restoreStates && presetPath.isNotEmpty())
        {
            // A relative path becomes an empty File instead of being looked up from the working
            // directory.
            const auto file = juce::File::isAbsolutePath (presetPath) ? juce::File (presetPath) : juce::File();
            require (file.getSize() <= maxStateBytes, "State blob too large");
            juce::MemoryBlock state;
            require (readFileContent (file, maxStateBytes, state), "Cannot read preset/state");
            // The file may have grown since its size was asked, so the bytes actually read are
            // measured again.
            require ((juce::int64) state.getSize() <= maxStateBytes, "State blob too large");
            restoreProcessorState (p, state.getData(), state.getSize());
        }

        // A warm processor may still be prepared, and buses are not to be rearranged in that
        // state; it keeps the layout of its earlier pass.
        if (! warmReuse)
        {
            requestMainBusLayout (p);
        }

        const auto inputs = p.getTotalNumInputChannels();
        instance.mainInputs = juce::jmin (mainInputChannelCount (p), inputs);
        const auto outputs = p.getTotalNumOutputChannels();
        require (outputs > 0 && outputs <= maxProcessorChannels && inputs <= maxProcessorChannels,
                 "Unsupported channel layout");

        // A processor with one output may be used with the pair 0 and 1, although channel 1 does
        // not exist. Other selections must exist: with 2 outputs, index 2 is refused.
        const bool monoFeedsBoth = outputs == 1 && routing[2] == 0 && routing[3] == 1;
        require (monoFeedsBoth || (routing[2] < outputs && routing[3] < outputs),
                 "Selected output channel does not exist; select valid output indices");

        // JUCE processes in place, so one buffer must hold the larger of the two sides: 1 input
        // and 6 outputs need 6 channels. Two is the minimum.
        const auto channels = juce::jmax (2, inputs, outputs);
        instance.buffer.setSize (channels, blockSize);
        instance.buffer.clear();
        // The view shares the buffer's samples and owns none; resizing the buffer later would
        // leave it pointing at old memory.
        instance.view.setDataToReferTo (instance.buffer.getArrayOfWritePointers(), channels, blockSize);
        instance.midi.ensureSize ((size_t) instanceMidiReserveBytes);

        p.setPlayHead (timeline.get());
        p.setNonRealtime (! live);

        applyParameterValues (p, jsonProperty (settings, "parameters", juce::var()));

        if (! alreadyPrepared)
        {
            // prepareToPlay does not store these values in the base class, so getSampleRate() and
            // getBlockSize(), which the warm check above relies on, would be out of date without
            // this call.
            p.setRateAndBufferSizeDetails (sampleRate, blockSize);
            p.prepareToPlay (sampleRate, blockSize);
        }

        // Linked after preparation, with the index telling the instances apart in the event store
        // they share.
        if (auto* fixture = dynamic_cast<Fixture*> (&p))
            fixture->linkEngine (&fixtureEvents, index);

        juce::MemoryBlock initialState;
        p.getStateInformation (initialState);
        const auto stateFile = passFolder.getChildFile ("initial-state-" + juce::String (index) + ".bin");
        // With no state to write, a file left in the folder by an earlier run is removed, so it
        // cannot pass for this instance's state.
        if (initialState.isEmpty())
            stateFile.deleteFile();
        else
            require (stateFile.replaceWithData (initialState.getData(), initialState.getSize()),
                     "Cannot save initial plug-in state");
    }
    catch (...)
    {
        // The processor still belongs to the local instance and is destroyed with it, so it is
        // detached and released first. Errors raised by that are dropped in favour of the original
        // one.
        try
        {
            detachFromEngine (p);
            p.releaseResources();
        }
        catch (...)
        {
        }
        throw;
    }

    instances.push_back (std::move (instance));
}

void Engine::loadSourceAudio()
{
    const auto path = jsonString (jsonProperty (config, "source", juce::var()), "path", {});
    std::unique_ptr<juce::AudioFormatReader> reader;
    // A relative path leaves the reader null and fails with the same message as a file that cannot
    // be decoded.
    if (juce::File::isAbsolutePath (path))
        reader = createRegularFileReader (audioFormats, juce::File (path));
    require (reader != nullptr, "Cannot decode audio file");

    const auto length = reader->lengthInSamples;
    const auto channels = (juce::int64) reader->numChannels;
    // Length and channel count are bounded before they are multiplied, and the limits also precede
    // the allocation, so a header that claims a huge length costs no memory.
    require (length >= 0 && (double) length <= maxSourceSeconds * sampleRate && channels <= maxSourceChannels
                 && length * channels <= maxSourceSamples,
             "Audio file exceeds bounded decode-memory limits");

    // The samples stay at the file's own rate; nothing is resampled here.
    sourceSampleRate = reader->sampleRate;
    sourceAudio.setSize ((int) channels, (int) length);
    sourceAudio.clear();
    if (length > 0 && channels > 0)
        require (reader->read (sourceAudio.getArrayOfWritePointers(), (int) channels, 0, (int) length),
                 "Cannot read audio data");

    // A mono file with the pair 0 and 1 feeds both sides from channel 0. With another pair, such
    // as 0 and 2, the check below refuses it.
    if (channels == 1 && routing[0] == 0 && routing[1] == 1)
        routing[1] = 0;
    require (routing[0] < channels && routing[1] < channels, "Selected input-file channel does not exist");
}

//==============================================================================
void Engine::captureInstanceResults (bool keepForReuse)
{
    // A second call keeps the first results, whose processors may have been released since.
    if (resultsCaptured)
        return;
    results.clear();
    results.reserve (instances.size());
    for (auto& instance : instances)
    {
        InstanceResult result;
        result.description = describeInstance (*instance.processor, instance.target);
        setJsonProperty (result.description, "midi_channel", instance.midiChannel);
        setJsonProperty (result.description, "mix_gain", (double) instance.gain);
        setJsonProperty (result.description, "parameter_gestures",
                         instance.audit != nullptr ? instance.audit->report() : juce::var());
        // Description and state are read while the processor still has its resources; the release
        // comes after the loop.
        instance.processor->getStateInformation (result.state);
        results.push_back (std::move (result));
    }
    resultsCaptured = true;
    // Retaining processors requires that they have not been released, so a caller that wants them
    // back must pass true here.
    if (! keepForReuse)
        releaseInstances();
}

void Engine::releaseInstances()
{
    if (instancesReleased)
        return;
    // Set before the loop, so if a processor throws, the destructor does not release the earlier
    // ones a second time. The processors stay alive; only their resources go.
    instancesReleased = true;
    for (auto& instance : instances)
    {
        if (instance.processor == nullptr)
            continue;
        detachFromEngine (*instance.processor);
        instance.processor->releaseResources();
    }
}

ProcessorList Engine::retainProcessors()
{
    require (! instancesReleased, "Cannot retain processors after releasing their resources");
    ProcessorList out;
    out.reserve (instances.size());
    for (auto& instance : instances)
    {
        // The audit refers to the processor and must not outlive its stay in this engine.
        instance.audit.reset();
        if (instance.processor != nullptr)
            detachFromEngine (*instance.processor);
        // An empty slot is passed on as null, so positions in the list still match the instance
        // numbers.
        out.push_back (std::move (instance.processor));
    }
    instances.clear();
    // Captured results are dropped along with the instances, so they have to be taken before this
    // call.
    results.clear();
    resultsCaptured = false;
    instancesReleased = true;
    return out;
}
} // namespace lab
