#pragma once

#include "engine/Engine.h"
#include "model/Timeline.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace lab::test
{
// An engine placed as configure() leaves it before scheduling: tempo map, rate, source length and
// source kind set, nothing scheduled, no instances.
inline std::unique_ptr<Engine> schedulingEngine (const juce::String& sourceJson, double durationSeconds,
                                                 const char* tempoJson = R"({"mode": "steady", "bpm": 120})",
                                                 double rate = 48000.0)
{
    auto config = juce::JSON::parse (R"({"telemetry": {"enabled": false}})");
    config.getDynamicObject()->setProperty ("tempo", juce::JSON::parse (tempoJson));
    config.getDynamicObject()->setProperty ("source", juce::JSON::parse (sourceJson));
    auto engine = std::make_unique<Engine> (config, juce::File(), nullptr);
    engine->sampleRate = rate;
    engine->sourceFrames = std::llround (durationSeconds * rate);
    engine->sourceKind = config["source"]["kind"].toString();
    engine->timeline = std::make_unique<Timeline> (config, rate);
    return engine;
}

// The message of the exception the call throws, or "" when it throws none.
template <typename Call>
std::string thrownMessage (Call&& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return {};
}

// A standard MIDI file's bytes: one track per sequence, timestamps in ticks.
inline juce::MemoryBlock midiFileBytes (const std::vector<juce::MidiMessageSequence>& tracks, int ticksPerQuarter)
{
    juce::MidiFile file;
    if (ticksPerQuarter > 0)
        file.setTicksPerQuarterNote (ticksPerQuarter);
    else
        file.setSmpteTimeFormat (25, 40);
    for (const auto& track : tracks)
        file.addTrack (track);
    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    return out.getMemoryBlock();
}

inline juce::MidiMessage at (juce::MidiMessage message, double tick)
{
    message.setTimeStamp (tick);
    return message;
}
} // namespace lab::test
