#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <stdexcept>

namespace lab::test
{
// A plug-in format that finds what the test tells it to: its search returns the given
// identifiers, it accepts every identifier with its extension, and its scan reports the given
// description for any file (none when empty). It counts its scans and can fail its search.
class FakePluginFormat : public juce::AudioPluginFormat
{
public:
    FakePluginFormat (juce::String formatName, juce::String fileExtension)
        : name (std::move (formatName)), extension (std::move (fileExtension))
    {
    }

    juce::StringArray searchResult;
    juce::PluginDescription scanResult;  // reported for every scanned file when its name is set
    bool failSearch = false;
    int scans = 0;

    juce::String getName() const override { return name; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& file) override
    {
        ++scans;
        if (scanResult.name.isNotEmpty())
        {
            auto* found = results.add (new juce::PluginDescription (scanResult));
            if (found->fileOrIdentifier.isEmpty())
                found->fileOrIdentifier = file;
        }
    }
    bool fileMightContainThisPluginType (const juce::String& file) override { return file.endsWith (extension); }
    juce::String getNameOfPluginFromIdentifier (const juce::String& file) override { return file; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return true; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override
    {
        if (failSearch)
            throw std::runtime_error ("search folder unreadable");
        return searchResult;
    }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

private:
    void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback callback) override
    {
        callback (nullptr, "fake formats create nothing");
    }

    juce::String name, extension;
};
} // namespace lab::test
