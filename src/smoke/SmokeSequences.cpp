/*
 * Decides what follows a finished test run, without touching the screen. completionStep picks the
 * handler from the flags; the lifecycle, restart and startup-session checks then judge the values
 * gathered from the run. A sequence verdict carries either a failure text or the next step, and
 * the caller stores that step, and the lifecycle instance ids, for the following run.
 */
#include "smoke/SmokeSequences.h"

#include "model/Json.h"
#include "smoke/SmokeModes.h"

#include <array>
#include <cmath>

namespace lab::smoke
{
namespace
{
using Change = LifecycleRun::Change;

// Columns follow LifecycleRun: start mode, execution id, change, reuse expected. Reuse is expected
// in runs 3, 4 and 9, the warm runs that follow another warm run without a change. Run 8 is warm
// and unchanged too, but comes after the cold run 7.
const std::array<LifecycleRun, lifecycleRunCount> lifecycleRuns { {
    { lab::startModeChoice::cold, 1, Change::none, false },
    { lab::startModeChoice::cold, 2, Change::none, false },
    { lab::startModeChoice::warm, 1, Change::controlsInstance, false },
    { lab::startModeChoice::warm, 2, Change::none, true },
    { lab::startModeChoice::warm, 3, Change::none, true },
    { lab::startModeChoice::warm, 1, Change::twoInstances, false },
    { lab::startModeChoice::warm, 1, Change::secondTarget, false },
    { lab::startModeChoice::cold, 1, Change::retainedParameter, false },
    { lab::startModeChoice::warm, 1, Change::none, false },
    { lab::startModeChoice::warm, 1, Change::none, true },
} };

juce::var instanceLifecycle (const juce::var& result)
{
    return lab::jsonProperty (result, "instance_lifecycle", {});
}

juce::Array<juce::var> instanceIdsOf (const juce::var& result)
{
    return lab::jsonArray (lab::jsonProperty (instanceLifecycle (result), "instance_ids", {}));
}

// The caller picks the fallback so that a missing count fails its check: 0.0 where frames must be
// positive, -1.0 where they must be exactly zero.
double framesOf (const juce::var& result, double missing)
{
    const auto frames = lab::jsonProperty (result, "frames", {});
    return lab::isJsonNumber (frames) ? static_cast<double> (frames) : missing;
}
} // namespace

CompletionStep completionStep (const SmokeFlags& flags, const juce::String& status, CompletionStep from)
{
    // Compares enumerator values, so the order of CompletionStep must stay the order of the tests
    // below. With from at startupSession, a lifecycleStep of 3 is passed over.
    const auto reached = [from] (CompletionStep step) { return static_cast<int> (step) >= static_cast<int> (from); };
    if (reached (CompletionStep::prepareSaved) && flags.prepareSavedActive)
        return CompletionStep::prepareSaved;
    if (reached (CompletionStep::lifecycle) && flags.lifecycleStep >= 0 && flags.lifecycleStep < lifecycleRunCount)
        return CompletionStep::lifecycle;
    if (reached (CompletionStep::startupSession) && flags.startupSession)
        return CompletionStep::startupSession;
    if (reached (CompletionStep::restart) && flags.restartStep >= 0 && flags.restartStep < restartRunCount)
        return CompletionStep::restart;
    // An analysis run with another status falls through to reportRun when quitAfterRun is set.
    if (reached (CompletionStep::analysisGraphs) && flags.analysisChecks && status == "measured")
        return CompletionStep::analysisGraphs;
    if (reached (CompletionStep::reportRun) && flags.quitAfterRun)
        return CompletionStep::reportRun;
    return CompletionStep::none;
}

LifecycleRun lifecycleRun (int run)
{
    return lifecycleRuns[(size_t) (run >= 0 && run < lifecycleRunCount ? run : 0)];
}

LifecycleVerdict checkLifecycleRun (const LifecycleFinished& finished)
{
    LifecycleVerdict verdict;
    // Fills in the failure text alone: nextStep stays 0 and the ids stay empty, so a caller must
    // look at failure before using them.
    const auto fail = [&verdict] (const juce::String& message)
    {
        verdict.failure = message;
        return verdict;
    };
    const auto step = finished.step;
    if (finished.status != "measured" || framesOf (finished.result, 0.0) <= 0.0)
        return fail ("Lifecycle test produced no measured render");

    const auto lifecycle = instanceLifecycle (finished.result);
    const auto ids = instanceIdsOf (finished.result);
    const auto reuseExpected = lifecycleRun (step).reuseExpected;
    // Fails in both directions: reuse that did not happen and reuse that should not have happened.
    if (lab::jsonBool (lifecycle, "reused", false) != reuseExpected)
        return fail ("Unexpected instance reuse in lifecycle step " + juce::String (step));

    // Two empty lists count as equal, so a cold run that reports no ids fails.
    if ((ids == finished.previousInstanceIds) != reuseExpected)
        return fail ("Instance identity did not follow cold/warm choice");

    if (finished.controlsInstanceLeft)
        return fail ("An extra controls-only instance survived a run");

    if (step == 7)
    {
        // Without a reader the state is void, the gain falls back to 0.0 and the check fails,
        // since 0.0 is 0.42 away from the expected value.
        const auto state = finished.readInitialState != nullptr ? finished.readInitialState() : juce::var();
        // The tolerance absorbs float rounding: 0.42f widened to double differs from 0.42 by about
        // 1e-8, far below 1e-4.
        if (std::abs (lab::jsonNumber (state, "gain", 0.0) - (double) lifecycleRetainedParameterValue) >= 1.0e-4)
            return fail ("Switching to cold lost retained control edits");
    }

    if (finished.requestedMode == "compare")
    {
        // Both passes of a paired run must report the same ids in the same order.
        if (instanceIdsOf (finished.onlineResult) != ids)
            return fail ("Warm paired passes recreated instances");
        if (! lab::jsonBool (lifecycle, "state_restored", false))
            return fail ("Warm paired pass lost initial-state restoration");
    }

    verdict.instanceIds = ids;
    verdict.nextStep = step + 1;
    return verdict;
}

RestartVerdict checkRestartRun (const RestartFinished& finished)
{
    RestartVerdict verdict;
    const auto step = finished.step;
    // Run 0 is the one cancelled while loading, so "stopped" is its passing status.
    if (finished.status != (step == 0 ? "stopped" : "measured"))
    {
        verdict.failure = "Repeated run failed after cancellation or device reopening";
        return verdict;
    }
    // The size test matters because two empty blocks would compare equal and pass as kept state.
    const auto stateKept = ! finished.controlsInstanceLeft && finished.editedState.getSize() > 0
                           && finished.savedState.has_value() && *finished.savedState == finished.editedState;
    if (! stateKept)
    {
        verdict.failure = "Repeated run lost edited state or retained an extra editor instance";
        return verdict;
    }
    verdict.nextStep = step + 1;
    // Runs 1, 2 and 3 are live, offline and live. After run 3 nextStep is 4 and the execution id
    // keeps its initial 0.
    if (verdict.nextStep < restartRunCount)
        verdict.nextExecutionId = step == 1 ? lab::modeChoice::offline : lab::modeChoice::live;
    return verdict;
}

juce::String startupSessionFailure (const juce::String& status, const juce::var& result)
{
    // Exact comparison is intended: a single rendered frame means capture had begun.
    if (status != "inconclusive" || framesOf (result, -1.0) != 0.0)
        return "A real startup session change did not stop capture";
    return {};
}
} // namespace lab::smoke
