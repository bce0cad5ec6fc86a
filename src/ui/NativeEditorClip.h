#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A hosted plug-in's editor is a native window inside the host's window, which a viewport cannot
// clip: where the editor is larger than the viewport it would cover everything around the viewport
// (the buttons above it, the keyboard below it). The clip puts the editor in a native window of the
// editor's size (the scroller) inside a native child window of the top-level window (the clip
// window), kept over the viewport's visible area and shown while the viewport is, and gives the
// viewport a stand-in of the editor's size to scroll. The scroller window moves inside the clip
// window as the viewport scrolls: the X server moves the plug-in's windows with it (JUCE's VST3
// host moves its embedded window only when the embedding component itself moves, not when its
// editor does). It does not own the editor. Message thread only.
class NativeEditorClip : private juce::ComponentMovementWatcher
{
public:
    NativeEditorClip (juce::Component& editor, juce::Viewport& viewport);
    ~NativeEditorClip() override;

    // What the viewport views in the editor's place.
    juce::Component& getStandIn() noexcept { return standIn; }

    // The native windows: the clip window over the viewport, and the scroller holding the editor.
    const juce::Component& getClipWindow() const noexcept { return window; }
    const juce::Component& getScroller() const noexcept { return scroller; }

    // Places the clip window over the viewport's visible area, or hides it while the viewport is
    // not showing.
    void update();

private:
    struct ClipWindow : juce::Component
    {
        void paint (juce::Graphics& g) override;
    };

    struct Follower : juce::ComponentListener
    {
        explicit Follower (NativeEditorClip& clip) : owner (clip) {}
        void componentMovedOrResized (juce::Component&, bool, bool) override;
        NativeEditorClip& owner;
    };

    void componentMovedOrResized (bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    juce::Component& editor;
    juce::Viewport& viewport;
    juce::Component standIn;
    ClipWindow window, scroller;
    Follower follower { *this };
    void* attachedTo = nullptr;
    bool updating = false;

    JUCE_DECLARE_NON_COPYABLE (NativeEditorClip)
};
