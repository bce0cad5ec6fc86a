#pragma once

#include "model/ControlBoxIds.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace lab::smoke
{
// The self-checks chosen by "--smoke-<mode>" on the command line. Mode texts are compared exactly
// (case-sensitive) with the whole mode text; any other text, the empty text included, is the
// plain 1 s offline test.
enum class Mode
{
    layout,
    oscillogram,
    saved,
    prepareSaved,
    playPlugin,
    analysisAlignment,
    analysisSaved,
    analysis,
    lifecycle,
    interruption,
    routeChange,
    restart,
    failure,
    variableTempo,
    compare,
    live,
    stopLoading,
    plain
};

Mode modeFromText (const juce::String& text);

// The mode's own text ("plain" for the plain test, which has none).
juce::String modeText (Mode mode);

// True for every mode from "play-plugin" on: ZOLV_SMOKE_TARGET chooses the active slot's target.
bool takesTargetOverride (Mode mode);

// How the controls are set before the one test run of a mode starts.
struct RunSetup
{
    bool analysisChecks = false;       // the analysis graphs are checked after a measured run
    bool lifecycleSequence = false;    // the ten runs of "lifecycle" begin
    bool restartSequence = false;      // the four runs of "restart" begin, with a controls instance
    bool startupSession = false;       // a platform notification arrives just before capture
    bool routeChange = false;          // ... and it is an audio-route change
    bool importedAudioSource = false;  // the source is imported audio (none is imported)
    bool variableTempo = false;        // the tempo map variableTempoText
    int executionId = lab::modeChoice::offline;
    bool stopWhileLoading = false;     // the run is stopped while its instances load
};

RunSetup runSetupFor (Mode mode);

// The variable tempo map of "variable-tempo".
inline const char* const variableTempoText = "0:120\n1:240";

// The length of every self-check test run, in seconds.
constexpr double runDurationSeconds = 1.0;
constexpr double runTailSeconds = 0.5;

// The first parameter of the controls instance that "restart" edits before its first run.
constexpr float restartEditedParameterValue = 0.37f;

// The stop reason of "stop-loading" and of the first "restart" run.
inline const char* const stoppedWhileLoadingReason = "Smoke check: stopped while loading";
} // namespace lab::smoke

namespace lab
{
// The self-check mode named on a command line: the trimmed text after the first "--smoke-",
// or nothing when the option is absent.
std::optional<juce::String> smokeModeFromCommandLine (const juce::String& commandLine);
} // namespace lab
