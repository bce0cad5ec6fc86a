#pragma once

#include "ui/MobilePlatform.h"
#include "ui/PaintedPanel.h"

#include "telemetry/TestTrace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The one main screen of the program and the controller of the lab. Its members and operations
// are spread over the folders of the subsystems that own them.
class MobileLab : public PaintedPanel, private juce::Timer
{
public:
    static constexpr int defaultWidth = 440;
    static constexpr int defaultHeight = 860;

    MobileLab();
    ~MobileLab() override;

    void resized() override;

    // Application lifecycle.
    void appMovedToBackground();
    void appReturnedToForeground();
    bool isAppActive() const noexcept { return appActive; }

    // Platform notifications (background, audio route changes, interruptions).
    void handleSystemNotification (const lab::mobilePlatform::Event& event);

    // Self-checks started from the command line.
    void runSmokeMode (const juce::String& mode);

    std::shared_ptr<void> safeAreaSubscription;

    // Trace of the pass being run (empty between tests).
    std::shared_ptr<lab::telemetry::TestTrace> trace;

private:
    void timerCallback() override;

    // Once per display refresh: display-interval telemetry while a test runs.
    void displayCallback();
    bool isIdle() const noexcept { return true; }

    std::unique_ptr<juce::VBlankAttachment> displayAttachment;

    bool appActive = true;
    juce::Rectangle<int> lastLayoutBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MobileLab)
};
