#pragma once

// Saved tests written straight into the test storage root, for screens that list them: a report
// of an offline pass and a placeholder recording.
#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "support/TestSupport.h"

namespace lab::test
{
inline juce::File makeSavedTest (const juce::String& name, const juce::String& pluginName)
{
    const auto folder = testStorageFolder().getChildFile ("runs").getChildFile (name);
    folder.createDirectory();
    juce::var report (new juce::DynamicObject());
    lab::setJsonProperty (report, "mode", "offline");
    lab::setJsonProperty (report, "status", "measured");
    lab::setJsonProperty (report, "plugin_name", pluginName);
    lab::writeJsonFileAtomically (folder.getChildFile (lab::runFiles::mobileReport), report);
    folder.getChildFile (lab::runFiles::output).replaceWithText ("recording");
    return folder;
}
} // namespace lab::test
