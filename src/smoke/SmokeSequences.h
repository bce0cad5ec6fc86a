#pragma once

#include "model/ControlBoxIds.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace lab::smoke
{
// The decisions of the self-checks that end through test runs, as plain functions over what a
// finished run left behind: which step of the run completion comes next, the checks of the ten
// "lifecycle" runs and the four "restart" runs, and the verdict of the startup-session checks.
// The screen gathers the values and applies the answers.

// The self-check state of the screen that the completion of a run reads.
struct SmokeFlags
{
    bool quitAfterRun = false;
    bool analysisChecks = false;
    bool prepareSavedActive = false;
    bool startupSession = false;
    int lifecycleStep = -1;
    int restartStep = -1;
};

// What the completion of a test run does for a running self-check, in the order it is asked.
enum class CompletionStep
{
    prepareSaved,    // the "prepare-saved" check takes the run (a measured run only)
    lifecycle,       // the next step of the "lifecycle" sequence
    startupSession,  // the verdict of "interruption" / "route-change"
    restart,         // the next step of the "restart" sequence
    analysisGraphs,  // the analysis graphs are checked once the plots have loaded
    reportRun,       // the report line, exit code by status
    none             // normal use: nothing is printed and nothing quits
};

// The first step from `from` on that applies (a finished sequence continues from the step after
// its own: lifecycle from startupSession, restart from analysisGraphs).
CompletionStep completionStep (const SmokeFlags& flags, const juce::String& status,
                               CompletionStep from = CompletionStep::prepareSaved);

// The reports' key texts added by the two sequences.
inline const char* const lifecycleChecksText =
    "ten single-press runs: cold/warm, live/offline/paired, count/target changes, delayed setup notifications";
inline const char* const restartChecksText =
    "loading cancellation, live/offline/live reopening, edited state retained, editor instance released";

//==============================================================================
// "lifecycle": ten runs with changing lifecycle settings.
constexpr int lifecycleRunCount = 10;
constexpr float lifecycleRetainedParameterValue = 0.42f;

// One run of the sequence: the controls it runs with and the change made just before it.
struct LifecycleRun
{
    enum class Change
    {
        none,
        controlsInstance,   // a controls instance is created for the active slot, without a window
        twoInstances,       // the instance count becomes 2
        secondTarget,       // the target box shows its second entry
        retainedParameter   // the first retained instance's first parameter becomes 0.42
    };

    int lifecycleId = lab::startModeChoice::cold;
    int executionId = 1;
    Change change = Change::none;
    bool reuseExpected = false;
};

// Run 0-9 of the sequence (a number outside gives run 0).
LifecycleRun lifecycleRun (int run);

// What the lifecycle run that just finished left behind.
struct LifecycleFinished
{
    juce::String status;                    // the report's status
    juce::var result;                       // the pass result (result.json)
    int step = 0;                           // the run that finished, 0-9
    juce::Array<juce::var> previousInstanceIds;
    bool controlsInstanceLeft = false;
    juce::String requestedMode;             // "offline", "live" or "compare"
    juce::var onlineResult;                 // the online pass's result of a compare run
    std::function<juce::var()> readInitialState;  // the run folder's initial-state-0.bin; asked after run 7 only
};

struct LifecycleVerdict
{
    juce::String failure;                   // empty when the run passed
    juce::Array<juce::var> instanceIds;     // the ids to compare the next run with
    int nextStep = 0;                       // lifecycleRunCount when the sequence is complete
};

LifecycleVerdict checkLifecycleRun (const LifecycleFinished& finished);

//==============================================================================
// "restart": stop while loading, then live, offline and live runs.
constexpr int restartRunCount = 4;

struct RestartFinished
{
    juce::String status;
    int step = 0;                                // the run that finished, 0-3
    bool controlsInstanceLeft = false;
    juce::MemoryBlock editedState;               // the first slot's edited state
    std::optional<juce::MemoryBlock> savedState; // the run folder's inputs/state-0.bin, when it loaded
};

struct RestartVerdict
{
    juce::String failure;
    int nextStep = 0;                            // restartRunCount when the sequence is complete
    int nextExecutionId = 0;                     // the execution box id of the next run, when there is one
};

RestartVerdict checkRestartRun (const RestartFinished& finished);

//==============================================================================
// "interruption" and "route-change": the run must end inconclusive before its first block.
// Empty when it did; else the failure text. A "frames" that is missing or no number counts as -1.
juce::String startupSessionFailure (const juce::String& status, const juce::var& result);

// The synthetic notifications sent just before capture.
inline const char* const delayedSetupNotification = "Smoke check: delayed setup route notification";
inline const char* const changedRouteNotification = "Smoke check: changed audio route";
inline const char* const interruptionNotification = "Smoke check: real system interruption";
inline const char* const syntheticPriorRoute = "synthetic prior audio route";
} // namespace lab::smoke
