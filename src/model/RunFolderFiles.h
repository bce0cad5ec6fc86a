#pragma once

namespace lab::runFiles
{
// The names of the files a test run leaves in its run folder, in each pass folder and in a saved
// test or comparison folder: every writer and every reader takes the name from here, so that the
// two never drift apart. Saved tests on disk rely on these exact names; they never change.

// What a pass leaves.
inline constexpr const char* output = "output.wav";             // the recorded output
inline constexpr const char* dry = "dry.wav";                   // the input the plug-ins were fed
inline constexpr const char* midiTimeline = "midi-timeline.json";
inline constexpr const char* events = "events.json";
inline constexpr const char* timing = "timing.json";
inline constexpr const char* replay = "replay.json";            // the configuration the engine ran
inline constexpr const char* manifest = "manifest.json";        // the frozen run configuration
inline constexpr const char* device = "device.json";            // the audio device record
inline constexpr const char* result = "result.json";
inline constexpr const char* analysis = "analysis.json";
inline constexpr const char* analysisSvg = "analysis.svg";      // the analysis report of output.wav
inline constexpr const char* testTrace = "test-trace.json";
inline constexpr const char* performance = "performance.json";

// What a run or a comparison of two recordings leaves.
inline constexpr const char* mobileReport = "mobile-report.json";
inline constexpr const char* failure = "failure.json";
inline constexpr const char* comparison = "comparison.json";
inline constexpr const char* nullResidual = "null.wav";         // the difference of the two recordings
inline constexpr const char* nullAnalysisSvg = "null-analysis.svg";
} // namespace lab::runFiles
