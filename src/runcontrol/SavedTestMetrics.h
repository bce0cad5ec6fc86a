#pragma once

#include <juce_core/juce_core.h>

namespace lab
{
// The headline metrics of a saved test, read from its report (mobile-report.json) alone, and the
// table that sets two saved tests side by side. Pure functions over JSON values; none fails.

// A finite JSON number (int, int64 or double; never a boolean), its absolute value when asked;
// for an array, the largest element that is such a number. Null (void) when nothing qualifies.
juce::var maxNumber (const juce::var& value, bool absolute);

// The metrics object of one report: "plugin_name", "mode", then the fifteen numeric metrics in
// the order of the comparison table, each null when the report does not hold a usable number.
juce::var savedTestMetrics (const juce::var& report);

// {"reference": metrics of A, "candidate": metrics of B, "metrics_delta": fifteen rows of "key",
// "label", "unit", "reference", "candidate" and "delta" (B - A, null when either side is null or the
// difference overflows)}.
juce::var metricsDelta (const juce::var& referenceReport, const juce::var& candidateReport);
} // namespace lab
