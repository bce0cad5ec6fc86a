/*
 * Checks how plug-in editors and their window fit a phone screen, and whether the on-screen
 * keyboard holds notes under real pointer events. PluginEditors builds the shared subjects once;
 * checkPluginOverlayFollows tests its window, and checkPluginContents lays its three contents out
 * again for each shape. checkTouchKeyboard stands apart: it makes its own window and note state
 * for the processor it is given and drops both at the end.
 */
#include "smoke/LayoutCheckSteps.h"

#include "smoke/LayoutEditor.h"
#include "smoke/LayoutSafety.h"
#include "smoke/SyntheticInput.h"
#include "ui/MobileLab.h"

namespace lab::smoke::layoutCheck
{
// The editors are built on the fixture processor, which has to outlive them. The fixed and fit
// contents differ only in the third argument, and checkPluginContents expects scroll bars from the
// first and an editor of viewport size from the second. The generic content is the one without a
// keyboard state.
PluginEditors::PluginEditors (MobileLab& checkScreen)
{
    genericContent = std::make_unique<PluginContent> (std::make_unique<juce::GenericAudioProcessorEditor> (fixture),
                                                      [] {}, false, nullptr, [] {});
    fixedContent = std::make_unique<PluginContent> (std::make_unique<LayoutEditor> (fixture), [] {}, false,
                                                    &checkScreen.live.livePlayback.keyboardState, [] {});
    fitContent = std::make_unique<PluginContent> (std::make_unique<LayoutEditor> (fixture), [] {}, true,
                                                  &checkScreen.live.livePlayback.keyboardState, [] {});
    overlay = std::make_unique<PluginWindow> (fixture, &checkScreen, [] {}, true, nullptr, [] {});
}

// Reads the bounds without setting them, so the screen must already have its size; equality then
// shows that the window followed it as a child and not as a separate desktop window.
void checkPluginOverlayFollows (PluginEditors& editors, const MobileLab& screen)
{
    auto& overlay = *editors.overlay;
    require (overlay.getParentComponent() == &screen && ! overlay.isOnDesktop()
                 && overlay.getBounds() == screen.getLocalBounds(),
             "Plug-in overlay did not follow the app window");
    // Hidden so that it doesn't cover the screen in later checks.
    overlay.setVisible (false);
}

void checkPluginContents (PluginEditors& editors, juce::Rectangle<int> shapeBounds, juce::Rectangle<int> safe,
                          const juce::File& preview)
{
    // Only the size of shapeBounds is used, not its position. The size is set first because the
    // safe area is then placed within it.
    const auto layOut = [&] (PluginContent& content)
    {
        content.setSize (shapeBounds.getWidth(), shapeBounds.getHeight());
        content.layOut (safe);
    };

    auto& generic = *editors.genericContent;
    layOut (generic);
    require (liesInside (generic.getDoneButtonBounds(), safe) && generic.getDoneButtonBounds().getHeight() >= 44
                 && liesInside (generic.getViewportBounds(), safe),
             "Plug-in controls overlap unsafe edges");

    auto& fixed = *editors.fixedContent;
    layOut (fixed);
    require (fixed.editorScrollBarsAccessible(), "Fixed plug-in editor has inaccessible scrollbars after rotation");

    auto& fit = *editors.fitContent;
    layOut (fit);
    require (fit.getEditor().getWidth() == fit.getViewport().getWidth()
                 && fit.getEditor().getHeight() == fit.getViewport().getHeight(),
             "Native editor did not receive rotated viewport dimensions");

    // Saves the fixed content in the layout it was given above; the other two are checked but not
    // pictured.
    savePreview (fixed, preview, "Cannot save plug-in layout preview");
}

namespace
{
juce::String bit (bool value)
{
    return value ? "1" : "0";
}
} // namespace

void checkTouchKeyboard (juce::AudioProcessor& processor, MobileLab& screen)
{
    // Declared before the window that is handed its address, so it is destroyed after it.
    juce::MidiKeyboardState notes;
    auto overlay = std::make_unique<PluginWindow> (processor, &screen, [] {}, true, &notes, [] {});
    const auto* top = screen.getTopLevelComponent();
    // Capped at phone size but never larger than the real window: a 1280 x 800 window gives 393 x
    // 800, which keeps the keys within reach of pointer events.
    overlay->setBounds (0, 0, std::min (top->getWidth(), 393), std::min (top->getHeight(), 852));

    require (! overlay->isBroughtToFrontOnMouseClick() && ! overlay->getWantsKeyboardFocus(),
             "Touch plug-in overlay must not steal keyboard focus on click");

    auto* content = overlay->getPluginContent();
    // Missing content and a missing keyboard both end as null here and fail in the next
    // requirement.
    auto* keyboard = content != nullptr ? content->getKeyboard() : nullptr;
    require (keyboard != nullptr && keyboard->isShowing() && keyboard->getWidth() >= 300 && keyboard->getHeight() >= 44,
             "Touch plug-in overlay keyboard did not lay out");

    // Climbs from the keyboard up to, but not including, the overlay, which was tested above.
    // Reaching null would mean that the keyboard isn't inside the overlay, and that fails instead
    // of being dereferenced.
    for (juce::Component* c = keyboard; c != overlay.get(); c = c->getParentComponent())
        require (c != nullptr && ! c->isBroughtToFrontOnMouseClick(),
                 "Plug-in overlay child ancestor brings itself to front on touch");

    // Notes 52 and 55 are two separate keys. Their points are converted to overlay coordinates and
    // rounded, as the hit test takes whole numbers; it must find the keyboard itself and nothing
    // lying over it.
    const auto lowKey = keyTapPoint (*keyboard, 52), highKey = keyTapPoint (*keyboard, 55);
    const auto lowPoint = overlay->getLocalPoint (keyboard, lowKey).roundToInt();
    const auto highPoint = overlay->getLocalPoint (keyboard, highKey).roundToInt();
    require (overlay->getComponentAt (lowPoint) == keyboard && overlay->getComponentAt (highPoint) == keyboard,
             "Touch plug-in overlay keyboard is not hit-testable at key positions");

    auto* peer = overlay->getPeer();
    // Pointer events need a native window and points that can really be reached in it. Otherwise
    // the function ends with the layout and hit tests alone.
    if (peer != nullptr && overlay->contains (lowPoint) && overlay->contains (highPoint))
    {
        const auto t = juce::Time::currentTimeMillis();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        const auto low = toPeerPoint (*peer, *keyboard, lowKey), high = toPeerPoint (*peer, *keyboard, highKey);

        peer->handleMouseEvent (mouse, low, left, 1.0f, 0.0f, t, {}, 0);
        const bool first = notes.isNoteOn (1, 52);
        const bool focused = keyboard->hasKeyboardFocus (false);
        // With the first key still held, every flagged ancestor is raised with focus, up to the
        // top-level window and so beyond the earlier climb. Neither the held note nor the
        // keyboard's focus may be lost by this.
        for (juce::Component* c = keyboard; c != nullptr; c = c->getParentComponent())
            if (c->isBroughtToFrontOnMouseClick())
                c->toFront (true);
        const bool keptNote = notes.isNoteOn (1, 52);
        // Focus counts as kept if the keyboard never had it after the press.
        const bool keptFocus = ! focused || keyboard->hasKeyboardFocus (false);
        // The first key is let go before the second is pressed, and the times rise by 1 ms so the
        // events stay in order.
        peer->handleMouseEvent (mouse, low, {}, 0.0f, 0.0f, t + 1, {}, 0);
        peer->handleMouseEvent (mouse, high, left, 1.0f, 0.0f, t + 2, {}, 0);
        const bool second = notes.isNoteOn (1, 55);
        peer->handleMouseEvent (mouse, high, {}, 0.0f, 0.0f, t + 3, {}, 0);
        // Neither note may still sound after both releases.
        const bool released = ! notes.isNoteOn (1, 52) && ! notes.isNoteOn (1, 55);

        // Judged only after the last release, so a failure can't leave a key pressed halfway
        // through the sequence, and the message shows all six results together. For instance,
        // first=1 with keptNote=0 points to the raising step.
        require (first && keptNote && keptFocus && second && released,
                 "Touch plug-in overlay keyboard dropped held note (first=" + bit (first) + ", focused=" + bit (focused)
                     + ", keptNote=" + bit (keptNote) + ", keptFocus=" + bit (keptFocus) + ", second=" + bit (second)
                     + ", released=" + bit (released) + ")");
    }
}
} // namespace lab::smoke::layoutCheck
