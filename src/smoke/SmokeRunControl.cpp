/*
 * Drives the main screen's own run functions on behalf of the self-checks. Starting from the
 * controls builds a configuration and passes it to startTestRun, which turns a refused start into
 * an exception.
 */
#include "smoke/SmokeRunControl.h"

#include "ui/MobileLab.h"

#include <stdexcept>

namespace lab::smoke
{
void startTestFromControls (MobileLab& screen)
{
    startTestRun (screen, screen.buildRunConfiguration());
}

void startTestRun (MobileLab& screen, const juce::var& configuration)
{
    // Every start of a run moves the generation on; a start that returned early did not.
    const auto generation = screen.run.runGeneration;
    screen.startTest (configuration, false);
    // The status line is read after the attempt, so it can carry the reason startTest left there;
    // a blank one is replaced by a generic text.
    if (screen.run.runGeneration == generation)
        throw std::runtime_error (screen.controls.statusLabel.getText().isNotEmpty()
                                  ? screen.controls.statusLabel.getText().toStdString()
                                                                             : std::string ("The test did not start"));
}

void stopWhileLoading (MobileLab& screen)
{
    screen.requestStop (stoppedWhileLoadingReason, false);
}

void commitTempoText (MobileLab& screen)
{
    screen.tempoTextCommitted();
}
} // namespace lab::smoke
