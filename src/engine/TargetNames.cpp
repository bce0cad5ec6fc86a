/*
 * Maps target identifiers and format names to the texts shown for them. The name comes from the
 * identifier alone, while the format text prefers what the hosted plug-in reports about itself and
 * falls back to the extension.
 */
#include "engine/TargetNames.h"

namespace lab
{
juce::String builtinTargetName (const juce::String& identifier)
{
    if (identifier == "builtin:synth")
        return "Diagnostic Synth";
    if (identifier == "builtin:gain")
        return "Diagnostic Gain";
    if (identifier == "builtin:click")
        return "Injected Click Synth";
    if (identifier == "builtin:dropout")
        return "Injected Dropout Synth";
    return {};
}

bool isAudioUnitIdentifier (const juce::String& identifier)
{
    return identifier.startsWithIgnoreCase ("AudioUnit:");
}

juce::String targetNameFromIdentifier (const juce::String& identifier)
{
    if (identifier.isEmpty())
        return {};
    if (const auto builtin = builtinTargetName (identifier); builtin.isNotEmpty())
        return builtin;

    // The larger index is the last separator of either style, so "/x/My.Synth.vst3" leaves
    // "My.Synth.vst3". The extension step then cuts at the last dot and gives "My.Synth".
    const auto lastSeparator = juce::jmax (identifier.lastIndexOfChar ('\\'), identifier.lastIndexOfChar ('/'));
    auto name = identifier.substring (lastSeparator + 1);

    if (isAudioUnitIdentifier (name))
        name = name.fromFirstOccurrenceOf (":", false, false);

    static const char* const extensions[] = { ".vst3", ".vst", ".component", ".lv2", ".dll", ".so" };
    // Only listed extensions are cut, so "Synth 1.5" keeps its ending.
    if (name.lastIndexOfChar ('.') > 0)
        for (const auto* extension : extensions)
            if (name.endsWithIgnoreCase (extension))
            {
                name = name.substring (0, name.lastIndexOfChar ('.'));
                break;
            }

    return name.trim();
}

juce::String formatLabel (const juce::String& formatName)
{
    // Compares the whole name, so "VST3" passes through unchanged.
    return formatName.equalsIgnoreCase ("VST") ? juce::String ("VST2") : formatName;
}

juce::String targetFormatName (juce::AudioProcessor& processor, const juce::String& identifier)
{
    // Checked first, so a built-in target is "Fixture" whatever type its processor has.
    if (identifier.startsWith ("builtin:"))
        return "Fixture";

    // A processor that is not a plug-in instance, or whose description names no format, goes on to
    // the guesses below.
    if (auto* plugin = dynamic_cast<juce::AudioPluginInstance*> (&processor))
    {
        const auto format = plugin->getPluginDescription().pluginFormatName;
        if (format.isNotEmpty())
            return formatLabel (format);
    }

    // The tests look at the end of the identifier, so "Foo.vst3" does not count as ".vst".
    if (identifier.endsWithIgnoreCase (".component") || isAudioUnitIdentifier (identifier))
        return "AudioUnit";
    if (identifier.endsWithIgnoreCase (".vst3"))
        return "VST3";
    if (identifier.endsWithIgnoreCase (".vst") || identifier.endsWithIgnoreCase (".dll")
        || identifier.endsWithIgnoreCase (".so"))
        return "VST2";
    if (identifier.endsWithIgnoreCase (".lv2"))
        return "LV2";
    return "VST3";
}
} // namespace lab
