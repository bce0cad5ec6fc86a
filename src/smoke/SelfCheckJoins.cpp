#include "smoke/SelfCheckJoins.h"

#include "smoke/SmokeModes.h"
#include "smoke/SmokeReporting.h"
#include "ui/MobileLab.h"

#include <stdexcept>

namespace lab::smoke
{
namespace
{
[[noreturn]] void notJoined (const juce::String& what)
{
    throw std::runtime_error (notBuiltMessage (what).toStdString());
}
} // namespace

void checkRenderedAlignment (MobileLab&)
{
    // Joined: screen.smokeAnalysisAlignment();
    notJoined ("rendered alignment");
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

void checkPlotPlayCursor (AnalysisPlots&, double, const juce::String&)
{
    // Joined: checkPlayCursorRendering (plots, sample, failureMessage) in its plot form.
    notJoined ("plot play cursor");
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
