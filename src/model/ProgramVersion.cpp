/*
 * Turns the version set by the build into display text, adding a leading v only where the given
 * text has none.
 */
#include "model/ProgramVersion.h"

#ifndef ZOLV_PROGRAM_VERSION
#error "ZOLV_PROGRAM_VERSION is set by the build from the project's version"
#endif

namespace lab
{
juce::String programVersion()
{
    return ZOLV_PROGRAM_VERSION;
}

juce::String makeVersionText (const juce::String& versionText)
{
    const auto trimmed = versionText.trim();
    // Blanks alone count as empty, because the text is trimmed first.
    if (trimmed.isEmpty())
        return "v" + programVersion();
    if (trimmed.startsWithChar ('v') || trimmed.startsWithChar ('V'))
        return trimmed;
    return "v" + trimmed;
}

juce::String makeAppTitle (const juce::String& versionText)
{
    return "ZOLV Tool " + makeVersionText (versionText);
}
} // namespace lab
