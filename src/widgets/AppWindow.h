#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Document window that can also be built without any frame (used for overlays and the
// layout checks): chromeless windows have no title bar, no border and cannot be moved or resized.
// The window starts off the desktop: configure it, then call addToDesktop() once, so the platform
// window is created a single time (each change of title bar or resizability re-creates it).
class AppWindow : public juce::DocumentWindow
{
public:
    AppWindow (const juce::String& name, juce::Colour background, int requiredButtons, bool chromeless);
    ~AppWindow() override;

    juce::BorderSize<int> getBorderThickness() override;

    bool isChromeless() const noexcept { return chromeless; }

private:
    const bool chromeless;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppWindow)
};

namespace lab
{
// "v1.0" for an empty text; texts already starting with v or V stay as they are; others get a "v".
juce::String makeVersionText (const juce::String& versionText);

// "ZOLV Tool " followed by makeVersionText.
juce::String makeAppTitle (const juce::String& versionText);

// Initial main-window size from the primary display's user area (none: 1200 x 880).
juce::Point<int> initialMainWindowSize (std::optional<juce::Rectangle<double>> userArea);

// The self-check mode named on a command line: the trimmed text after the first "--smoke-",
// or nothing when the option is absent.
std::optional<juce::String> smokeModeFromCommandLine (const juce::String& commandLine);

constexpr int mainWindowMinWidth = 360;
constexpr int mainWindowMinHeight = 480;
constexpr int mainWindowMaxSize = 4096;
} // namespace lab
