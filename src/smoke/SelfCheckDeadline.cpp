/*
 * Polls the screen's run clock from a repeating timer and ends a self-check that overruns. A timer
 * tick runs check(), which waits, stands down because a quit was already requested, or reports the
 * failure; the last two outcomes are final.
 */
#include "smoke/SelfCheckDeadline.h"

#include "smoke/SelfCheckSession.h"
#include "smoke/SmokeReporting.h"
#include "ui/MobileLab.h"

namespace lab::smoke
{
SelfCheckDeadline::SelfCheckDeadline (MobileLab& owner, const juce::String& modeText)
    : screen (owner), mode (modeText), dueMs (owner.run.runClock() + sessionOf (owner).smokeDeadlineMs)
{
    startTimer (checkIntervalMs);
}

juce::String SelfCheckDeadline::timedOutMessage (const juce::String& modeText)
{
    return "Self-check timed out: " + modeText;
}

void SelfCheckDeadline::check()
{
    if (expired)
        return;
    // A check that has ended already asked the program to quit.
    if (auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        messages != nullptr && messages->hasStopMessageBeenSent())
    {
        expired = true;
        stopTimer();
        return;
    }
    if (screen.run.runClock() < dueMs)
        return;
    // Set before the report, so a further call to check() returns at once and the failure is
    // printed a single time.
    expired = true;
    stopTimer();
    reportFailure (timedOutMessage (mode));
}

void SelfCheckDeadline::timerCallback()
{
    check();
}
} // namespace lab::smoke
