/*
 * Translates between command-line text, Mode values and the control settings of a run. The
 * option's text goes through smokeModeFromCommandLine to modeFromText, and the resulting Mode to
 * runSetupFor, which derives plain data and touches no screen.
 */
#include "smoke/SmokeModes.h"

#include <array>
#include <utility>

namespace lab::smoke
{
namespace
{
// Mode::plain is left out because both lookups fall back to it. The array size must equal the
// number of entries: a spare element would be Mode::layout with a null name.
const std::array<std::pair<Mode, const char*>, 17> namedModes { {
    { Mode::layout, "layout" },
    { Mode::oscillogram, "oscillogram" },
    { Mode::saved, "saved" },
    { Mode::prepareSaved, "prepare-saved" },
    { Mode::playPlugin, "play-plugin" },
    { Mode::analysisAlignment, "analysis-alignment" },
    { Mode::analysisSaved, "analysis-saved" },
    { Mode::analysis, "analysis" },
    { Mode::lifecycle, "lifecycle" },
    { Mode::interruption, "interruption" },
    { Mode::routeChange, "route-change" },
    { Mode::restart, "restart" },
    { Mode::failure, "failure" },
    { Mode::variableTempo, "variable-tempo" },
    { Mode::compare, "compare" },
    { Mode::live, "live" },
    { Mode::stopLoading, "stop-loading" },
} };
} // namespace

Mode modeFromText (const juce::String& text)
{
    for (const auto& [mode, name] : namedModes)
        if (text == name)
            return mode;
    return Mode::plain;
}

juce::String modeText (Mode mode)
{
    for (const auto& [named, name] : namedModes)
        if (named == mode)
            return name;
    return "plain";
}

bool takesTargetOverride (Mode mode)
{
    // Depends on the declaration order of Mode: plain qualifies too, while layout, oscillogram,
    // saved and prepareSaved do not. A new enumerator gets its answer from its position.
    return mode >= Mode::playPlugin;
}

RunSetup runSetupFor (Mode mode)
{
    RunSetup setup;
    setup.analysisChecks = mode == Mode::analysis;
    setup.lifecycleSequence = mode == Mode::lifecycle;
    setup.restartSequence = mode == Mode::restart;
    setup.startupSession = mode == Mode::interruption || mode == Mode::routeChange;
    setup.routeChange = mode == Mode::routeChange;
    setup.importedAudioSource = mode == Mode::failure;
    setup.variableTempo = mode == Mode::variableTempo;
    // Must follow the startupSession assignment, which brings interruption and routeChange to live
    // execution. Modes not named here keep the offline default.
    if (mode == Mode::compare)
        setup.executionId = lab::modeChoice::compare;
    else if (mode == Mode::live || setup.startupSession)
        setup.executionId = lab::modeChoice::live;
    setup.stopWhileLoading = mode == Mode::stopLoading || mode == Mode::restart;
    return setup;
}
} // namespace lab::smoke

namespace lab
{
std::optional<juce::String> smokeModeFromCommandLine (const juce::String& commandLine)
{
    static const juce::String option ("--smoke-");
    const auto index = commandLine.indexOf (option);
    if (index < 0)
        return std::nullopt;
    // "--smoke-live" gives "live", and a bare "--smoke-" gives the empty text. The whole rest of
    // the line is taken, so a further argument becomes part of the mode text.
    return commandLine.substring (index + option.length()).trim();
}
} // namespace lab
