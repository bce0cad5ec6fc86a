#pragma once

#include <juce_core/juce_core.h>

namespace lab
{
// The saved setup of a saved test: the run configuration it recorded, with its retained inputs
// (the imported source file and the initial plug-in states) relocated to where they are now.
// Replay runs it as it stands; Prepare loads it back into the setup. Plain file work over the
// shown test (its report and run folder), callable from any thread; failures are
// std::runtime_error with the text the screen shows after "Cannot replay: " or "Cannot prepare: ".

// The pass folder of a saved test: "online" in the run folder for a "compare" report (the first
// pass of a compare run), the run folder itself otherwise.
juce::File savedPassFolder (const juce::var& report, const juce::File& runFolder);

// The saved setup of the shown test. Read from the pass folder's replay.json; when there is none
// and manifests are allowed (Prepare), rebuilt from the pass folder's manifest.json, else the run
// folder's, else the report's "manifest": its instance settings padded to the instance count,
// each pointed at the pass's retained initial state, and a live-input source replaced by the
// pass's recorded dry.wav (input channels 0 and 1). The configuration's "mode" becomes the
// report's, so a compare test runs as a compare test again. Source and state paths are relocated
// with lab::resolveSavedInput. Throws "Select a recorded test with a plug-in setup" (a report
// whose mode is not "offline", "live" or "compare"), "No saved plug-in setup is available",
// "Invalid saved instance count", the messages of lab::readJsonFile (among them "File not found: "
// + the replay.json path when manifests are not allowed) and those of lab::resolveSavedInput.
juce::var savedSetupConfig (const juce::var& report, const juce::File& runFolder, bool allowManifests,
                            const juce::File& storageRoot);

// The configuration a replay starts: the saved setup from replay.json only, with "start_mode"
// "warm" or "cold" as the start-mode control shows. Throws as savedSetupConfig.
juce::var replayConfiguration (const juce::var& report, const juce::File& runFolder, bool warmStart,
                               const juce::File& storageRoot);
} // namespace lab
