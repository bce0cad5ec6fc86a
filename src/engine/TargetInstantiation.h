#pragma once

#include "engine/TargetList.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace lab
{
namespace telemetry
{
class TestTrace;
}

// Replaces the formats' findAllTypesForFile during resolution: given the stored description, fills
// the list with the descriptions found. Only the self-checks pass one.
using TargetFinder = std::function<void (const juce::PluginDescription&, juce::OwnedArray<juce::PluginDescription>&)>;

// Resolves a discovered plug-in target to its full description, scanning its file once (this loads
// the plug-in's module) unless the stored description is final or carries a unique id; later
// calls use the stored result until the list is rebuilt. Returns the error text, empty on success.
// Message thread only.
juce::String resolveTarget (TargetDescriptions& descriptions, juce::AudioPluginFormatManager& formats,
                            const juce::String& identifier, juce::PluginDescription& out,
                            const TargetFinder& finder = {});

// Receives one instantiation result on the message thread: the processor (null on failure) and the
// error text (empty on success). A processor the callback does not take is deleted after it returns.
using InstantiationCallback = std::function<void (std::unique_ptr<juce::AudioProcessor>, const juce::String&)>;

//==============================================================================
// Carries one instantiation result back to the message thread. Copyable, so that the plug-in
// formats' completion can hold it; deliver() may run on any thread: it touches only the lock-free
// trace and posts the result, which runs the callback later on the message thread inside a
// "plugin_load_delivery" task.
class InstantiationDelivery
{
public:
    // taskId: the started "plugin_instantiation" task (ignored without a trace).
    InstantiationDelivery (InstantiationCallback callback, std::shared_ptr<telemetry::TestTrace> trace,
                           std::uint64_t taskId);

    // Completes the instantiation task, queues the delivery task and posts the result. Call once.
    void deliver (std::unique_ptr<juce::AudioProcessor> processor, const juce::String& error) const;

private:
    InstantiationCallback callback;
    std::shared_ptr<telemetry::TestTrace> trace;
    std::uint64_t taskId = 0;
};

// Starts creating a processor for any target: a built-in one synchronously, a plug-in through
// resolution and the formats' asynchronous creation. The callback is called exactly once, always
// later on the message thread, never inside this call. With a trace, the creation is recorded as
// the task "plugin_instantiation". Message thread only.
void instantiateTarget (const juce::String& identifier, TargetDescriptions& descriptions,
                        juce::AudioPluginFormatManager& formats, std::shared_ptr<telemetry::TestTrace> trace,
                        double sampleRate, int blockSize, InstantiationCallback callback);
} // namespace lab
