// The self-check decisions without a window: mode names and run setups, the order of the steps at
// the end of a run, the checks of the "lifecycle" and "restart" sequences, the startup-session
// verdict and the report line.
#include "model/Json.h"
#include "smoke/SmokeModes.h"
#include "smoke/SmokeReporting.h"
#include "smoke/SmokeSequences.h"

#include <gtest/gtest.h>

// Tables of cases leave their trailing fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace
{
using namespace lab::smoke;

TEST (SmokeModes, modeTextsChooseTheirRunSetup)
{
    // The flags that belong to a single mode, for the lifecycle, restart and analysis sequences,
    // are not in the table; the loop derives them from the mode.
    struct Case
    {
        const char* text;
        Mode mode;
        int executionId;
        bool startupSession, routeChange, importedAudio, variableTempo, stopWhileLoading;
    };
    // Execution ids differ by mode: "compare" uses 3, "live" and the two startup-session checks
    // use 2, the others here use 1. A restart also stops while loading, because its first run has
    // to be cancelled.
    const Case cases[] = {
        { "layout", Mode::layout, 1, false, false, false, false, false },
        { "prepare-saved", Mode::prepareSaved, 1, false, false, false, false, false },
        { "analysis", Mode::analysis, 1, false, false, false, false, false },
        { "lifecycle", Mode::lifecycle, 1, false, false, false, false, false },
        { "interruption", Mode::interruption, 2, true, false, false, false, false },
        { "route-change", Mode::routeChange, 2, true, true, false, false, false },
        { "restart", Mode::restart, 1, false, false, false, false, true },
        { "failure", Mode::failure, 1, false, false, true, false, false },
        { "variable-tempo", Mode::variableTempo, 1, false, false, false, true, false },
        { "compare", Mode::compare, 3, false, false, false, false, false },
        { "live", Mode::live, 2, false, false, false, false, false },
        { "stop-loading", Mode::stopLoading, 1, false, false, false, false, true },
        // Anything else is the plain offline test: the comparison is exact and case-sensitive.
        { "", Mode::plain, 1, false, false, false, false, false },
        { "Compare", Mode::plain, 1, false, false, false, false, false },
        { "live ", Mode::plain, 1, false, false, false, false, false },
        { "no-such-check", Mode::plain, 1, false, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto mode = modeFromText (c.text);
        EXPECT_EQ (mode, c.mode);
        const auto setup = runSetupFor (mode);
        EXPECT_EQ (setup.executionId, c.executionId);
        EXPECT_EQ (setup.startupSession, c.startupSession);
        EXPECT_EQ (setup.routeChange, c.routeChange);
        EXPECT_EQ (setup.importedAudioSource, c.importedAudio);
        EXPECT_EQ (setup.variableTempo, c.variableTempo);
        EXPECT_EQ (setup.stopWhileLoading, c.stopWhileLoading);
        EXPECT_EQ (setup.lifecycleSequence, mode == Mode::lifecycle);
        EXPECT_EQ (setup.restartSequence, mode == Mode::restart);
        EXPECT_EQ (setup.analysisChecks, mode == Mode::analysis);
        // Several texts lead to the plain mode, so it cannot be turned back into the text it came
        // from. For the other modes here modeText must reverse modeFromText.
        if (mode != Mode::plain)
        {
            EXPECT_EQ (modeText (mode), c.text);
        }
    }
}

TEST (SmokeModes, onlyTheChecksOfTheScreenItselfIgnoreTheTargetOverride)
{
    // These modes keep their own target even when an override is given; the modes in the second
    // loop accept one.
    for (auto mode : { Mode::layout, Mode::oscillogram, Mode::saved, Mode::prepareSaved })
        EXPECT_FALSE (takesTargetOverride (mode)) << modeText (mode);
    for (auto mode : { Mode::playPlugin, Mode::analysisAlignment, Mode::analysisSaved, Mode::analysis,
                       Mode::restart, Mode::live, Mode::plain })
        EXPECT_TRUE (takesTargetOverride (mode)) << modeText (mode);
}

// completionStep returns the first step, starting at the given one, that applies to the flags and
// status. A caller can therefore resume after a finished step by passing a later start.
TEST (SmokeCompletion, stepsAreAskedInOrderAndNormalUseMeetsNone)
{
    // Builds flags from the defaults plus one change, so each case shows only what differs from
    // normal use.
    const auto flags = [] (auto change)
    {
        SmokeFlags f;
        change (f);
        return f;
    };
    const auto quitting = [] (SmokeFlags& f) { f.quitAfterRun = true; };
    struct Case
    {
        const char* name;
        SmokeFlags flags;
        const char* status;
        // The search starts at "from", and steps before it are not considered even when their
        // flags are still set.
        CompletionStep from, expected;
    };
    // Order shows where two steps apply: "prepare-saved first" also has lifecycle step 2 pending,
    // yet preparing wins. Lifecycle step 9 is still inside the sequence and 10 is past it. In
    // "restart complete" the step is still 0, but starting at analysisGraphs skips the restart.
    // The graphs need a measured run; any other status goes straight to the report. Without
    // quitAfterRun nothing applies, so normal use gets none.
    const Case cases[] = {
        { "initial state, measured", SmokeFlags {}, "measured", CompletionStep::prepareSaved, CompletionStep::none },
        { "initial state, stopped", SmokeFlags {}, "stopped", CompletionStep::prepareSaved, CompletionStep::none },
        { "plain check", flags (quitting), "stopped", CompletionStep::prepareSaved, CompletionStep::reportRun },
        { "prepare-saved first",
          flags ([] (SmokeFlags& f) { f.quitAfterRun = f.prepareSavedActive = true; f.lifecycleStep = 2; }),
          "invalid_capture", CompletionStep::prepareSaved, CompletionStep::prepareSaved },
        { "lifecycle run",
          flags ([] (SmokeFlags& f) { f.quitAfterRun = true; f.lifecycleStep = 9; }), "measured",
          CompletionStep::prepareSaved, CompletionStep::lifecycle },
        { "lifecycle complete",
          flags ([] (SmokeFlags& f) { f.quitAfterRun = true; f.lifecycleStep = 10; }), "measured",
          CompletionStep::startupSession, CompletionStep::reportRun },
        { "startup session",
          flags ([] (SmokeFlags& f) { f.quitAfterRun = f.startupSession = true; }), "inconclusive",
          CompletionStep::prepareSaved, CompletionStep::startupSession },
        { "restart run",
          flags ([] (SmokeFlags& f) { f.quitAfterRun = true; f.restartStep = 0; }), "stopped",
          CompletionStep::prepareSaved, CompletionStep::restart },
        { "restart complete continues after the sequence",
          flags ([] (SmokeFlags& f) { f.quitAfterRun = true; f.restartStep = 0; }), "measured",
          CompletionStep::analysisGraphs, CompletionStep::reportRun },
        { "analysis after a measured run",
          flags ([] (SmokeFlags& f) { f.quitAfterRun = f.analysisChecks = true; }), "measured",
          CompletionStep::prepareSaved, CompletionStep::analysisGraphs },
        { "analysis after an unmeasured run reports it",
          flags ([] (SmokeFlags& f) { f.quitAfterRun = f.analysisChecks = true; }), "numerical_failure",
          CompletionStep::prepareSaved, CompletionStep::reportRun },
    };
    for (const auto& c : cases)
        EXPECT_EQ (completionStep (c.flags, c.status, c.from), c.expected) << c.name;
}

//==============================================================================
juce::var ids (std::initializer_list<int> values)
{
    // The result is an array even when no ids are given, which differs from a void var: an empty
    // list stands for a run that reported no instances.
    juce::Array<juce::var> array;
    for (auto v : values)
        array.add (v);
    return array;
}

// Builds the part of a run's result that the lifecycle check reads: the frame count, and a nested
// object with the reuse flag, the instance ids and whether the state was restored.
juce::var passResult (double frames, bool reused, const juce::var& instanceIds, bool stateRestored = false)
{
    // The raw pointers are reference-counted objects. Wrapping each one in a var hands over its
    // ownership, so nothing is deleted by hand.
    auto* lifecycle = new juce::DynamicObject();
    lifecycle->setProperty ("reused", reused);
    lifecycle->setProperty ("instance_ids", instanceIds);
    lifecycle->setProperty ("state_restored", stateRestored);
    auto* result = new juce::DynamicObject();
    result->setProperty ("frames", frames);
    result->setProperty ("instance_lifecycle", juce::var (lifecycle));
    return juce::var (result);
}

juce::var gainState (double gain)
{
    auto* state = new juce::DynamicObject();
    state->setProperty ("gain", gain);
    return juce::var (state);
}

TEST (SmokeLifecycle, reuseIsExpectedExactlyInRunsThreeFourAndNine)
{
    // Runs are numbered from 0. All of them are checked, so a change to the sequence that moves a
    // warm run shows up here.
    for (int run = 0; run < lifecycleRunCount; ++run)
        EXPECT_EQ (lifecycleRun (run).reuseExpected, run == 3 || run == 4 || run == 9) << run;
    EXPECT_EQ (lifecycleRun (2).change, LifecycleRun::Change::controlsInstance);
    EXPECT_EQ (lifecycleRun (7).lifecycleId, lab::startModeChoice::cold);
    EXPECT_EQ (lifecycleRun (7).change, LifecycleRun::Change::retainedParameter);
    // Execution id 3 is the one "compare" uses, so run 4 is the paired run that the "warm pair"
    // cases below describe.
    EXPECT_EQ (lifecycleRun (4).executionId, 3);
}

TEST (SmokeLifecycle, eachRunIsCheckedAgainstTheColdOrWarmChoice)
{
    // The fields after "previous" have defaults, so a plain passing case can stop there. An empty
    // failure text means that the run is expected to pass.
    struct Case
    {
        const char* name;
        int step;
        juce::String status;
        juce::var result;
        // The instance ids of the run before. A warm run must report the same ids and a cold run
        // different ones.
        juce::var previous;
        bool controlsLeft = false;
        juce::String mode = "offline";
        juce::var online;
        juce::var initialState;
        juce::String failure;
    };
    // The reuse flag and the ids are checked separately. In "reuse claimed with other ids" the
    // flag is right for run 9, but 9 is not 8, so it fails. Two empty id lists count as equal, so
    // a cold run that reports none twice fails as well. Step 7 needs the retained gain of 0.42;
    // 0.5 or no state at all is a lost edit. A warm pair needs the same ids in both passes and a
    // restored state in the main result.
    const Case cases[] = {
        { "first run, one instance, nothing before", 0, "measured", passResult (72000, false, ids ({ 1 })), ids ({}) },
        { "cold run, new ids", 1, "measured", passResult (72000, false, ids ({ 2 })), ids ({ 1 }) },
        { "warm run keeps ids", 3, "measured", passResult (72000, true, ids ({ 3 })), ids ({ 3 }) },
        { "stopped run", 1, "stopped", passResult (72000, false, ids ({ 2 })), ids ({ 1 }), false, "offline", {}, {},
          "Lifecycle test produced no measured render" },
        { "no frames", 1, "measured", passResult (0, false, ids ({ 2 })), ids ({ 1 }), false, "offline", {}, {},
          "Lifecycle test produced no measured render" },
        { "run 3 with fresh instances", 3, "measured", passResult (72000, false, ids ({ 4 })), ids ({ 3 }), false,
          "live", {}, {}, "Unexpected instance reuse in lifecycle step 3" },
        { "run 5 reusing", 5, "measured", passResult (72000, true, ids ({ 3, 5 })), ids ({ 3 }), false, "offline",
          {}, {}, "Unexpected instance reuse in lifecycle step 5" },
        { "reuse claimed with other ids", 9, "measured", passResult (72000, true, ids ({ 9 })), ids ({ 8 }), false,
          "offline", {}, {}, "Instance identity did not follow cold/warm choice" },
        { "cold run with the same ids", 8, "measured", passResult (72000, false, ids ({ 7 })), ids ({ 7 }), false,
          "offline", {}, {}, "Instance identity did not follow cold/warm choice" },
        { "cold run reporting no ids twice", 1, "measured", passResult (72000, false, ids ({})), ids ({}), false,
          "offline", {}, {}, "Instance identity did not follow cold/warm choice" },
        { "controls instance left", 2, "measured", passResult (72000, false, ids ({ 3 })), ids ({ 2 }), true,
          "offline", {}, {}, "An extra controls-only instance survived a run" },
        { "cold switch kept the edit", 7, "measured", passResult (72000, false, ids ({ 8 })), ids ({ 7 }), false,
          "offline", {}, gainState (0.42) },
        { "cold switch lost the edit", 7, "measured", passResult (72000, false, ids ({ 8 })), ids ({ 7 }), false,
          "offline", {}, gainState (0.5), "Switching to cold lost retained control edits" },
        { "cold switch without a state", 7, "measured", passResult (72000, false, ids ({ 8 })), ids ({ 7 }), false,
          "offline", {}, {}, "Switching to cold lost retained control edits" },
        { "warm pair", 4, "measured", passResult (72000, true, ids ({ 3 }), true), ids ({ 3 }), false, "compare",
          passResult (72000, true, ids ({ 3 })) },
        { "warm pair recreated", 4, "measured", passResult (72000, true, ids ({ 3 }), true), ids ({ 3 }), false,
          "compare", passResult (72000, true, ids ({ 6 })), {}, "Warm paired passes recreated instances" },
        { "warm pair without restored state", 4, "measured", passResult (72000, true, ids ({ 3 }), false), ids ({ 3 }),
          false, "compare", passResult (72000, true, ids ({ 3 })), {}, "Warm paired pass lost initial-state restoration" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LifecycleFinished finished;
        finished.status = c.status;
        finished.result = c.result;
        finished.step = c.step;
        // The check works on a plain array, so the var is unpacked first.
        finished.previousInstanceIds = lab::jsonArray (c.previous);
        finished.controlsInstanceLeft = c.controlsLeft;
        finished.requestedMode = c.mode;
        finished.onlineResult = c.online;
        int stateReads = 0;
        // The initial state is handed over as a function and not as a value, so the check can
        // leave it unread. The counter below shows that it is read once in step 7 and not at all
        // in the other steps.
        finished.readInitialState = [&] { ++stateReads; return c.initialState; };
        const auto verdict = checkLifecycleRun (finished);
        EXPECT_EQ (verdict.failure, c.failure);
        EXPECT_EQ (stateReads, c.step == 7 ? 1 : 0);
        // The next step and ids are looked at only for passing runs, since a failure ends the
        // sequence.
        if (c.failure.isEmpty())
        {
            EXPECT_EQ (verdict.nextStep, c.step + 1);
            const auto reported = lab::jsonProperty (lab::jsonProperty (c.result, "instance_lifecycle", {}), "instance_ids", {});
            // The verdict hands back the ids this run reported, ready to be the
            // previousInstanceIds of the next run.
            EXPECT_TRUE (verdict.instanceIds == lab::jsonArray (reported));
        }
    }
}

TEST (SmokeLifecycle, theTenthRunCompletesTheSequence)
{
    // Run 9 is a warm run, so it reuses its instance and repeats id 11. The next step then equals
    // lifecycleRunCount, which marks the end. readInitialState stays unset, which works because
    // only step 7 calls it.
    LifecycleFinished finished;
    finished.status = "measured";
    finished.result = passResult (72000, true, ids ({ 11 }));
    finished.step = 9;
    finished.previousInstanceIds = lab::jsonArray (ids ({ 11 }));
    EXPECT_EQ (checkLifecycleRun (finished).nextStep, lifecycleRunCount);
}

//==============================================================================
TEST (SmokeRestart, fourRunsKeepTheEditedStateAndReleaseTheEditor)
{
    // Eight bytes without a terminator. The "state-38" block below has the same length and differs
    // only in its last byte, so comparing sizes alone would miss it.
    const juce::MemoryBlock edited ("state-37", 8);
    struct Case
    {
        const char* name;
        int step;
        juce::String status;
        bool controlsLeft;
        juce::MemoryBlock editedState;
        // No value means that there is no state file, while an empty block means a file without
        // content. The two reach the check as different inputs.
        std::optional<juce::MemoryBlock> saved;
        juce::String failure;
        // Both are 0 after a failure, so no further run is started from such a verdict.
        int nextStep, nextExecution;
    };
    const auto lost = "Repeated run lost edited state or retained an extra editor instance";
    const auto failed = "Repeated run failed after cancellation or device reopening";
    // Step 0 must end as "stopped" and steps 1 to 3 as "measured"; each status is a failure in the
    // other place. The next executions go 2, 1, 2, that is live, offline, live, and then 0 because
    // step 4 is past the last run. In "no edited state" both blocks are empty and therefore equal,
    // yet the run fails: a match counts only when there is state to keep.
    const Case cases[] = {
        { "stopped while loading", 0, "stopped", false, edited, edited, {}, 1, 2 },
        { "first live run", 1, "measured", false, edited, edited, {}, 2, 1 },
        { "offline run", 2, "measured", false, edited, edited, {}, 3, 2 },
        { "last live run", 3, "measured", false, edited, edited, {}, 4, 0 },
        { "first run measured", 0, "measured", false, edited, edited, failed, 0, 0 },
        { "later run stopped", 2, "stopped", false, edited, edited, failed, 0, 0 },
        { "editor instance left", 1, "measured", true, edited, edited, lost, 0, 0 },
        { "no edited state", 1, "measured", false, {}, juce::MemoryBlock(), lost, 0, 0 },
        { "state file missing", 1, "measured", false, edited, std::nullopt, lost, 0, 0 },
        { "other state saved", 1, "measured", false, edited, juce::MemoryBlock ("state-38", 8), lost, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The braces fill the finished run in order: status, step, editor instance left, edited
        // state, saved state.
        const auto verdict = checkRestartRun ({ c.status, c.step, c.controlsLeft, c.editedState, c.saved });
        EXPECT_EQ (verdict.failure, c.failure);
        EXPECT_EQ (verdict.nextStep, c.nextStep);
        EXPECT_EQ (verdict.nextExecutionId, c.nextExecution);
    }
}

TEST (SmokeStartupSession, onlyAnInconclusiveRunWithoutFramesPasses)
{
    // Takes a var and not a number, so the cases can also pass a text or a void value as the frame
    // count.
    const auto withFrames = [] (const juce::var& frames)
    {
        auto* result = new juce::DynamicObject();
        result->setProperty ("frames", frames);
        return juce::var (result);
    };
    const auto failure = juce::String ("A real startup session change did not stop capture");
    // Both conditions are needed: the status must be "inconclusive" and the frame count must be 0.
    // One captured frame is enough to fail, and so is a zero count with another status.
    EXPECT_EQ (startupSessionFailure ("inconclusive", withFrames (0)), "");
    EXPECT_EQ (startupSessionFailure ("inconclusive", withFrames (1)), failure);
    EXPECT_EQ (startupSessionFailure ("stopped", withFrames (0)), failure);
    EXPECT_EQ (startupSessionFailure ("measured", withFrames (0)), failure);
    // A count that is missing, void or the text "0" fails too. Converting these to a number would
    // give 0 and let a result without a real count pass.
    EXPECT_EQ (startupSessionFailure ("inconclusive", juce::var (new juce::DynamicObject())), failure);
    EXPECT_EQ (startupSessionFailure ("inconclusive", withFrames ("0")), failure);
    EXPECT_EQ (startupSessionFailure ("inconclusive", withFrames (juce::var())), failure);
}

//==============================================================================
TEST (SmokeReporting, reportIsOneJsonLineAndOnlyMeasuredExitsWithZero)
{
    auto* report = new juce::DynamicObject();
    report->setProperty ("status", "measured");
    // One third has no finite decimal form, so reading back the same double shows that the line is
    // written with enough digits.
    report->setProperty ("ratio", 1.0 / 3.0);
    // The line break inside the text has to be escaped, otherwise the report would spread over two
    // lines and a reader taking it line by line would get broken JSON.
    report->setProperty ("text", "two\nlines");
    const auto line = reportLine (juce::var (report));
    // Checking the start of the line also fixes the order of the properties, which is the order in
    // which they were set above.
    EXPECT_TRUE (line.startsWith ("{\"status\": \"measured\", \"ratio\": 0.333")) << line;
    EXPECT_FALSE (line.containsChar ('\n'));
    // Parsing the line again checks that the escaping and the digits lose nothing.
    const auto parsed = juce::JSON::parse (line);
    EXPECT_EQ ((double) parsed["ratio"], 1.0 / 3.0);
    EXPECT_EQ (parsed["text"].toString(), "two\nlines");

    // Any status other than the exact text "measured" exits with 1, including an empty one and one
    // that differs only in case.
    for (const auto* status : { "stopped", "inconclusive", "numerical_failure", "invalid_capture", "", "Measured" })
        EXPECT_EQ (reportExitCode (status), 1) << status;
    EXPECT_EQ (reportExitCode ("measured"), 0);
}
} // namespace
