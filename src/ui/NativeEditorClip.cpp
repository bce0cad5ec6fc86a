#include "ui/NativeEditorClip.h"

#include "widgets/LabColourScheme.h"

NativeEditorClip::NativeEditorClip (juce::Component& editorToClip, juce::Viewport& viewportToFollow)
    : juce::ComponentMovementWatcher (&viewportToFollow),
      editor (editorToClip),
      viewport (viewportToFollow)
{
    window.setOpaque (true);
    window.setMouseClickGrabsKeyboardFocus (false);
    standIn.setInterceptsMouseClicks (false, false);
    standIn.setSize (editor.getWidth(), editor.getHeight());
    scroller.setOpaque (true);
    scroller.setMouseClickGrabsKeyboardFocus (false);
    scroller.setVisible (false);
    scroller.addAndMakeVisible (editor);
    editor.addComponentListener (&follower);
    standIn.addComponentListener (&follower);
}

NativeEditorClip::~NativeEditorClip()
{
    // The listeners go first, so that taking the editor out cannot call update() during teardown.
    // The scroller leaves the desktop before the window that is its native parent.
    standIn.removeComponentListener (&follower);
    editor.removeComponentListener (&follower);
    scroller.setVisible (false);
    window.setVisible (false);
    scroller.removeChildComponent (&editor);
    if (scroller.isOnDesktop())
        scroller.removeFromDesktop();
    if (window.isOnDesktop())
        window.removeFromDesktop();
}

void NativeEditorClip::update()
{
    if (updating)
        return;
    const juce::ScopedValueSetter<bool> guard (updating, true);

    if (standIn.getWidth() != editor.getWidth() || standIn.getHeight() != editor.getHeight())
        standIn.setSize (editor.getWidth(), editor.getHeight());

    auto* peer = viewport.getPeer();
    if (peer == nullptr || ! viewport.isShowing())
    {
        scroller.setVisible (false);
        window.setVisible (false);
        return;
    }
    if (! window.isOnDesktop() || attachedTo != peer->getNativeHandle())
    {
        // The scroller's window is a child of the clip window's and would go with it.
        if (scroller.isOnDesktop())
            scroller.removeFromDesktop();
        attachedTo = peer->getNativeHandle();
        window.addToDesktop (0, attachedTo);
    }
    if (! scroller.isOnDesktop())
        scroller.addToDesktop (0, window.getWindowHandle());
    // Positions on a window attached to another are relative to that window; the top-level
    // window's origin is its component's.
    auto& top = peer->getComponent();
    const juce::Rectangle<int> visible (viewport.getViewWidth(), viewport.getViewHeight());
    window.setBounds (top.getLocalArea (&viewport, visible));
    // The negated view position does the scrolling: at view position (30, 40) the scroller sits at
    // (-30, -40), and the clip window cuts off what lies outside it.
    scroller.setBounds (-viewport.getViewPositionX(), -viewport.getViewPositionY(), editor.getWidth(), editor.getHeight());
    editor.setTopLeftPosition (0, 0);
    window.setVisible (true);
    scroller.setVisible (true);
}

void NativeEditorClip::ClipWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (lab::colours::pluginEditorBackground));
}

void NativeEditorClip::Follower::componentMovedOrResized (juce::Component&, bool, bool)
{
    owner.update();
}

void NativeEditorClip::componentMovedOrResized (bool, bool)
{
    update();
}

void NativeEditorClip::componentPeerChanged()
{
    update();
}

void NativeEditorClip::componentVisibilityChanged()
{
    update();
}
