#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>

namespace lab
{
// The documents and texts of run control that depend only on plain values: the device record,
// the instance lifecycle, the capture budget, the progress line, system events, the test report
// with its status and status line, and failure.json.

// device.json: the platform snapshot, "requested_sample_rate" and "requested_block_size" of the
// run manifest (null when absent) and, with a device, its name, rates, buffer and latencies.
juce::var makeDeviceRecord (const juce::var& runManifest, juce::AudioIODevice* device);

// "instance_lifecycle" of a pass: "start_mode", "reused", "instance_ids", "state_restored".
juce::var makeInstanceLifecycle (const juce::String& startMode, bool reused, const juce::Array<juce::var>& instanceIds,
                                 bool replay);

// True when (duration + tail) x rate is a number of at most 32,000,000 frames.
bool captureFitsBudget (double duration, double tail, double sampleRate);

// The progress line while capturing, e.g. "Recording 2.5 / 9.0 s / online pass (44100 Hz / req 48000 Hz)".
juce::String progressText (bool devicePass, juce::int64 framesDone, juce::int64 totalFrames, double sampleRate,
                           bool compareRun, double requestedRate);

// The evidence text while a pass captures, in place of the setup's "Preparing a new test...":
// "Recording a new test..." (device pass) or "Rendering a new test...", in a compare run naming
// the pass ("Recording the online pass of a new test...").
juce::String capturingEvidenceText (bool devicePass, bool compareRun);

// One system event: "observed_at", "message" and, for an audio-configuration change,
// "audio_configuration_changed" and "affects_capture".
juce::var makeSystemEvent (const juce::String& observedAt, const juce::String& message, bool configurationChange,
                           bool configurationDiffers, bool affectsCapture);

// The report's "status", first match wins: "numerical_failure", "inconclusive", "stopped", the
// analysis status (fallback "measured").
juce::String reportStatus (const juce::var& analysis, const juce::var& onlineAnalysis, const juce::var& comparison,
                           bool inconclusive, bool stopped);

// The status line after a completed test.
juce::String completionStatusText (const juce::var& report, bool inconclusive, bool stopped);

// What a test report is made of.
struct TestReportParts
{
    juce::String createdAt, mode, stopReason, fallbackPluginName;
    juce::Array<juce::var> systemEvents;
    juce::var manifest, result, analysis, onlineResult, onlineAnalysis, comparison;
    bool inconclusive = false, stopped = false;
};

// mobile-report.json of a test run.
juce::var makeTestReport (const TestReportParts& parts);

// failure.json: "error", "status" ("inconclusive" or "harness_error") and "system_events".
juce::var makeFailureDocument (const juce::String& message, bool inconclusive, const juce::Array<juce::var>& systemEvents);
} // namespace lab
