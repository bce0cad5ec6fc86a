#pragma once

#include "smoke/SmokeModes.h"

#include <juce_core/juce_core.h>

class MobileLab;

namespace lab::smoke
{
// Where the self-checks meet the machinery they drive: run control (starting a test from the
// controls, stopping it while it loads, committing the tempo text).

// Run control. Message thread.
void startTestFromControls (MobileLab& screen);  // startTestRun with the controls' configuration
// A new run, not a replay. A start that returns without starting (the screen is busy, the app is
// in the background, the source needs a device) throws std::runtime_error with the status line.
void startTestRun (MobileLab& screen, const juce::var& configuration);
void stopWhileLoading (MobileLab& screen);       // stops the run while its instances load
void commitTempoText (MobileLab& screen);        // the tempo editor's text, as when the user commits it
} // namespace lab::smoke
