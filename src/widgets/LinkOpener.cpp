/*
 * An empty std::function tests false, so a default-constructed opener selects the platform call.
 */
#include "widgets/LinkOpener.h"

#include "platform/MobilePlatform.h"

namespace lab::ui
{
void openLinkTarget (const LinkOpener& opener, const juce::String& target)
{
    if (opener)
        opener (target);
    else
        lab::mobilePlatform::openLink (target);
}
} // namespace lab::ui
