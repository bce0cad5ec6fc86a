#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace lab::mobilePlatform
{
// A platform notification: background, audio route changes, interruptions.
struct Event
{
    juce::String message;
    bool audioConfigurationChanged = false;
};

// Desktop platform: no safe-area insets are ever reported, so the layer keeps nothing,
// returns an empty token and never calls the handler.
std::shared_ptr<void> subscribeSafeArea (std::function<void()> relayout);

// Desktop platform: no notifications arrive from the platform.
std::shared_ptr<void> subscribeNotifications (std::function<void (const Event&)> handler);
} // namespace lab::mobilePlatform
