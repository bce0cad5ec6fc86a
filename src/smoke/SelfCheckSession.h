#pragma once

// What a running self-check keeps on the main screen, reached through its one opaque member.
#include "ui/MobileLab.h"

#include <memory>

namespace lab::smoke
{
class SavedSmokeRunner;
}

// Created with these initial values when a self-check first needs it (lab::smoke::sessionOf) and
// held only by the screen, which releases it in its destructor before it stops its own timer:
// the deadline and the saved-tests runner inside never outlive the screen. A screen without a
// session, or with one whose fields still have their initial values, runs no self-check, and the
// hooks do nothing. Message thread only.
struct MobileLab::SelfCheckSession
{
    bool smokeQuitAfterRun = false, smokeAnalysisChecks = false, smokeLiveChecks = false;
    int smokeSignalIndex = 0;
    int smokeRestartStep = -1, smokeLifecycleStep = -1;
    bool smokePrepareSavedActive = false;
    std::shared_ptr<lab::smoke::SavedSmokeRunner> savedSmokeRunner;
    juce::File smokePreparedRunFolder;
    bool smokeStartupSession = false, smokeRouteChange = false;
    juce::Array<juce::var> smokeLifecycleInstanceIds;
    float smokeLiveReportedEdit = 0.0f;  // the live check's edited parameter, read back right after the edit
    // Every self-check fails when it has not ended this long (run clock) after it started.
    double smokeDeadlineMs = 10.0 * 60.0 * 1000.0;
    std::unique_ptr<juce::Timer> smokeDeadline;
};

namespace lab::smoke
{
// The screen's self-check session, created first when the screen has none.
MobileLab::SelfCheckSession& sessionOf (MobileLab& screen);
} // namespace lab::smoke
