#pragma once

#include <juce_core/juce_core.h>

namespace lab::mobilePlatform
{
// The platform snapshot a pass records in device.json and takes again when capture starts, and
// the comparison that tells whether the audio session changed between two snapshots. Pure
// functions, callable from any thread.

// {"platform": "desktop_preview", "on_device": false, "os_version": <OS name>,
//  "device_model": "Desktop preview"} as a new object.
juce::var platformInfo();

// True when a[key] and b[key] are both finite JSON numbers at most tolerance apart.
bool numbersMatch (const juce::var& a, const juce::var& b, const juce::String& key, double tolerance);

// False when the "platform" values differ; true for two "desktop_preview" snapshots; otherwise
// the audio-session values must agree (rate, buffer duration, channel counts, category, mode
// and every input and output route entry).
bool sameAudioConfiguration (const juce::var& a, const juce::var& b);
} // namespace lab::mobilePlatform
