// A standard MIDI file as a tempo import, then scheduled by beat on the imported tempo map as a
// MIDI-file source. An import the reader accepts is written as editor text that parses back to
// the same points.
#include "FuzzSupport.h"

#include "engine/Engine.h"
#include "model/Json.h"
#include "model/RunConfiguration.h"
#include "model/TempoText.h"
#include "model/Timeline.h"

#include <cmath>
#include <cstdlib>

// The same bytes are read twice, each time through a fresh stream: first for tempo points, then
// for the events an engine schedules. Accepted points must survive the trip through editor text
// unchanged, and two or more of them shape the timeline on which the events are placed.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lab::fuzz::initialiseMessageThread();

    juce::MemoryInputStream tempoStream (data, size, false);
    const auto import = lab::readMidiTempoMap (tempoStream);
    if (import.ok)
    {
        const auto parsed = lab::parseTempoText (lab::tempoPointsText (import.points));
        if (! parsed.ok || parsed.points.size() != import.points.size())
            std::abort();
        // Compared without a tolerance, so text that rounds a beat or a BPM aborts the run.
        for (size_t i = 0; i < parsed.points.size(); ++i)
            if (parsed.points[i].beat != import.points[i].beat || parsed.points[i].bpm != import.points[i].bpm
                || parsed.points[i].ramp != import.points[i].ramp)
                std::abort();
    }

    juce::var tempo = lab::makeSteadyTempo (120.0);
    // A single point leaves the steady 120 BPM in place, whatever its own BPM.
    if (import.ok && import.points.size() > 1)
    {
        juce::Array<juce::var> points;
        for (const auto& p : import.points)
            points.add (lab::makeTempoPoint (p.beat, p.bpm, p.ramp));
        tempo = lab::makeVariableTempo (import.points.front().bpm, points);
    }

    lab::RunConfigurationFields fields;
    fields.telemetryEnabled = false;
    fields.tempo = tempo;
    fields.source = lab::makeFileSource ("midi_file", "/nonexistent.mid");
    const auto config = lab::makeRunConfiguration (fields);

    try
    {
        lab::Engine engine (config, juce::File(), nullptr);
        // These fields are set by hand, as configure is not called here. The rate comes before the
        // timeline, which is built from it; 48000 * 8 frames are eight seconds.
        engine.sampleRate = 48000.0;
        engine.sourceFrames = 48000 * 8;
        engine.sourceKind = "midi_file";
        engine.timeline = std::make_unique<lab::Timeline> (config, engine.sampleRate);
        juce::MemoryInputStream midiStream (data, size, false);
        engine.scheduleMidiFile (midiStream);
    }
    catch (const std::exception&)
    {
    }
    return 0;
}
