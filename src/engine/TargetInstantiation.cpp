/*
 * Turns a target identifier into a processor and hands the result to a callback on the message
 * thread. A built-in target is created on the spot; a plug-in first has its stored description
 * completed, then goes through the formats' asynchronous creation. Success, a failed resolution
 * and a failed creation all end in the same delivery object, which closes the creation task, opens
 * the delivery task and posts the result.
 */
#include "engine/TargetInstantiation.h"

#include "engine/ProcessorFactory.h"
#include "engine/TargetNames.h"
#include "engine/EditorOpenWatch.h"
#include "platform/XErrorHandlers.h"
#include "telemetry/TestTrace.h"

#include <exception>
#include <iostream>

namespace lab
{
juce::String resolveTarget (TargetDescriptions& descriptions, juce::AudioPluginFormatManager& formats,
                            const juce::String& identifier, juce::PluginDescription& out,
                            const TargetFinder& finder)
{
    auto* entry = findTargetDescription (descriptions, identifier);
    if (entry == nullptr)
        return "This plug-in is not installed or unavailable. Refresh plug-ins and try again.";

    auto& stored = entry->description;
    // An id in either field shows the description is already full, so the costly scan is skipped.
    // An AudioUnit stub needs no scan either, except when a finder is passed, which then gets to
    // fill it.
    const bool carriesId = stored.uniqueId != 0 || stored.deprecatedUid != 0;
    const bool finalAudioUnit = isAudioUnitDescription (stored) && ! finder;
    if (! entry->resolved && ! carriesId && ! finalAudioUnit)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        if (finder)
            finder (stored, found);
        else
            for (auto* format : formats.getFormats())
                if (format != nullptr && format->getName() == stored.pluginFormatName)
                    format->findAllTypesForFile (found, stored.fileOrIdentifier);

        // Returning here leaves the entry unresolved, so the next call scans again instead of
        // remembering the failure.
        if (found.isEmpty())
            return "No supported " + formatLabel (stored.pluginFormatName) + " plug-in found at "
                   + stored.fileOrIdentifier;
        // When a file holds several plug-ins, the first one found is used. Only the description is
        // overwritten; the entry's identifier stays, so later lookups still match.
        stored = *found.getFirst();
    }

    entry->resolved = true;
    out = stored;
    return {};
}

//==============================================================================
InstantiationDelivery::InstantiationDelivery (InstantiationCallback callbackToUse,
                                              std::shared_ptr<telemetry::TestTrace> traceToUse,
                                              std::uint64_t instantiationTaskId)
    : callback (std::move (callbackToUse)), trace (std::move (traceToUse)), taskId (instantiationTaskId)
{
}

void InstantiationDelivery::deliver (std::unique_ptr<juce::AudioProcessor> processor, const juce::String& error) const
{
    // Loading (and resolving) a plug-in may have let its toolkit replace the X error handlers.
    xErrors::restoreHostHandlers();
    // Must happen before the processor is handed over, since the callback may open its editor.
    if (processor != nullptr)
        watchEditorOpens (*processor);
    std::uint64_t deliveryTaskId = 0;
    if (trace != nullptr)
    {
        // The creation task ends before the post, so time spent waiting in the message queue
        // counts towards the delivery task.
        trace->taskCompleted (taskId, "plugin_instantiation");
        deliveryTaskId = trace->taskQueued ("plugin_load_delivery");
    }

    // The posted function must be copyable and a unique_ptr is not, so a shared holder carries it.
    // The callback, trace and error are captured by value because this object may be gone when the
    // message runs.
    auto holder = std::make_shared<std::unique_ptr<juce::AudioProcessor>> (std::move (processor));
    juce::MessageManager::callAsync ([holder, error, callback = callback, trace = trace, deliveryTaskId]
    {
        // A callback that throws must not take the message loop down with it: the delivery task
        // is cancelled and the exception ends here.
        try
        {
            const telemetry::TaskScope scope (trace, deliveryTaskId, "plugin_load_delivery");
            if (callback)
                callback (std::move (*holder), error);
        }
        catch (const std::exception& e)
        {
            std::cerr << "Plug-in delivery failed: " << e.what() << std::endl;
        }
        catch (...)
        {
            std::cerr << "Plug-in delivery failed" << std::endl;
        }
        // Deletes a processor the callback left behind, here on the message thread; after a move
        // the holder is already empty.
        holder->reset();
    });
}

//==============================================================================
void instantiateTarget (const juce::String& identifier, TargetDescriptions& descriptions,
                        juce::AudioPluginFormatManager& formats, std::shared_ptr<telemetry::TestTrace> trace,
                        double sampleRate, int blockSize, InstantiationCallback callback)
{
    std::uint64_t taskId = 0;
    if (trace != nullptr)
    {
        taskId = trace->taskQueued ("plugin_instantiation");
        trace->taskStarted (taskId, "plugin_instantiation");
    }
    // The trace is moved away here, so the task had to be queued and started above.
    const InstantiationDelivery delivery (std::move (callback), std::move (trace), taskId);

    if (isBuiltinTarget (identifier))
    {
        std::unique_ptr<juce::AudioProcessor> processor;
        juce::String error;
        try
        {
            // If this throws, the assignment never happens: the processor stays null and the
            // exception's text becomes the error.
            processor = createProcessorForTarget (identifier, formats, sampleRate, blockSize);
        }
        catch (const std::exception& e)
        {
            error = e.what();
        }
        delivery.deliver (std::move (processor), error);
        return;
    }

    juce::PluginDescription description;
    if (const auto error = resolveTarget (descriptions, formats, identifier, description); error.isNotEmpty())
    {
        delivery.deliver (nullptr, error);
        return;
    }

    // The lambda holds its own copy of the delivery, because this function returns before the
    // creation completes.
    formats.createPluginInstanceAsync (description, sampleRate, blockSize,
                                       [delivery] (std::unique_ptr<juce::AudioPluginInstance> instance,
                                                   const juce::String& error)
                                       { delivery.deliver (std::move (instance), error); });
}
} // namespace lab
