#pragma once

#include "engine/TargetList.h"

#include <functional>

// Discovery of the installed plug-ins: the search folders of each format, the folder search, the
// files the user added by hand, and the target list built from what was found. Message thread
// only (the formats' searches and file checks are not thread-safe).
namespace lab
{
// The Linux VST folders that the VST2 format searches besides its defaults, where they exist:
// /usr/lib/lxvst, /usr/local/lib/lxvst and ~/.lxvst.
juce::StringArray defaultLinuxVstFolders();

// The folders one format searches: the format's defaults (VST3: ~/.vst3, /usr/lib/vst3,
// /usr/local/lib/vst3; VST2: $VST_PATH, else /usr/lib/vst, /usr/local/lib/vst, ~/.vst) and, for
// the VST2 format, those of linuxVstFolders that exist as folders, in their order.
juce::FileSearchPath pluginSearchPath (juce::AudioPluginFormat& format,
                                       const juce::StringArray& linuxVstFolders = defaultLinuxVstFolders());

// The folders to search for a format; pluginSearchPath unless a caller supplies its own.
using SearchPathProvider = std::function<juce::FileSearchPath (juce::AudioPluginFormat&)>;

// Rebuilds both lists from scratch: the four built-in rows, then one row and one description per
// plug-in identifier found by any format in its search folders or among the added files that the
// format accepts, sorted by name, format label and identifier (ignoring case); an identifier
// listed already is skipped. Returns the status line: "<n> plug-ins found / fixtures are always
// available", or "Discovery failed: <reason>" (the built-in rows are always there).
juce::String discoverTargets (juce::AudioPluginFormatManager& formats, const juce::StringArray& addedFiles,
                              TargetRows& rows, TargetDescriptions& descriptions,
                              const SearchPathProvider& searchPath = {});

// The file chooser of "Add plug-in...".
inline constexpr const char* pluginFileChooserTitle = "Choose a VST3 or VST2 plug-in";
inline constexpr const char* pluginFileChooserPatterns = "*.vst3;*.so";

// The first format, in registration order, that may hold a plug-in at the path, or null.
juce::AudioPluginFormat* formatAcceptingFile (juce::AudioPluginFormatManager& formats, const juce::String& path);

// What adding a chosen plug-in file did.
struct PluginFileAddition
{
    enum class Outcome
    {
        ignored,   // no file (a cancelled dialog): nothing to do
        rejected,  // no format accepts the file; the lists stay as they were
        added      // the path is in the added files (it may have been there already)
    };

    Outcome outcome = Outcome::ignored;
    juce::String status;  // the status line; empty when ignored
};

// Adds a chosen file to the added files when a format accepts it. The caller then rediscovers,
// selects the path and makes it the active slot's target.
PluginFileAddition addPluginFile (juce::AudioPluginFormatManager& formats, const juce::File& file,
                                  juce::StringArray& addedFiles);
} // namespace lab
