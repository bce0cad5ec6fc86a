#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lab::smoke
{
// The only ways a self-check ends: one line on standard output (success or a test run's report)
// or one line on standard error (failure), then the program's return value and an asynchronous
// quit. Message thread. Without a running application (tests) nothing quits and the return value
// is only printed.

// The success line on standard output, then quit; the return value stays as it is (0 unless a
// check set it).
void reportSuccess (const juce::String& line);

// The failure message unchanged on standard error, return value 1, then quit.
void reportFailure (const juce::String& message);

// The finished test's report on one line on standard output, return value reportExitCode of its
// status, then quit. Returns that exit code.
int reportTestRun (const juce::var& report);

// The report as one JSON line, numbers with at most 15 decimals.
juce::String reportLine (const juce::var& report);

// 0 when the status is "measured", else 1.
int reportExitCode (const juce::String& status);

// Sets the program's return value (no effect without a running application).
void setReturnValue (int value);

// Saves a snapshot of the component's whole local bounds at scale 1.0 as a PNG, replacing the
// file: the stream (16,384-byte buffer) is rewound and truncated first. Throws std::runtime_error
// with failureMessage when the stream cannot be opened or the PNG cannot be written.
void savePreview (juce::Component& component, const juce::File& file, const juce::String& failureMessage);

// A folder under the storage root for a check's files, created when missing. Throws
// std::runtime_error "Cannot create <path>" when it cannot be created.
juce::File checkFolder (const juce::String& name);
// The same with the check's own failure text.
juce::File checkFolder (const juce::String& name, const juce::String& failureMessage);
} // namespace lab::smoke
