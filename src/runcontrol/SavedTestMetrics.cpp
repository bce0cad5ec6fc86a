/*
 * Reduces a saved test's report to a flat set of headline numbers and sets two such sets side by
 * side. savedTestMetrics picks values out of the report's nested sections and stores them under
 * flat keys; metricsDelta runs it on both reports, then walks metricRows and looks up those same
 * keys to build its rows. A value that is missing or not a finite number becomes void at the first
 * lookup and stays void up to the row, where it also makes the delta null. Nothing is kept between
 * calls.
 */
#include "runcontrol/SavedTestMetrics.h"

#include "model/Json.h"
#include "runcontrol/SavedRunReaders.h"

#include <array>
#include <cmath>

namespace lab
{
namespace
{
struct MetricRow
{
    // Has to equal a property name that savedTestMetrics sets: metricsDelta finds the value by
    // this key alone, so a mismatch raises no error and only leaves the row's values null.
    const char* key;
    const char* label;
    const char* unit;
};

// The order here is the order of the rows in the comparison. The size is written out, so it has to
// change with the list: with fewer entries than the size, the rest would hold null pointers as
// keys.
constexpr std::array<MetricRow, 15> metricRows { {
    { "sample_rate", "Sample rate", "Hz" },
    { "block_size", "Block size", "frames" },
    { "duration_seconds", "Duration", "s" },
    { "peak_dbfs", "Peak level (max ch)", "dBFS" },
    { "rms_dbfs", "RMS level (max ch)", "dBFS" },
    { "dc_max_abs", "DC offset (max abs)", "" },
    { "stereo_correlation", "Stereo correlation", "" },
    { "click_candidate_count", "Transition candidates", "count" },
    { "p99_ms", "Processing p99", "ms" },
    { "max_ms", "Processing max", "ms" },
    { "over_budget_count", "Over-budget callbacks", "count" },
    { "device_xruns", "Device xruns", "count" },
    { "cpu_average_one_core_percent", "CPU avg (1 core)", "%" },
    { "cpu_peak_one_core_percent", "CPU peak (1 core)", "%" },
    { "main_thread_stall_count", "UI stalls (50ms+)", "count" },
} };

bool isFiniteNumber (const juce::var& value)
{
    // The type test comes first because the cast alone would accept too much: a juce::var holding
    // text or a boolean also converts to double.
    return isJsonNumber (value) && std::isfinite (static_cast<double> (value));
}

// The value unchanged when it is a finite number, else null.
juce::var numberOf (const juce::var& object, const char* key)
{
    const auto value = jsonProperty (object, key, juce::var());
    return isFiniteNumber (value) ? value : juce::var();
}

juce::var objectOf (const juce::var& object, const char* key)
{
    // The section is returned without a type check; a missing one gives void, and savedTestMetrics
    // looks keys up in it all the same, so its metrics come out null.
    return jsonProperty (object, key, juce::var());
}

juce::var newObject()
{
    return juce::var (new juce::DynamicObject());
}
} // namespace

juce::var maxNumber (const juce::var& value, bool absolute)
{
    const auto magnitude = [absolute] (const juce::var& v) -> juce::var
    {
        // The absolute value is a new double, while the plain case hands back the original var, so
        // an integer stays an integer.
        return absolute ? juce::var (std::abs (static_cast<double> (v))) : v;
    };

    if (! value.isArray())
        return isFiniteNumber (value) ? magnitude (value) : juce::var();

    // Void stands for "nothing found yet". Starting from 0 instead would be wrong for levels below
    // zero: [-12.5, -3.0] has to give -3.0. An empty array, or one without a finite number,
    // returns this void.
    juce::var largest;
    for (const auto& element : *value.getArray())
    {
        if (! isFiniteNumber (element))
            continue;
        const auto candidate = magnitude (element);
        if (largest.isVoid() || static_cast<double> (candidate) > static_cast<double> (largest))
            largest = candidate;
    }
    return largest;
}

juce::var savedTestMetrics (const juce::var& report)
{
    const auto result = objectOf (report, "result");
    const auto analysis = objectOf (report, "analysis");
    const auto manifest = objectOf (report, "manifest");
    const auto timing = objectOf (result, "timing");
    const auto performance = objectOf (result, "performance");
    const auto stereo = objectOf (analysis, "stereo");

    auto metrics = newObject();
    setJsonProperty (metrics, "plugin_name", savedTestPluginName (report, "Plug-in"));

    const auto mode = jsonString (report, "mode", {});
    // An empty or missing mode in the report falls back to the manifest's, which is passed on as
    // it is, void included.
    setJsonProperty (metrics, "mode", mode.isNotEmpty() ? juce::var (mode) : jsonProperty (manifest, "mode", juce::var()));

    setJsonProperty (metrics, "sample_rate", numberOf (result, "sample_rate"));
    setJsonProperty (metrics, "block_size", numberOf (result, "block_size"));
    setJsonProperty (metrics, "duration_seconds", numberOf (analysis, "duration_seconds"));
    setJsonProperty (metrics, "peak_dbfs", maxNumber (objectOf (analysis, "peak_dbfs"), false));
    setJsonProperty (metrics, "rms_dbfs", maxNumber (objectOf (analysis, "rms_dbfs"), false));
    // An offset counts by its size, not its sign: channels of [-0.02, 0.01] give 0.02, where the
    // plain maximum would give 0.01.
    setJsonProperty (metrics, "dc_max_abs", maxNumber (objectOf (analysis, "dc"), true));
    setJsonProperty (metrics, "stereo_correlation", numberOf (stereo, "correlation"));
    setJsonProperty (metrics, "click_candidate_count", numberOf (analysis, "click_candidate_count"));
    setJsonProperty (metrics, "p99_ms", numberOf (timing, "p99_ms"));
    setJsonProperty (metrics, "max_ms", numberOf (timing, "max_ms"));
    setJsonProperty (metrics, "over_budget_count", numberOf (timing, "over_budget_count"));
    setJsonProperty (metrics, "device_xruns", numberOf (timing, "device_xruns"));
    setJsonProperty (metrics, "cpu_average_one_core_percent", numberOf (performance, "cpu_average_one_core_percent"));
    setJsonProperty (metrics, "cpu_peak_one_core_percent", numberOf (performance, "cpu_peak_one_core_percent"));
    setJsonProperty (metrics, "main_thread_stall_count", numberOf (performance, "main_thread_stall_count"));
    return metrics;
}

juce::var metricsDelta (const juce::var& referenceReport, const juce::var& candidateReport)
{
    const auto reference = savedTestMetrics (referenceReport);
    const auto candidate = savedTestMetrics (candidateReport);

    juce::Array<juce::var> rows;
    for (const auto& row : metricRows)
    {
        const auto a = jsonProperty (reference, row.key, juce::var());
        const auto b = jsonProperty (candidate, row.key, juce::var());
        // A fresh object is needed for each row, since copies of a juce::var share one
        // DynamicObject; an object reused across the loop would leave the rows all showing the
        // last metric.
        auto entry = newObject();
        setJsonProperty (entry, "key", row.key);
        setJsonProperty (entry, "label", row.label);
        setJsonProperty (entry, "unit", row.unit);
        setJsonProperty (entry, "reference", a);
        setJsonProperty (entry, "candidate", b);
        // NaN marks a missing side, so the single isfinite test below turns both that and an
        // overflowing difference into null. A block size of 512 in the reference and 256 in the
        // candidate gives -256.
        const double delta = a.isVoid() || b.isVoid() ? std::nan ("") : static_cast<double> (b) - static_cast<double> (a);
        setJsonProperty (entry, "delta", std::isfinite (delta) ? juce::var (delta) : juce::var());
        rows.add (entry);
    }

    auto comparison = newObject();
    setJsonProperty (comparison, "reference", reference);
    setJsonProperty (comparison, "candidate", candidate);
    setJsonProperty (comparison, "metrics_delta", juce::var (rows));
    return comparison;
}
} // namespace lab
