/*
 * Answers two questions about a parsed report: which plug-ins it concerns, and whether its device
 * pass ran at another rate than requested. Both work through ranked sources. The name sources
 * after "plugin_name" share one list, and the next is consulted only while that list is empty, so
 * names from different sources are not mixed.
 */
#include "runcontrol/SavedRunReaders.h"

#include "engine/TargetNames.h"
#include "model/Json.h"

namespace lab
{
namespace
{
void addTargetName (const juce::var& target, juce::StringArray& names)
{
    // An identifier that yields an empty name adds nothing, so the caller can still move on to its
    // next source.
    const auto name = targetNameFromIdentifier (target.toString().trim());
    if (name.isNotEmpty())
        names.addIfNotAlreadyThere (name);
}

// A rate kept only when it is a JSON number, finite and above 0; 0 otherwise.
double usableRate (const juce::var& value)
{
    return static_cast<double> (sanitisedNumber (value, true, false));
}
} // namespace

void collectPluginNames (const juce::var& passResult, juce::StringArray& names)
{
    for (const auto& plugin : jsonArray (jsonProperty (passResult, "plugins", juce::var())))
    {
        const auto name = jsonString (plugin, "name", {}).trim();
        if (name.isNotEmpty())
            names.addIfNotAlreadyThere (name);
    }
}

juce::String savedTestPluginName (const juce::var& report, const juce::String& fallback)
{
    const auto own = jsonString (report, "plugin_name", {}).trim();
    if (own.isNotEmpty())
        return own;

    juce::StringArray names;
    // Plug-ins named "A", "B" and "A" in the pass give the list A, B and the final text "A + B".
    collectPluginNames (jsonProperty (report, "result", juce::var()), names);
    if (names.isEmpty())
        collectPluginNames (jsonProperty (report, "online", juce::var()), names);

    const auto manifest = jsonProperty (report, "manifest", juce::var());
    if (names.isEmpty())
        for (const auto& setting : jsonArray (jsonProperty (manifest, "instance_settings", juce::var())))
            addTargetName (jsonProperty (setting, "target", juce::var()), names);
    if (names.isEmpty())
        for (const auto& target : jsonArray (jsonProperty (manifest, "targets", juce::var())))
            addTargetName (target, names);
    if (names.isEmpty())
        addTargetName (jsonProperty (manifest, "target", juce::var()), names);

    return names.isEmpty() ? fallback : names.joinIntoString (" + ");
}

SampleRateMismatch savedRateContext (const juce::var& report)
{
    const auto pass = jsonProperty (report, jsonString (report, "mode", {}) == "compare" ? "online" : "result", juce::var());
    // A pass without a "mode" reads as empty text here and so counts as no device pass.
    if (jsonString (pass, "mode", {}) != "live")
        return {};

    const auto context = jsonProperty (pass, "device_context", juce::var());
    const auto manifest = jsonProperty (report, "manifest", juce::var());
    // The first source that holds the key supplies the value. The manifest is consulted for the
    // requested rate but not for the actual one below, since it records what the run was set up
    // with.
    const auto requested = firstHeldJsonValue ({ { &context, "requested_sample_rate" },
                                                 { &pass, "requested_sample_rate" },
                                                 { &manifest, "sample_rate" } });
    const auto actual = firstHeldJsonValue ({ { &context, "actual_sample_rate" }, { &pass, "sample_rate" } });

    return detectSampleRateMismatch (usableRate (requested), usableRate (actual));
}
} // namespace lab
