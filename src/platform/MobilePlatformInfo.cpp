/*
 * Builds a new four-property object describing the desktop platform; the var holds a reference to
 * it while the raw pointer fills it.
 */
#include "platform/MobilePlatform.h"

namespace lab::mobilePlatform
{
juce::var platformInfo()
{
    auto* object = new juce::DynamicObject();
    juce::var info (object);
    object->setProperty ("platform", "desktop_preview");
    object->setProperty ("on_device", false);
    object->setProperty ("os_version", juce::SystemStats::getOperatingSystemName());
    object->setProperty ("device_model", "Desktop preview");
    return info;
}
} // namespace lab::mobilePlatform
