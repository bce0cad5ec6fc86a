#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AnalysisPlots;
class MobileLab;

namespace lab::smoke
{
// Where the analysis-graph self-check meets the checks of the viewers that it builds on: the
// rendered-alignment check of the report, the play-cursor check and the plot probes. Until the
// probes are in the program, they throw std::runtime_error "Self-check not built: plot probes",
// and the analysis modes are not built (tests/smoke/CMakeLists.txt reads this constant too).
inline constexpr bool viewerChecksJoined = false;

// The rendered-alignment check of the shown test's SVG report; throws with its own message.
void checkRenderedAlignment (MobileLab& screen);

// The inline plots take no page drags and keep their zoom buttons usable.
bool plotControlsUsable (AnalysisPlots& plots);
// The overlay's view keeps its zoom buttons usable.
bool plotButtonsUsable (juce::Component& view);

// The inline view's play cursor at a sample draws and clears cleanly; throws failureMessage.
void checkPlotPlayCursor (AnalysisPlots& plots, double sample, const juce::String& failureMessage);

// A check folder under the storage root (created when missing); throws failureMessage when it
// cannot be created.
juce::File checkFolder (const juce::String& name, const juce::String& failureMessage);
} // namespace lab::smoke
