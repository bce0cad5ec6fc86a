/*
 * Turns a saved test back into a run configuration. The report's mode selects the pass folder; the
 * setup is then read from the replay file or, where the caller allows it and that file is absent,
 * rebuilt from a manifest. Both routes end in the same step, which sets the mode and relocates the
 * source and state paths. Whether a replay file exists therefore decides both where the setup
 * comes from and how its paths are looked up.
 */
#include "runcontrol/SavedSetup.h"

#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "model/SavedJson.h"
#include "model/RunConfiguration.h"
#include "runcontrol/SavedInputs.h"

#include <stdexcept>

namespace lab
{
namespace
{
// The setup rebuilt from the first manifest found, for a pass without replay.json.
juce::var setupFromManifests (const juce::var& report, const juce::File& passFolder, const juce::File& runFolder,
                              const juce::File& storageRoot)
{
    juce::var setup;
    // The choice rests on existence alone: a pass manifest that is present is used without looking
    // at the run folder's. The report's own manifest is cloned because the setup is edited below
    // and juce::var copies share their object, so the caller's report would change too.
    if (const auto passManifest = passFolder.getChildFile (runFiles::manifest); passManifest.existsAsFile())
        setup = readSavedJsonFile (passManifest, storageRoot);
    else if (const auto runManifest = runFolder.getChildFile (runFiles::manifest); runManifest.existsAsFile())
        setup = readSavedJsonFile (runManifest, storageRoot);
    else
        setup = jsonProperty (report, "manifest", juce::var()).clone();

    require (isJsonObject (setup) && (hasJsonKey (setup, "target") || hasJsonKey (setup, "instance_settings")),
             "No saved plug-in setup is available");

    const auto instances = jsonNumber (setup, "instances", runconfig::defaultInstances);
    // The range is tested before the conversion, so count stays within the configured bounds, and
    // with it the padding below. A missing "instances" counts as the default.
    require (detail::truncatesIntoRange (instances, runconfig::minInstances, runconfig::maxInstances),
             "Invalid saved instance count");
    const int count = detail::truncateToInt32 (instances);

    auto settings = jsonArray (jsonProperty (setup, "instance_settings", juce::var()));
    // The loop below takes a reference to each index under count, so those elements must exist. A
    // count of 3 with one saved setting adds two empty objects; settings beyond the count are
    // kept.
    while (settings.size() < count)
        settings.add (juce::var (new juce::DynamicObject()));
    // A retained state replaces any "preset_path" the manifest had; without one the saved path
    // stays and is relocated later by savedSetupConfig.
    for (int i = 0; i < count; ++i)
        if (const auto state = passFolder.getChildFile ("initial-state-" + juce::String (i) + ".bin"); state.existsAsFile())
            setJsonProperty (settings.getReference (i), "preset_path", state.getFullPathName());
    // The edits were made on a local array, so it has to be put back into the setup.
    setJsonProperty (setup, "instance_settings", juce::var (settings));

    const auto source = jsonProperty (setup, "source", juce::var());
    const auto dry = passFolder.getChildFile (runFiles::dry);
    // Without the recorded dry file the source stays "live_audio".
    if (jsonString (source, "kind", {}) == "live_audio" && dry.existsAsFile())
    {
        setJsonProperty (setup, "source", makeFileSource ("audio_file", dry.getFullPathName()));
        auto routing = jsonProperty (setup, "routing", juce::var());
        if (! isJsonObject (routing))
            routing = juce::var (new juce::DynamicObject());
        // Only the input channels are replaced; other routing keys of an existing object are kept.
        setJsonProperty (routing, "input_channels", juce::var (juce::Array<juce::var> { 0, 1 }));
        setJsonProperty (setup, "routing", routing);
    }
    return setup;
}
} // namespace

juce::File savedPassFolder (const juce::var& report, const juce::File& runFolder)
{
    return jsonString (report, "mode", "offline") == "compare" ? runFolder.getChildFile ("online") : runFolder;
}

juce::var savedSetupConfig (const juce::var& report, const juce::File& runFolder, bool allowManifests,
                            const juce::File& storageRoot)
{
    const auto mode = jsonString (report, "mode", "offline");
    require (mode == "offline" || mode == "live" || mode == "compare", "Select a recorded test with a plug-in setup");

    const auto passFolder = savedPassFolder (report, runFolder);
    const auto replayFile = passFolder.getChildFile (runFiles::replay);
    const bool hasReplay = replayFile.existsAsFile();

    // When manifests are not allowed, the replay file is read even if it is absent, so the caller
    // gets the reader's error instead of a rebuilt setup.
    auto setup = allowManifests && ! hasReplay ? setupFromManifests (report, passFolder, runFolder, storageRoot)
                                               : readSavedJsonFile (replayFile, storageRoot);
    setJsonProperty (setup, "mode", mode);

    auto source = jsonProperty (setup, "source", juce::var());
    const auto kind = jsonString (source, "kind", {});
    // Other source kinds have their "path" left alone.
    if (kind == "audio_file" || kind == "midi_file")
        resolveSavedInput (source, "path", passFolder, runFolder, hasReplay, storageRoot);
    // The changes need no storing back: a juce::var that holds an object shares it with its
    // copies, so the new paths show through the setup.
    for (auto& settings : jsonArray (jsonProperty (setup, "instance_settings", juce::var())))
        resolveSavedInput (settings, "preset_path", passFolder, runFolder, hasReplay, storageRoot);
    return setup;
}

juce::var replayConfiguration (const juce::var& report, const juce::File& runFolder, bool warmStart,
                               const juce::File& storageRoot)
{
    // Passing false rules out the manifest route, so a replay starts from a recorded configuration
    // or not at all.
    auto setup = savedSetupConfig (report, runFolder, false, storageRoot);
    setJsonProperty (setup, "start_mode", warmStart ? "warm" : "cold");
    return setup;
}
} // namespace lab
