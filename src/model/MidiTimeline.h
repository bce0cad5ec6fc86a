#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace lab
{
// True when the var holds an int, int64 or double that is finite, whole and within [low, high].
bool isJsonIntegerInRange (const juce::var& value, double low, double high);

namespace midi
{
// One delivered MIDI event as read back from midi-timeline.json.
struct TimelineEvent
{
    juce::int64 sample = 0;
    juce::String type;
    int channel = 0;
    int note = -1;            // note_on, note_off, poly_pressure; else -1
    float velocity = 0.0f;    // note events; else 0
    double value = 0.0;       // pitch_bend, pressure, poly_pressure, slide; else 0
    juce::String zone;        // mpe_zone: "lower" or "upper"
    int memberChannels = 0;   // mpe_zone
    int rawValue = 0;         // pitch_bend: the 14-bit wheel value
};

// The delivered MIDI of one pass. Invalid (rate 0, no frames, no events) when the file broke any
// rule of the format.
struct Timeline
{
    double sampleRate = 0.0;
    juce::int64 frames = 0;
    bool valid = false;
    std::vector<TimelineEvent> events;
};

// Largest midi-timeline.json the reader accepts.
constexpr juce::int64 maxTimelineFileBytes = 64 * 1024 * 1024;
// Most events a timeline may list: 100000 source events plus 32 end-of-take events.
constexpr int maxTimelineEvents = 100032;

// One MIDI event as the host delivered it: the capture frame and the message.
struct DeliveredMidi
{
    juce::int64 sample = 0;
    const juce::MidiMessage* message = nullptr;
};

// The midi-timeline.json document: the delivered events (in delivery order) that lie inside the
// capture, carry a channel, reach at least one instance (by its MIDI channel filter, 0 = any) and
// are of a recorded type.
juce::var makeTimelineDocument (double sampleRate, juce::int64 frames, juce::int64 scheduledEventCount,
                                const std::vector<DeliveredMidi>& delivered,
                                const std::vector<int>& instanceChannelFilters);

// Reads midi-timeline.json strictly; never throws.
Timeline readTimeline (const juce::File& file);

// Reads the timeline that belongs to a recording: only a regular file inside the recording's
// folder (a timeline linked out of it reads as none, an invalid timeline); never throws.
Timeline readRecordingTimeline (const juce::File& file, const juce::File& recording);

// Short marker text of an event, e.g. "ON C4 (60) / ch 1".
juce::String describeEvent (const TimelineEvent& event);

// True for the value-carrying types: pitch_bend, pressure, poly_pressure and slide.
bool isContinuousEvent (const juce::String& type);
} // namespace midi
} // namespace lab
