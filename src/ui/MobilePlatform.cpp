/*
 * Hands back empty tokens and drops the handlers, so callers can subscribe without checking the
 * platform.
 */
#include "ui/MobilePlatform.h"

namespace lab::mobilePlatform
{
std::shared_ptr<void> subscribeSafeArea (std::function<void()>)
{
    return {};
}

std::shared_ptr<void> subscribeNotifications (std::function<void (const Event&)>)
{
    return {};
}
} // namespace lab::mobilePlatform
