/*
 * Checks that scrolling and tapping around the screen don't open text input by accident. Two
 * functions only read component flags and work on a const screen. The third sends pointer gestures
 * through the native window, so it needs a focused window and reports whether it could run. It
 * resizes the window, and before returning it puts the scroll position back to the top and clears
 * the focus.
 */
#include "smoke/LayoutCheckSteps.h"

#include "smoke/PlotInspection.h"
#include "smoke/SyntheticInput.h"
#include "ui/MobileLab.h"

namespace lab::smoke::layoutCheck
{
// Two sets of flags are gathered before one common failure. An opaque panel spares JUCE from
// repainting what lies behind it on each scroll step.
void checkPanelProtection (const MobileLab& screen)
{
    bool opaque = true;
    for (const juce::Component* panel : { (const juce::Component*) &screen,
                                          (const juce::Component*) &screen.pages.mainContent,
                                          (const juce::Component*) &screen.pages.evidenceContent,
                                          (const juce::Component*) &screen.pages.setupSections,
                                          (const juce::Component*) &screen.pages.savedSections,
                                          (const juce::Component*) &screen.pages.evidenceSections,
                                          (const juce::Component*) &screen.pages.footerPanel })
        opaque = opaque && panel->isOpaque();
    // These controls use drags themselves. The flag keeps an enclosing viewport from taking such a
    // drag as a scroll, so moving the slider, for instance, doesn't move the page.
    bool protectedDrags = true;
    for (const juce::Component* control : { (const juce::Component*) &screen.controls.searchEditor,
                                            (const juce::Component*) &screen.controls.durationSlider,
                                            (const juce::Component*) &screen.evidence.evidenceText,
                                            (const juce::Component*) &screen.evidence.oscillogram })
        protectedDrags = protectedDrags && control->getViewportIgnoreDragFlag();
    require (opaque && protectedDrags && hasPlotGestureProtection (screen.evidence.analysisPlots),
             "Scroll rendering/gesture protection is missing");
}

// JUCE lets clicks take focus by default, and a click on a panel can pass focus on to a child such
// as a text editor. Containers are therefore tested as well as controls, and a new scrollable
// panel belongs in this list too.
void checkClickFocusIsolation (const MobileLab& screen)
{
    bool isolated = true;
    for (const juce::Component* component :
         { (const juce::Component*) &screen, (const juce::Component*) &screen.pages.mainContent,
           (const juce::Component*) &screen.pages.evidenceContent, (const juce::Component*) &screen.pages.setupSections,
           (const juce::Component*) &screen.pages.savedSections, (const juce::Component*) &screen.pages.evidenceSections,
           (const juce::Component*) &screen.pages.footerPanel, (const juce::Component*) &screen.controls.searchEditor,
           (const juce::Component*) &screen.controls.tempoMapEditor,
           (const juce::Component*) &screen.evidence.oscillogram,
           (const juce::Component*) &screen.evidence.analysisPlots,
           (const juce::Component*) &screen.evidence.analysisPlots.view })
        isolated = isolated && ! component->getMouseClickGrabsKeyboardFocus();
    // The evidence text isn't in the list above; being read-only is what keeps it from asking for
    // text input.
    require (isolated && screen.evidence.evidenceText.isReadOnly(),
             "Scrollable panel click-focus isolation is missing");
}

// Returns false without testing when the screen has no focused native window, and true once the
// gestures have run. A wrong reaction throws, so false never stands for a failed check.
bool checkTextInputFocus (MobileLab& screen)
{
    auto* window = screen.getTopLevelComponent();
    auto* peer = screen.getPeer();
    if (peer == nullptr || ! peer->isFocused())
        return false;

    window->setSize (440, 860);
    screen.layoutScreen (screen.getLocalBounds());
    // Starts with nothing focused, otherwise an earlier focus would look like one caused by the
    // first drag.
    juce::Component::unfocusAllComponents();

    // Every gesture is stamped relative to this one moment, with offsets of 0, 30, 60, 120 and 150
    // ms, so time runs forward from one to the next.
    const auto t = juce::Time::currentTimeMillis();
    // Either sign counts: focus in the search field or its children, or any text target known to
    // the native window.
    const auto textInputOpen = [&] { return screen.controls.searchEditor.hasKeyboardFocus (true)
                                           || peer->findCurrentTextInputTarget() != nullptr; };
    const auto centre = [] (const juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); };
    auto& targetCaption = screen.controls.captionLabels[(size_t) MobileLab::targetCaption];

    // The result tells whether the gesture can be judged. If peerDrag returns false, the
    // requirement below passes whatever the focus state is.
    const bool labelDragged = peerDrag (screen, *peer, targetCaption, centre (targetCaption), { 0.0f, -28.0f }, t);
    require (! (labelDragged && textInputOpen()), "Scroll on label unexpectedly opened text input");
    const bool panelDragged = peerDrag (screen, *peer, screen.pages.setupSections, { 16.0f, 16.0f }, { 0.0f, -28.0f }, t
                                        + 30);
    require (! (panelDragged && textInputOpen()), "Scroll on setup panel unexpectedly opened text input");
    const bool sliderDragged = peerDrag (screen, *peer, screen.controls.durationSlider,
                                         centre (screen.controls.durationSlider), { 0.0f, -24.0f }, t + 60);
    require (! (sliderDragged && textInputOpen()), "Gesture on slider unexpectedly opened text input");

    // An empty offset makes this a tap in place, the one gesture here that should open text input.
    if (peerDrag (screen, *peer, screen.controls.searchEditor, centre (screen.controls.searchEditor), {}, t + 120))
    {
        require (screen.controls.searchEditor.hasKeyboardFocus (true)
                 && peer->findCurrentTextInputTarget() == &screen.controls.searchEditor,
                 "Tap on search field failed to focus text input");
        // Nested in the tap's branch because dismissal can only be shown once the field has the
        // focus.
        const bool dismissed = peerDrag (screen, *peer, targetCaption, centre (targetCaption), { 0.0f, -24.0f }, t + 150);
        require (! (dismissed && textInputOpen()), "Outside touch/click did not dismiss text input");
    }

    // Later checks start from the top of the page with no field focused.
    screen.pages.mainViewport.setViewPosition (0, 0);
    juce::Component::unfocusAllComponents();
    return true;
}
} // namespace lab::smoke::layoutCheck
