// A plug-in format whose instances are created only when the test releases them, one by one, so
// that a test can act while a pass is still loading.
#pragma once

#include "engine/TargetList.h"
#include "support/StubProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>

namespace lab::test
{
// A stereo processor that passes its input through.
class PassThroughInstance : public BasicStubProcessor<juce::AudioPluginInstance>
{
public:
    PassThroughInstance()
        : BasicStubProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                               .withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
    }
    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        d.name = "Held Plug-in";
        d.pluginFormatName = "Held";
        d.fileOrIdentifier = "held:plugin";
    }
    const juce::String getName() const override { return "Held Plug-in"; }
};

class HeldPluginFormat : public juce::AudioPluginFormat
{
public:
    static constexpr const char* identifier = "held:plugin";

    // Creates the oldest held instance; returns false when none is waiting.
    bool releaseOne()
    {
        if (waiting.empty())
            return false;
        auto callback = std::move (waiting.front());
        waiting.pop_front();
        callback (std::make_unique<PassThroughInstance>(), {});
        return true;
    }
    size_t waitingCount() const { return waiting.size(); }

    juce::String getName() const override { return "Held"; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String& file) override { return file == identifier; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& file) override { return file; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

private:
    void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback callback) override
    {
        waiting.push_back (std::move (callback));
    }

    std::deque<PluginCreationCallback> waiting;
};

// Adds the held format to the screen's formats and its one target to the discovered targets.
inline HeldPluginFormat& addHeldFormat (juce::AudioPluginFormatManager& formats, TargetDescriptions& descriptions)
{
    auto* format = new HeldPluginFormat();
    formats.addFormat (format);
    TargetDescription target;
    target.identifier = HeldPluginFormat::identifier;
    target.description.name = "Held Plug-in";
    target.description.pluginFormatName = "Held";
    target.description.fileOrIdentifier = HeldPluginFormat::identifier;
    target.resolved = true;
    descriptions.push_back (target);
    return *format;
}
} // namespace lab::test
