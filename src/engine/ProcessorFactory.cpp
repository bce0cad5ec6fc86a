/*
 * Turns a target identifier into a ready processor and hands stored state to processors. Built-in
 * names lead straight to a Fixture; other identifiers are checked as files, resolved to a plug-in
 * type by the registered formats and then instantiated. Each step throws on failure, so a caller
 * that gets a pointer back can use it without a null check.
 */
#include "engine/ProcessorFactory.h"

#include "engine/Fixture.h"
#include "engine/EditorOpenWatch.h"
#include "platform/XErrorHandlers.h"

#include <cstring>
#include <stdexcept>

namespace lab
{
bool isBuiltinTarget (const juce::String& target)
{
    // "Builtin:synth" does not match; createProcessorForTarget would treat it as a path and report
    // it as not found.
    return target.startsWith ("builtin:");
}

bool isKnownBuiltinTarget (const juce::String& target)
{
    return target == "builtin:synth" || target == "builtin:gain" || target == "builtin:click"
           || target == "builtin:dropout";
}

std::unique_ptr<juce::AudioProcessor> createProcessorForTarget (const juce::String& target,
                                                                juce::AudioPluginFormatManager& formats,
                                                                double sampleRate,
                                                                int blockSize)
{
    if (isBuiltinTarget (target))
    {
        if (! isKnownBuiltinTarget (target))
            throw std::runtime_error ("Unknown built-in target");
        return std::make_unique<Fixture> (target);
    }

    // A file is taken in its normal form, so "/x/Plugin.vst3/" (as shell completion writes a
    // bundle) is the same plug-in as "/x/Plugin.vst3".
    auto location = target;
    // Audio Unit identifiers are not file paths, so they skip the existence check and reach the
    // formats unchanged.
    if (! target.startsWithIgnoreCase ("AudioUnit:"))
    {
        // The absolute-path test comes first because juce::File expects an absolute path.
        const bool exists = juce::File::isAbsolutePath (target) && juce::File (target).exists();
        if (! exists)
            throw std::runtime_error (("Target not found: " + target).toStdString());
        location = juce::File (target).getFullPathName();
    }

    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : formats.getFormats())
    {
        if (format == nullptr)
            continue;
        format->findAllTypesForFile (found, location);
        // Stopping at the first format with a result lets registration order decide when several
        // could load the file.
        if (! found.isEmpty())
            break;
    }

    if (found.isEmpty())
        throw std::runtime_error (("No supported VST2/VST3/Audio Unit plug-in found at " + target).toStdString());

    juce::String error;
    auto instance = formats.createPluginInstance (*found.getFirst(), sampleRate, blockSize, error);
    // Runs before the null check so that a failed load restores the handlers too.
    xErrors::restoreHostHandlers();  // a plug-in's toolkit may have replaced them while loading
    if (instance == nullptr)
        throw std::runtime_error (("Cannot instantiate plug-in: " + error).toStdString());
    watchEditorOpens (*instance);
    return instance;
}

void restoreProcessorState (juce::AudioProcessor& processor, const void* data, size_t size)
{
    // The block starts zeroed, so its last byte stays zero: for 3 bytes of state, 4 are allocated,
    // bytes 0 to 2 are copied and the processor is told 3.
    juce::HeapBlock<char> terminated (size + 1, true);
    // An empty state may come with a null pointer, which memcpy must not receive.
    if (size > 0)
        std::memcpy (terminated.get(), data, size);
    processor.setStateInformation (terminated.get(), (int) size);
}
} // namespace lab
