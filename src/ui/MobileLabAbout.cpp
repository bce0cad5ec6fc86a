#include "ui/MobileLab.h"

void MobileLab::showAbout (lab::ui::LinkOpener opener)
{
    juce::Component::unfocusAllComponents();
    aboutOverlay.reset();

    juce::Component::SafePointer<MobileLab> safeScreen (this);
    aboutOverlay = std::make_unique<lab::ui::AboutOverlay> (
        *this,
        [safeScreen]
        {
            juce::MessageManager::callAsync ([safeScreen]
            {
                if (auto* screen = safeScreen.getComponent())
                    screen->closeAbout();
            });
        },
        std::move (opener));

    // The overlay is a child of the screen: without the keyboard focus, Escape would never reach it.
    aboutOverlay->grabKeyboardFocus();
}

void MobileLab::closeAbout()
{
    auto overlay = std::move (aboutOverlay);
    overlay.reset();
}
