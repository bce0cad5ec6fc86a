#include "smoke/SmokeRunControl.h"

#include "smoke/SelfCheckJoins.h"
#include "ui/MobileLab.h"

#include <stdexcept>

namespace lab::smoke
{
namespace
{
// Run control is not yet part of this program: starting a test from the controls, stopping it
// while it loads and committing the tempo text join here, and the modes that end through a test
// run become built with them. The CTests of those modes wait in tests/smoke/CMakeLists.txt.
constexpr bool runControlJoined = false;

[[noreturn]] void notBuilt (const juce::String& what)
{
    throw std::runtime_error (notBuiltMessage (what).toStdString());
}
} // namespace

bool isBuilt (Mode mode)
{
    switch (mode)
    {
        case Mode::lifecycle:
        case Mode::interruption:
        case Mode::routeChange:
        case Mode::restart:
        case Mode::failure:
        case Mode::variableTempo:
        case Mode::compare:
        case Mode::live:
        case Mode::stopLoading:
        case Mode::plain:
            return runControlJoined;
        // Prepare-saved, live playing and the analysis graphs of a test end through test runs.
        case Mode::prepareSaved:
        case Mode::playPlugin:
        case Mode::analysis:
            return runControlJoined && (mode != Mode::analysis || viewerChecksJoined);
        // The analysis graphs of a saved run need no test run.
        case Mode::analysisSaved:
            return viewerChecksJoined;
        case Mode::layout:
        case Mode::oscillogram:
        case Mode::saved:
        case Mode::analysisAlignment:
            return false;
    }
    return false;
}

void startTestFromControls (MobileLab& screen)
{
    startTestRun (screen, screen.buildRunConfiguration());
}

void startTestRun (MobileLab&, const juce::var&)
{
    // Joined: screen.startTest (configuration, false);
    notBuilt ("test runs");
}

void stopWhileLoading (MobileLab&)
{
    // Joined: screen.requestStop (stoppedWhileLoadingReason, false);
    notBuilt ("stop while loading");
}

void commitTempoText (MobileLab&)
{
    // Joined: screen.tempoTextCommitted();
    notBuilt ("tempo text");
}

void checkPreparedSavedRun (MobileLab& screen, const juce::var& result)
{
    screen.checkPrepareSavedSmoke (result);
}

void checkAnalysisGraphs (MobileLab& screen)
{
    screen.smokeAnalysisGraphs();
}

void checkLivePlayback (MobileLab& screen)
{
    screen.smokeLivePlayback();
}
} // namespace lab::smoke
