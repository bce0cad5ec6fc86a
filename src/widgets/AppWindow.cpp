#include "widgets/AppWindow.h"

#include <cmath>

AppWindow::AppWindow (const juce::String& name, juce::Colour background, int requiredButtons, bool isChromeless)
    : juce::DocumentWindow (name, background, isChromeless ? 0 : requiredButtons, false),
      chromeless (isChromeless)
{
    setUsingNativeTitleBar (! chromeless);
    if (chromeless)
    {
        setTitleBarHeight (0);
        setTitleBarButtonsRequired (0, false);
        setDraggable (false);
        setResizable (false, false);
    }
}

AppWindow::~AppWindow() = default;

juce::BorderSize<int> AppWindow::getBorderThickness()
{
    if (chromeless)
        return {};
    return juce::DocumentWindow::getBorderThickness();
}

namespace lab
{
juce::String makeVersionText (const juce::String& versionText)
{
    const auto trimmed = versionText.trim();
    if (trimmed.isEmpty())
        return "v1.0";
    if (trimmed.startsWithChar ('v') || trimmed.startsWithChar ('V'))
        return trimmed;
    return "v" + trimmed;
}

juce::String makeAppTitle (const juce::String& versionText)
{
    return "ZOLV Tool " + makeVersionText (versionText);
}

juce::Point<int> initialMainWindowSize (std::optional<juce::Rectangle<double>> userArea)
{
    if (! userArea.has_value())
        return { 1200, 880 };
    // Round half to even, as the platform's rounding of a display area does.
    const auto width = static_cast<int> (std::nearbyint (userArea->getWidth()));
    const auto height = static_cast<int> (std::nearbyint (userArea->getHeight()));
    return { juce::jlimit (440, 1360, width - 80), juce::jlimit (560, 940, height - 80) };
}

std::optional<juce::String> smokeModeFromCommandLine (const juce::String& commandLine)
{
    static const juce::String option ("--smoke-");
    const auto index = commandLine.indexOf (option);
    if (index < 0)
        return std::nullopt;
    return commandLine.substring (index + option.length()).trim();
}
} // namespace lab
