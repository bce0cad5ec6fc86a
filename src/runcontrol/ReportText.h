#pragma once

#include <juce_core/juce_core.h>

namespace lab
{
// The evidence text of a test report (mobile-report.json): plain, line-oriented English that
// restates the report's verdict, levels, clicks, null test, comparison metrics, warnings, timing
// and performance, and the limits of the method. Pure functions over the report's JSON; missing
// keys never fail (texts take their fallbacks, numbers read "unavailable", lists read nothing).

// "unavailable" for a null, missing or undefined value; else the value as a double with that many
// decimals. With 0 decimals a whole value prints in full (1234567, not 1.23457e+06) and any
// other value in the stream's default form.
juce::String formatNumber (const juce::var& value, int decimals);

// The elements of an array formatted as above and joined with " / "; empty for a non-array.
juce::String formatNumberList (const juce::var& value, int decimals);

// The timing section of one pass result: its sample timeline, block period and, for a pass
// through the device, the device buffering and latencies. Starts with a line break.
juce::String appendTimingSection (const juce::var& passResult, const juce::String& label);

// The performance section of one pass result: CPU, threads, main-thread stalls, display callbacks
// and trace losses, or "not recorded". Starts with a line break.
juce::String appendPerformanceSection (const juce::var& passResult, const juce::String& label);

// The whole evidence text of a report: a test run ("offline", "live", "compare") or a comparison
// of two saved tests ("compare_runs"). The final sentence has no line break after it.
juce::String reportText (const juce::var& report);
} // namespace lab
