#pragma once

#include "runcontrol/DeviceContext.h"

#include <juce_core/juce_core.h>

namespace lab
{
// Questions many places ask of a test report (mobile-report.json). Neither reader fails: a
// missing key, a value of the wrong type or a report that is not an object only moves the
// reader on to its next source or to its empty answer.

// The plug-in name of a report: its trimmed "plugin_name"; else the distinct plug-in names of its
// "result", else of its "online" pass; else the display names of the manifest's targets
// ("instance_settings", else "targets", else "target"); joined with " + "; else the fallback.
juce::String savedTestPluginName (const juce::var& report, const juce::String& fallback);

// Adds to names, in array order, each distinct non-empty trimmed "name" of the pass result's
// "plugins" array.
void collectPluginNames (const juce::var& passResult, juce::StringArray& names);

// The rate mismatch of the report's device pass (the result, or in a compare report the online
// result, when its "mode" is "live"); no mismatch for any other report.
SampleRateMismatch savedRateContext (const juce::var& report);
} // namespace lab
