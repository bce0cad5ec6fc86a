#include "smoke/SmokeRunControl.h"

#include "ui/MobileLab.h"

#include <stdexcept>

namespace lab::smoke
{
namespace
{
// Run control is not yet part of this program: starting a test from the controls, stopping it
// while it loads and committing the tempo text join here, and the modes that end through a test
// run become built with them. The CTests of those modes wait in tests/smoke/CMakeLists.txt.
constexpr bool runControlJoined = true;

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
        case Mode::oscillogram:
        case Mode::saved:
        case Mode::analysisAlignment:
        case Mode::layout:
            return true;
        case Mode::prepareSaved:
        case Mode::playPlugin:
        case Mode::analysisSaved:
        case Mode::analysis:
            return false;
    }
    return false;
}

void startTestFromControls (MobileLab& screen)
{
    screen.startTest (screen.buildRunConfiguration(), false);
}

void stopWhileLoading (MobileLab& screen)
{
    screen.requestStop (stoppedWhileLoadingReason, false);
}

void commitTempoText (MobileLab& screen)
{
    screen.tempoTextCommitted();
}

void checkPreparedSavedRun (MobileLab&, const juce::var&)
{
    notBuilt (modeText (Mode::prepareSaved));
}

void checkAnalysisGraphs (MobileLab&)
{
    notBuilt (modeText (Mode::analysis));
}

void checkLivePlayback (MobileLab&)
{
    notBuilt (modeText (Mode::playPlugin));
}
} // namespace lab::smoke
