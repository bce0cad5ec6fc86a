/*
 * Builds a document window whose frame is either native or removed altogether, fixed at
 * construction.
 */
#include "widgets/AppWindow.h"

// The initialiser reads the parameter, since the base is constructed before the chromeless member.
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
    // Without this override the base's border would still inset the content.
    if (chromeless)
        return {};
    return juce::DocumentWindow::getBorderThickness();
}
