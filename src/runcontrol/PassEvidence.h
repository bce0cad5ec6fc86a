#pragma once

#include "engine/Engine.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace lab
{
// The evidence files of a finished pass and its result object (result.json). Run on the
// save-and-analysis worker, or the stopped-pass worker, after capture ended: nothing else uses
// the engine meanwhile.

// The element at floor ((n - 1) x q) of an ascending list; 0 for an empty list.
double percentileOfSorted (const std::vector<double>& sorted, double q);

// The result of a pass that captured nothing: "schema_version" 1, "mode", "sample_rate",
// "block_size", "frames" 0, "stopped" true.
juce::var stubPassResult (bool live, double sampleRate, int blockSize);

// The timing summary ("timing") and the timing.json records of the engine's callback timings.
juce::var timingSummary (const Engine& engine, juce::var& records);

// The configuration that replays the pass: a deep copy of the engine's configuration with the
// actual rate and block size, one "instance_settings" entry per hosted instance naming its
// target and, when the engine saved one, its initial state file, and for live input the dry
// recording as an audio-file source with "input_channels" [0, 1].
juce::var makeReplayDocument (const Engine& engine);

// Writes output.wav, dry.wav, the final states, timing.json, events.json, midi-timeline.json
// and replay.json into the engine's pass folder and returns the pass result. Instances are
// released unless kept for a warm start. Throws "No audio captured" without frames, and the
// first write failure.
juce::var saveAudioAndState (Engine& engine, bool keepInstances);

// The last write of a pass's result: with a trace, exports test-trace.json and performance.json
// into the pass folder and adds "performance" and the two artifact paths; then writes
// result.json (a result that is no object becomes one). A failure becomes the error text when
// that is still empty.
void writePassResult (Engine& engine, juce::var& result, juce::String& error);
} // namespace lab
