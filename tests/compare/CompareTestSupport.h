// Saved-test fixtures for the comparison, saved-setup and Prepare tests: run folders under the
// test's storage root with a report and recordings written by the project's own WAV writer.
#pragma once

#include "analysis/FloatWav.h"
#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace lab::test
{
// A JSON object from (key, value) pairs in order.
inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::var result (new juce::DynamicObject());
    for (const auto& [key, value] : properties)
        setJsonProperty (result, key, value);
    return result;
}

inline juce::var array (std::initializer_list<juce::var> items)
{
    return juce::var (juce::Array<juce::var> (items));
}

// <storage root>/runs
inline juce::File runsFolder()
{
    return testStorageFolder().getChildFile ("runs");
}

// A run folder in <storage root>/runs with its mobile-report.json.
inline juce::File makeSavedTest (const juce::String& name, const juce::var& report)
{
    auto folder = runsFolder().getChildFile (name);
    folder.createDirectory();
    writeJsonFileAtomically (folder.getChildFile (lab::runFiles::mobileReport), report);
    return folder;
}

// A recording of the given shape: a ramp per channel, scaled by `scale`.
inline juce::File writeRecording (const juce::File& file, int channels, int frames, double rate, float scale = 1.0f)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, scale * (float) ((i % 100) - 50) / 100.0f * (float) (c + 1));
    file.getParentDirectory().createDirectory();
    writeFloatWav (file, audio, frames, rate);
    return file;
}

inline juce::StringArray keysOf (const juce::var& value)
{
    juce::StringArray keys;
    if (auto* o = value.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}
} // namespace lab::test
