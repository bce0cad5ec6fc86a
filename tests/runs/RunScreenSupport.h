// A main screen that runs tests from configuration documents built by hand.
#pragma once

#include "model/Json.h"
#include "model/RunConfiguration.h"
#include "support/TestSupport.h"
#include "ui/MobileLab.h"

#include <gtest/gtest.h>

namespace lab::test
{
// A short configuration: the target, the mode, duration and tail in seconds, telemetry on or off.
inline juce::var runDocument (const juce::String& target, const juce::String& mode = "offline",
                              double duration = 0.5, double tail = 0.0, bool telemetry = false)
{
    RunConfigurationFields fields;
    fields.target = target;
    fields.mode = mode;
    fields.duration = duration;
    fields.tail = tail;
    fields.telemetryEnabled = telemetry;
    fields.instanceSettings = juce::Array<juce::var> { makeInstanceSettings (target, 1.0, 0) };
    return makeRunConfiguration (fields);
}

inline bool waitUntilIdle (MobileLab& screen, int timeoutMs = 60000)
{
    return pumpMessagesUntil ([&] { return screen.run.runState == MobileLab::RunState::idle; }, timeoutMs);
}

inline juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}


inline juce::File onlyRunFolder()
{
    const auto runs = testStorageFolder().getChildFile ("runs").findChildFiles (juce::File::findDirectories, false);
    return runs.size() == 1 ? runs[0] : juce::File();
}
} // namespace lab::test
