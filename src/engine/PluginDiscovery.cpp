/*
 * Builds the list of selectable targets from a folder search plus the files added by hand.
 * discoverTargets asks the registered formats for identifiers, turns them into sparse
 * descriptions, sorts these and fills rows and descriptions side by side. addPluginFile only
 * records a path, so a new file shows up in the lists after the next discoverTargets call. The
 * lists and the added files belong to the caller; nothing is kept here between calls.
 */
#include "engine/PluginDiscovery.h"

#include "engine/TargetNames.h"

#include <algorithm>
#include <exception>

namespace lab
{
namespace
{
juce::PluginDescription stubDescription (juce::AudioPluginFormat& format, const juce::String& identifier)
{
    // Fields not set here keep their defaults; createProcessorForTarget later looks up the full
    // types from the identifier alone.
    juce::PluginDescription description;
    description.pluginFormatName = format.getName();
    description.fileOrIdentifier = identifier;

    auto name = format.getNameOfPluginFromIdentifier (identifier);
    // A format may simply echo the identifier, which would show a whole path as the name. The
    // identifier is therefore only the last resort, when targetNameFromIdentifier gives nothing
    // either.
    if (name.isEmpty() || name == identifier)
        name = targetNameFromIdentifier (identifier);
    if (name.isEmpty())
        name = identifier;
    description.name = description.descriptiveName = name;
    return description;
}

bool sortsBefore (const juce::PluginDescription& a, const juce::PluginDescription& b)
{
    if (const auto byName = a.name.compareIgnoreCase (b.name); byName != 0)
        return byName < 0;
    if (const auto byFormat = formatLabel (a.pluginFormatName).compareIgnoreCase (formatLabel (b.pluginFormatName));
        byFormat != 0)
        return byFormat < 0;
    // Separates copies of one plug-in in different folders, whose name and format label are equal.
    return a.fileOrIdentifier.compareIgnoreCase (b.fileOrIdentifier) < 0;
}

juce::String pluginDetail (const juce::PluginDescription& description)
{
    auto detail = formatLabel (description.pluginFormatName);
    if (description.manufacturerName.isNotEmpty())
        detail << " / " << description.manufacturerName;
    return detail;
}

bool listsIdentifier (const TargetRows& rows, const juce::String& identifier)
{
    return std::any_of (rows.begin(), rows.end(), [&] (const TargetRow& row) { return row.identifier == identifier; });
}
} // namespace

juce::StringArray defaultLinuxVstFolders()
{
    // The tilde is expanded when pluginSearchPath makes a juce::File of the entry.
    return { "/usr/lib/lxvst", "/usr/local/lib/lxvst", "~/.lxvst" };
}

juce::FileSearchPath pluginSearchPath (juce::AudioPluginFormat& format, const juce::StringArray& linuxVstFolders)
{
    auto path = format.getDefaultLocationsToSearch();
    if (format.getName() == "VST")
        for (const auto& folder : linuxVstFolders)
            if (const juce::File directory (folder); directory.isDirectory())
                path.addIfNotAlreadyThere (directory);
    // The search descends into subfolders, so a folder nested in another one would be scanned
    // twice.
    path.removeRedundantPaths();
    return path;
}

juce::String discoverTargets (juce::AudioPluginFormatManager& formats, const juce::StringArray& addedFiles,
                              TargetRows& rows, TargetDescriptions& descriptions,
                              const SearchPathProvider& searchPath)
{
    // Set before anything in the try block can throw: a failed search then leaves the built-in
    // rows and no stale descriptions.
    rows = builtinTargetRows();
    descriptions.clear();

    try
    {
        std::vector<juce::PluginDescription> found;
        for (auto* format : formats.getFormats())
        {
            if (format == nullptr)
                continue;
            const auto folders = searchPath ? searchPath (*format) : pluginSearchPath (*format);
            // The first flag searches subfolders, the second admits plug-ins that need
            // asynchronous instantiation.
            auto identifiers = format->searchPathsForPlugins (folders, true, true);
            for (const auto& path : addedFiles)
                if (format->fileMightContainThisPluginType (path) && ! identifiers.contains (path))
                    identifiers.add (path);
            for (const auto& identifier : identifiers)
                found.push_back (stubDescription (*format, identifier));
        }
        std::stable_sort (found.begin(), found.end(), sortsBefore);

        // Filled aside and moved over at the end, so an exception halfway cannot leave rows
        // without their descriptions.
        auto newRows = rows;
        TargetDescriptions newDescriptions;
        for (const auto& description : found)
        {
            const auto& identifier = description.fileOrIdentifier;
            // When two formats report the same path, the one sorted first keeps it. This
            // comparison is case-sensitive, unlike the sort.
            if (listsIdentifier (newRows, identifier))
                continue;
            const auto detail = pluginDetail (description);
            newRows.push_back ({ identifier, description.name, detail,
                                 (description.name + " " + detail + " " + description.pluginFormatName + " "
                                  + identifier).toLowerCase() });
            // Built-in rows have no description, so the two lists must be matched by identifier,
            // not by index.
            newDescriptions.push_back ({ identifier, description, isAudioUnitDescription (description) });
        }
        rows = std::move (newRows);
        descriptions = std::move (newDescriptions);
        return juce::String ((int) descriptions.size()) + " plug-ins found / fixtures are always available";
    }
    catch (const std::exception& e)
    {
        return "Discovery failed: " + juce::String (e.what());
    }
}

juce::AudioPluginFormat* formatAcceptingFile (juce::AudioPluginFormatManager& formats, const juce::String& path)
{
    for (auto* format : formats.getFormats())
        if (format != nullptr && format->fileMightContainThisPluginType (path))
            return format;
    return nullptr;
}

PluginFileAddition addPluginFile (juce::AudioPluginFormatManager& formats, const juce::File& file,
                                  juce::StringArray& addedFiles)
{
    // A path that no longer exists is treated like a cancelled dialog: outcome ignored, empty
    // status.
    if (file == juce::File() || ! file.exists())
        return {};
    const auto path = file.getFullPathName();
    if (formatAcceptingFile (formats, path) == nullptr)
        return { PluginFileAddition::Outcome::rejected, "Selected file is not a supported VST3 or VST2 plug-in" };
    addedFiles.addIfNotAlreadyThere (path);
    return { PluginFileAddition::Outcome::added, "Added plug-in: " + targetNameFromIdentifier (path) };
}
} // namespace lab
