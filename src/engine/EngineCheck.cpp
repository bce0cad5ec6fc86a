// The run configuration check: refuses a bad pass configuration before any audio runs and stores
// the checked request in the engine.
#include "engine/Engine.h"

#include "model/FactoryMidi.h"
#include "model/Json.h"
#include "model/RunConfiguration.h"
#include "model/Timeline.h"

#include <cmath>

namespace lab
{
namespace
{
// The comparison is exact and case-sensitive, so a kind that differs only in letter case is
// refused.
bool isKnownSourceKind (const juce::String& kind)
{
    for (auto* k : runconfig::sourceKinds)
        if (kind == k)
            return true;
    return false;
}

bool isFactorySequenceId (const juce::String& id)
{
    for (const auto& entry : factoryMidiSequences())
        if (entry.id == id)
            return true;
    return false;
}

bool isRoutingChannel (double value)
{
    return detail::truncatesIntoRange (value, 0.0, (double) runconfig::maxRoutingChannel);
}
} // namespace

// Rules run from top to bottom and the first failure throws. Fields are stored along the way, so
// after a throw the engine may hold values from the refused configuration and must not go on to
// configure().
void Engine::checkConfiguration()
{
    const auto& c = config;

    // Numbers from a saved document may be anything (NaN, infinities, huge values): each is
    // judged as a number first and only then converted, so all of them get the range message.
    sampleRate = jsonNumber (c, "sample_rate", runconfig::defaultSampleRate);
    const auto blockValue = jsonNumber (c, "block_size", (double) runconfig::defaultBlockSize);
    // The range rule below judges blockValue, not this integer, so a huge or non-finite number
    // cannot pass by way of its converted value.
    blockSize = detail::truncateToInt32 (blockValue);

    require (std::isfinite (sampleRate) && sampleRate >= runconfig::minSampleRate
                 && sampleRate <= runconfig::maxSampleRate,
             "Sample rate must be 8000-768000");

    require (detail::truncatesIntoRange (blockValue, runconfig::minBlockSize, runconfig::maxBlockSize),
             "Block size must be 16-8192");

    const auto duration = jsonNumber (c, "duration", runconfig::defaultDuration);
    const auto tail = jsonNumber (c, "tail", runconfig::defaultTail);
    // A tail of 0 is accepted, but a duration of 0 is refused.
    require (std::isfinite (duration) && duration > 0.0 && duration <= runconfig::maxDuration
                 && std::isfinite (tail) && tail >= 0.0 && tail <= runconfig::maxTail,
             "Duration must be 0-300 s and tail 0-30 s");

    const auto instanceCount = jsonNumber (c, "instances", (double) runconfig::defaultInstances);
    // NaN needs no test of its own: it fails both comparisons, and an infinity fails one of them.
    require (instanceCount >= runconfig::minInstances && instanceCount <= runconfig::maxInstances,
             "Instance count must be 1-16");

    const auto mode = jsonString (c, "mode", runconfig::defaultMode);
    live = mode == "live";
    if (! live)
        require (mode == "offline", "Unknown execution mode");

    const auto source = jsonProperty (c, "source", juce::var());
    sourceKind = jsonString (source, "kind", runconfig::defaultSourceKind);
    liveInput = sourceKind == "live_audio";
    // Live input reads the channels handed to process() by the device callback, so "live_audio"
    // with mode "offline" stops here.
    require (! liveInput || live,
             "Live input requires real-time recording; record a dry take before offline replay");

    require (isKnownSourceKind (sourceKind), "Unknown source kind");

    // The sequence id matters only for this kind; with any other kind an unknown id is ignored.
    if (sourceKind == "factory")
    {
        const auto id = jsonString (source, "factory", runconfig::defaultFactorySequence);
        require (isFactorySequenceId (id), "Unknown factory MIDI sequence: " + id);
    }

    require (jsonString (c, "capture", runconfig::defaultCapture) == "master",
             "Only master output capture is currently supported");

    const auto routingObject = jsonProperty (c, "routing", juce::var());
    const auto inputs = jsonArray (jsonProperty (routingObject, "input_channels", juce::var()));
    const auto outputs = jsonArray (jsonProperty (routingObject, "output_channels", juce::var()));
    // Slot 0 is left and slot 1 right. A short list repeats its last entry and a long one is cut:
    // [5] routes both sides to 5, [2, 3, 7] gives 2 and 3. An empty list keeps the routing already
    // stored.
    for (int i = 0; i < 2; ++i)
    {
        double inputValue = routing[i];
        double outputValue = routing[2 + i];
        if (! inputs.isEmpty())
        {
            inputValue = (double) inputs.getReference (juce::jmin (i, inputs.size() - 1));
            routing[i] = detail::truncateToInt32 (inputValue);
        }
        if (! outputs.isEmpty())
        {
            outputValue = (double) outputs.getReference (juce::jmin (i, outputs.size() - 1));
            routing[2 + i] = detail::truncateToInt32 (outputValue);
        }
        // Passing does not mean the channel exists. Later, fillSourceBlock() writes zeros for a
        // missing input, while mixInstance() clamps the output: 63 on a two-channel buffer reads
        // channel 1.
        require (isRoutingChannel (inputValue) && isRoutingChannel (outputValue), "Channel routing must be 0-63");
    }

    // This only gates the copy to the device outputs; the master capture is written either way.
    monitor = jsonBool (c, "monitor", runconfig::defaultMonitor);

    const auto topology = jsonString (c, "topology", runconfig::defaultTopology);
    serial = topology == "serial";
    if (! serial)
        require (topology == "parallel", "Topology must be parallel or serial");

    // The tempo map checks the tempo object with its own messages.
    Timeline check (c, sampleRate);
}
} // namespace lab
