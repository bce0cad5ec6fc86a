/*
 * Derives a display name from an identifier's text alone, by fixed names for the built-in targets
 * and by trimming path, prefix and extension for others.
 */
#include "engine/TargetName.h"

namespace lab
{
juce::String targetNameFromIdentifier (const juce::String& identifier)
{
    if (identifier == "builtin:synth")
        return "Diagnostic Synth";
    if (identifier == "builtin:gain")
        return "Diagnostic Gain";
    if (identifier == "builtin:click")
        return "Injected Click Synth";
    if (identifier == "builtin:dropout")
        return "Injected Dropout Synth";

    // Without a separator both searches give -1, so the substring starts at 0 and keeps
    // everything.
    auto name = identifier.substring (juce::jmax (identifier.lastIndexOfChar ('/'), identifier.lastIndexOfChar ('\\')) + 1);
    if (name.startsWith ("AudioUnit:"))
        name = name.fromFirstOccurrenceOf (":", false, false);

    const auto dot = name.lastIndexOfChar ('.');
    // A dot at index 0 is no extension: ".vst3" stays whole.
    if (dot > 0)
        for (const char* extension : { ".vst3", ".vst", ".component", ".lv2", ".dll", ".so" })
            if (name.endsWithIgnoreCase (extension))
            {
                name = name.substring (0, dot);
                break;
            }
    return name.trim();
}
} // namespace lab
