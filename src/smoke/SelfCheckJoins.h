#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AnalysisPlots;
class MobileLab;

namespace lab::smoke
{
// Where the live-playback, prepare-saved and analysis-graph self-checks meet the parts of the
// program they hand over to: starting a test from the controls, the rendered-alignment check of
// the report, the plot probes and the play-cursor check of the viewers, and the ways every
// self-check ends. A hand-over whose other side is not in this build throws std::runtime_error
// with notJoinedMessage, so a check that reaches it fails with a plain line.
juce::String notJoinedMessage (const juce::String& what);

// A new test (not a replay) with a configuration, or with the run configuration of the controls.
void startTestRun (MobileLab& screen, const juce::var& configuration);
void startTestFromControls (MobileLab& screen);

// The rendered-alignment check of the shown test's SVG report; throws with its own message.
void checkRenderedAlignment (MobileLab& screen);

// The inline plots take no page drags and keep their zoom buttons usable.
bool plotControlsUsable (AnalysisPlots& plots);
// The overlay's view keeps its zoom buttons usable.
bool plotButtonsUsable (juce::Component& view);

// The inline view's play cursor at a sample draws and clears cleanly; throws failureMessage.
void checkPlotPlayCursor (AnalysisPlots& plots, double sample, const juce::String& failureMessage);

// The check passed: the line on standard output, then quit (the return value stays).
void finishWithSuccess (const juce::String& line);
// The check failed: the message on standard error, return value 1, then quit.
void finishWithFailure (const juce::String& message);

// A snapshot of the component's whole local bounds at scale 1.0 saved as a PNG that replaces the
// file; throws failureMessage when the file cannot be written.
void savePreviewImage (juce::Component& component, const juce::File& file, const juce::String& failureMessage);

// A folder under the storage root, created when missing; throws failureMessage when it cannot be.
juce::File checkFolder (const juce::String& name, const juce::String& failureMessage);
} // namespace lab::smoke
