#pragma once

// The self-checks of the main screen, started from the command line, and the self-check hooks
// that run control, live playing and the loading of a slot's controls call through the screen's
// hook table. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

class MobileLab;

namespace lab::smoke
{
// Self-checks started from the command line.
void runSmokeMode (MobileLab& screen, const juce::String& mode);
// The checks of live playing, of a prepared saved test and of the analysis graphs; the steps
// that may fail throw std::runtime_error with the check's message.
void smokeLivePlayback (MobileLab& screen);
void smokeLiveRoute (MobileLab& screen);
void smokePrepareSaved (MobileLab& screen);
void checkPrepareSavedSmoke (MobileLab& screen, const juce::var& result);
void smokeAnalysisGraphs (MobileLab& screen);

// The self-checks that need no test run: the oscillogram and the saved tests report and quit
// by themselves; the rendered alignment of the report throws its failure to the caller.
void smokeOscillogram (MobileLab& screen);
void smokeSaved (MobileLab& screen);
void smokeAnalysisAlignment();
// The "layout" self-check on this screen: prints its success line or its first failure, sets
// the return value and quits the application.
void smokeLayout (MobileLab& screen);
// Touch-safe widgets in a drag-scrolled viewport scroll on a drag and act only on a tap;
// throws std::runtime_error with the first failed expectation.
void smokeScrollControls();
// Throws std::runtime_error with the layout name followed by the first layout safety rule
// that the laid-out screen breaks; reads the screen only.
void checkLayoutSafety (const MobileLab& screen, juce::Rectangle<int> safe, const juce::String& layoutName);

// The hooks; each does nothing while the screen has no self-check session or its session has
// its initial values.
// End of a completed run (status and pass result); a failed check throws std::runtime_error.
void smokeRunCompleted (MobileLab& screen, const juce::String& status, const juce::var& result);
// A run failure with no trace export started, the end of that export, or a failed controls load.
void smokeRunFailed (MobileLab& screen, const juce::String& message);
// Just before capture starts (run state capturing); a failed check throws std::runtime_error.
void smokeBeforeCapture (MobileLab& screen);
// End of starting live playing; a failed check throws std::runtime_error.
void smokeLivePlayingStarted (MobileLab& screen);
} // namespace lab::smoke
