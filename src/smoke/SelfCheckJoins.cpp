/*
 * Thin adapters through which the analysis-graph self-check reaches the alignment, play-cursor and
 * folder checks. They add the screen or view that is needed and pass the caller's failure text
 * along; failures travel as exceptions.
 */
#include "smoke/SelfCheckJoins.h"

#include "smoke/PlayCursorCheck.h"
#include "smoke/SmokeModes.h"
#include "smoke/SmokeReporting.h"
#include "ui/MobileLab.h"

#include <stdexcept>

namespace lab::smoke
{
namespace
{
// Being [[noreturn]], it lets a bool function end with this call and no return statement.
[[noreturn]] void notJoined (const juce::String& what)
{
    throw std::runtime_error (notBuiltMessage (what).toStdString());
}
} // namespace

void checkRenderedAlignment (MobileLab& screen)
{
    screen.smokeAnalysisAlignment();
}

bool plotControlsUsable (AnalysisPlots&)
{
    // Joined: hasPlotGestureProtection (plots) && checkAnalysisButtonsLayout (plots.view);
    notJoined ("plot probes");
}

bool plotButtonsUsable (juce::Component&)
{
    // Joined: checkAnalysisButtonsLayout (view);
    notJoined ("plot probes");
}

void checkPlotPlayCursor (AnalysisPlots& plots, double sample, const juce::String& failureMessage)
{
    // The cursor check receives a setter for the inline view, so it can move the cursor without
    // knowing which view holds it.
    checkPlayCursorRendering (plots, [&plots] (double position) { plots.view.setPlayCursor (position); }, sample,
                              failureMessage);
}

juce::File checkFolder (const juce::String& name, const juce::String& failureMessage)
{
    try
    {
        return checkFolder (name);
    }
    catch (const std::exception&)
    {
        throw std::runtime_error (failureMessage.toStdString());
    }
}
} // namespace lab::smoke
