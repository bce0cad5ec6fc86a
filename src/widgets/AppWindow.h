#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
