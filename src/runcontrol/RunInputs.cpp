/*
 * Reads the targets out of a run's configuration and freezes the files the run depends on. The
 * target functions supply the per-instance list and the label that can go into the folder name.
 * Retaining then copies the source and the instance states into the inputs folder and rewrites the
 * paths to those copies, so later changes to the original files do not reach the run. The cleanup
 * at the end relies on the file name that retaining gives the source copy.
 */
#include "runcontrol/RunInputs.h"

#include "model/Json.h"
#include "model/RegularFile.h"
#include "model/RunConfiguration.h"
#include "runcontrol/FileNames.h"

namespace lab
{
namespace
{
void addDisplayName (juce::StringArray& names, const juce::var& target,
                     const std::function<juce::String (const juce::String&)>& displayName)
{
    const auto identifier = target.toString().trim();
    if (identifier.isEmpty())
        return;
    // Duplicates are judged by display name, not by identifier, so two targets that share a name
    // are listed once. The comparison is case-sensitive.
    const auto name = displayName (identifier);
    if (name.isNotEmpty() && ! names.contains (name))
        names.add (name);
}

// The named file when the path is absolute and names a file of at most limit bytes; else none.
juce::File existingFileWithin (const juce::String& path, juce::int64 limit)
{
    // The path is checked before a juce::File is made from it, since that class expects absolute
    // paths. A file of exactly the limit is accepted, and callers recognise refusal by comparing
    // with an empty juce::File.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};
    const juce::File file (path);
    return file.existsAsFile() && file.getSize() <= limit ? file : juce::File();
}
} // namespace

juce::StringArray instanceTargetsOf (const juce::var& configuration)
{
    const auto count = detail::truncateToInt32 (jsonNumber (configuration, "instances", 1.0));
    const auto settings = jsonArray (jsonProperty (configuration, "instance_settings", {}));
    const auto fallback = jsonString (configuration, "target", {});
    juce::StringArray targets;
    // With 3 instances and 2 settings, the third instance takes the configuration's own target. A
    // count of zero or below gives an empty list, and 2.9 counts as 2.
    for (int j = 0; j < count; ++j)
        targets.add (j < settings.size() ? jsonString (settings[j], "target", fallback) : fallback);
    return targets;
}

juce::String targetsLabelOf (const juce::var& configuration,
                             const std::function<juce::String (const juce::String&)>& displayName)
{
    juce::StringArray names;
    for (const auto& entry : jsonArray (jsonProperty (configuration, "instance_settings", {})))
        addDisplayName (names, jsonProperty (entry, "target", {}), displayName);
    // The next source is tried when the one before produced no name, which includes targets that
    // are present but blank or have an empty display name.
    if (names.isEmpty())
        for (const auto& target : jsonArray (jsonProperty (configuration, "targets", {})))
            addDisplayName (names, target, displayName);
    if (names.isEmpty())
        addDisplayName (names, jsonProperty (configuration, "target", {}), displayName);
    return names.isEmpty() ? juce::String ("Plug-in") : names.joinIntoString (" + ");
}

juce::String runFolderName (const juce::Time& localStart, const juce::String& label, const juce::String& uuid)
{
    // The time comes first so that sorting by name follows the local start time, and the piece of
    // the uuid separates runs that start within the same second.
    return localStart.formatted ("%Y%m%d-%H%M%S") + "-" + sanitiseFileName (label, 26) + "-" + uuid.substring (0, 8);
}

void retainRunInputs (juce::var& configuration, const juce::File& inputsFolder, const InstanceSlots* slots)
{
    const auto elements = jsonArray (jsonProperty (configuration, "instance_settings", {}));
    require (elements.size() <= maxInstanceSettings, "A test names at most 16 instance settings");

    auto source = jsonProperty (configuration, "source", {});
    const auto kind = jsonString (source, "kind", {});
    // Other kinds of source are left untouched, as they name no file to copy.
    if (kind == "audio_file" || kind == "midi_file")
    {
        const auto file = existingFileWithin (jsonString (source, "path", {}), maxRetainedSourceBytes);
        require (file != juce::File(), "Import a source file under 64 MiB first");
        // The copy is called "source" plus the original extension. removeRetainedSource finds it
        // by that name, so the two must change together.
        const auto copy = inputsFolder.getChildFile ("source" + file.getFileExtension());
        require (copyRegularFile (file, copy), "Cannot retain input");
        setJsonProperty (source, "path", copy.getFullPathName());
        setJsonProperty (configuration, "source", source);
    }

    const auto configurationTarget = jsonString (configuration, "target", {});
    for (int i = 0; i < elements.size(); ++i)
    {
        auto element = elements[i];
        // A skipped entry keeps its index, so the numbers in "state-<i>.bin" and the slots still
        // line up with the entries' positions.
        if (! isJsonObject (element))
            continue;
        const auto target = jsonString (element, "target", configurationTarget);
        const auto stateFile = inputsFolder.getChildFile ("state-" + juce::String (i) + ".bin");

        juce::MemoryBlock editedState;
        // A slot's state is used just when it was made for the target this entry names; otherwise
        // one plug-in could be given another's state. Entries past the last slot rely on their
        // preset file.
        if (slots != nullptr && i < slotCount && (*slots)[(size_t) i].stateTarget == target)
        {
            const auto& slot = (*slots)[(size_t) i];
            editedState = slot.editedState;
            // The clone keeps the run's configuration independent of the slot, whose parameters
            // may change afterwards.
            if (isJsonObject (slot.savedParameters))
                setJsonProperty (element, "parameters", slot.savedParameters.clone());
        }

        // Edited state wins over a preset path, which it replaces. Without it the preset is
        // copied, and an entry with neither stays as it is and gets no state file.
        if (! editedState.isEmpty())
        {
            require (stateFile.replaceWithData (editedState.getData(), editedState.getSize()), "Cannot retain edited state");
            setJsonProperty (element, "preset_path", stateFile.getFullPathName());
        }
        else
        {
            const auto presetPath = jsonString (element, "preset_path", {});
            if (presetPath.isNotEmpty())
            {
                const auto preset = existingFileWithin (presetPath, maxRetainedStateBytes);
                require (preset != juce::File() && copyRegularFile (preset, stateFile), "Cannot retain plug-in state");
                setJsonProperty (element, "preset_path", stateFile.getFullPathName());
            }
        }
    }
    // A configuration that had no such key is not given an empty list.
    if (hasJsonKey (configuration, "instance_settings"))
        setJsonProperty (configuration, "instance_settings", juce::Array<juce::var> (elements));
}

bool removeRetainedSource (const juce::File& inputsFolder)
{
    if (! inputsFolder.isDirectory())
        return false;
    bool removed = false;
    for (const auto& file : inputsFolder.findChildFiles (juce::File::findFiles, false, "source*"))
    {
        // The wildcard also matches names such as "source-notes.txt", so the exact test is what
        // protects them; "source.wav" passes it. A file that could not be deleted does not count
        // as removed.
        const auto name = file.getFileName();
        if ((name == "source" || name.startsWith ("source.")) && file.deleteFile())
            removed = true;
    }
    return removed;
}
} // namespace lab
