#include "smoke/SmokeRunControl.h"

#include "ui/MobileLab.h"

#include <stdexcept>

namespace lab::smoke
{
namespace
{
// Run control joins the self-checks here: starting a test from the controls, stopping it while it
// loads and committing the tempo text. The CTests of the modes that end through a test run follow
// this constant in tests/smoke/CMakeLists.txt.
constexpr bool runControlJoined = true;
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
            return runControlJoined;
        // The analysis graphs of a saved run need no test run.
        case Mode::analysisSaved:
        case Mode::oscillogram:
        case Mode::saved:
        case Mode::analysisAlignment:
        case Mode::layout:
            return true;
    }
    return false;
}

void startTestFromControls (MobileLab& screen)
{
    startTestRun (screen, screen.buildRunConfiguration());
}

void startTestRun (MobileLab& screen, const juce::var& configuration)
{
    screen.startTest (configuration, false);
}

void stopWhileLoading (MobileLab& screen)
{
    screen.requestStop (stoppedWhileLoadingReason, false);
}

void commitTempoText (MobileLab& screen)
{
    screen.tempoTextCommitted();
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
