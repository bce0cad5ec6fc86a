#include "ui/MobileLab.h"

void MobileLab::showAbout (lab::ui::LinkOpener opener)
{
    juce::Component::unfocusAllComponents();
    dialogs.aboutOverlay.reset();

    // The posted close names the overlay it was posted for, so it never closes one opened after it.
    juce::Component::SafePointer<MobileLab> safeScreen (this);
    auto closing = std::make_shared<juce::Component::SafePointer<lab::ui::AboutOverlay>>();
    dialogs.aboutOverlay = std::make_unique<lab::ui::AboutOverlay> (
        *this,
        [safeScreen, closing]
        {
            juce::MessageManager::callAsync ([safeScreen, overlay = *closing]
            {
                auto* screen = safeScreen.getComponent();
                if (screen != nullptr && overlay != nullptr
                    && overlay.getComponent() == screen->dialogs.aboutOverlay.get())
                    screen->closeAbout();
            });
        },
        std::move (opener));
    *closing = dialogs.aboutOverlay.get();

    // The overlay is a child of the screen: without the keyboard focus, Escape would never reach it.
    dialogs.aboutOverlay->grabKeyboardFocus();
}

void MobileLab::closeAbout()
{
    auto overlay = std::move (dialogs.aboutOverlay);
    overlay.reset();
}
