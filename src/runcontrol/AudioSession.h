#pragma once

#include "platform/MobilePlatform.h"

#include <juce_core/juce_core.h>

namespace lab::mobilePlatform
{
// The comparison that tells whether the audio session changed between two platform snapshots
// (lab::mobilePlatform::platformInfo). Pure functions, callable from any thread.

// True when a[key] and b[key] are both finite JSON numbers at most tolerance apart.
bool numbersMatch (const juce::var& a, const juce::var& b, const juce::String& key, double tolerance);

// False when the "platform" values differ; true for two "desktop_preview" snapshots; otherwise
// the audio-session values must agree (rate, buffer duration, channel counts, category, mode
// and every input and output route entry).
bool sameAudioConfiguration (const juce::var& a, const juce::var& b);
} // namespace lab::mobilePlatform
