#pragma once

// The overall deadline of a running self-check: once the screen's run clock passes it, the check
// fails with "Self-check timed out: <mode>" (standard error, exit code 1).
#include <juce_events/juce_events.h>

class MobileLab;

namespace lab::smoke
{
class SelfCheckDeadline : public juce::Timer
{
public:
    // Due the session's smokeDeadlineMs after now on the screen's run clock. The screen's
    // self-check session owns the deadline.
    SelfCheckDeadline (MobileLab& screen, const juce::String& modeText);

    // Fails the check once the run clock has reached the deadline (the timer calls this; after
    // the failure, or once the program was asked to quit, it does nothing more).
    void check();

    // The failure text of a check that ran out of time.
    static juce::String timedOutMessage (const juce::String& modeText);

    // How often the clock is read, in milliseconds.
    static constexpr int checkIntervalMs = 250;

private:
    void timerCallback() override;

    MobileLab& screen;
    juce::String mode;
    double dueMs = 0.0;
    bool expired = false;
};
} // namespace lab::smoke
