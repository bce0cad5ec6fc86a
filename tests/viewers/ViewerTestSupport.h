#pragma once

#include "analysis/FloatWav.h"
#include "model/Json.h"
#include "model/MidiTimeline.h"
#include "support/TestSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

namespace lab::test::viewers
{
// A recording of `frames` frames whose samples are f (channel, frame), written with the project's
// float WAV writer into the test's storage folder.
inline juce::File writeRecording (const juce::String& name, int channels, int frames,
                                  const std::function<float (int, int)>& f, double rate = 48000.0)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, f (c, i));
    const auto file = testStorageFolder().getChildFile (name);
    file.getParentDirectory().createDirectory();
    lab::writeFloatWav (file, buffer, frames, rate);
    return file;
}

inline float ramp (int channel, int frame)
{
    return (channel == 0 ? 1.0f : -1.0f) * (float) (frame % 100) / 100.0f;
}

// midi-timeline.json with one note-on per given sample (channel 1, note 60) at the given rate.
inline void writeTimeline (const juce::File& file, double rate, juce::int64 frames, const std::vector<juce::int64>& samples)
{
    const auto on = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    std::vector<lab::midi::DeliveredMidi> delivered;
    for (const auto s : samples)
        delivered.push_back ({ s, &on });
    lab::writeJsonFileAtomically (file, lab::midi::makeTimelineDocument (rate, frames, (juce::int64) samples.size(),
                                                                        delivered, { 0 }));
}
} // namespace lab::test::viewers
