#pragma once

#include "ui/NativeEditorClip.h"
#include "widgets/MainScrollbarLookAndFeel.h"
#include "widgets/PaintedPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

// The panel that hosts a plug-in editor: the processor's name, a Done button, the editor in a
// viewport whose scroll bars can always be reached, and optionally the "Fit editor" toggle and an
// on-screen keyboard with "All notes off". It owns the editor. A hosted plug-in's editor (a native
// window the viewport cannot clip) scrolls inside a NativeEditorClip. Message thread only.
class PluginContent : public PaintedPanel, private juce::ComponentListener, private juce::AsyncUpdater
{
public:
    // keyboardState null: no keyboard and no "All notes off". In fit mode the editor is kept at
    // exactly the viewport's size while the "Fit editor" toggle is on (it starts on).
    PluginContent (std::unique_ptr<juce::AudioProcessorEditor> editor, std::function<void()> onDone, bool fitMode,
                   juce::MidiKeyboardState* keyboardState, std::function<void()> onAllNotesOff);
    ~PluginContent() override;

    void resized() override;

    // Lays the parts out in the area (the viewport's view position stays).
    void layOut (juce::Rectangle<int> area);

    // Called (after the editor resized itself, before the relayout) with the panel size that shows
    // the editor whole, so that a window around the panel can follow the editor.
    std::function<void (juce::Point<int>)> onEditorResized;

    // The panel size that shows the editor whole at its current size.
    juce::Point<int> sizeForEditor() const;

    // True when, on each axis on which the editor is larger than the viewport's visible area, that
    // scroll bar is visible and lies inside the viewport.
    bool editorScrollBarsAccessible() const;

    juce::Rectangle<int> getDoneButtonBounds() const { return doneButton.getBounds(); }
    juce::Rectangle<int> getViewportBounds() const { return viewport.getBounds(); }
    juce::MidiKeyboardComponent* getKeyboard() const noexcept { return keyboard.get(); }
    juce::AudioProcessorEditor& getEditor() const noexcept { return *editor; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Button* getFitToggle() noexcept { return fitMode ? &fitToggle : nullptr; }
    juce::Button& getDoneButton() noexcept { return doneButton; }
    juce::Button& getAllNotesOffButton() noexcept { return allNotesOffButton; }
    // The clip around a hosted plug-in's own editor window, or null for an editor drawn by JUCE.
    const NativeEditorClip* getNativeEditorClip() const noexcept { return nativeClip.get(); }

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void handleAsyncUpdate() override;
    void sizeEditor();

    MainScrollbarLookAndFeel scrollbarLookAndFeel;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Viewport viewport;
    juce::Label nameLabel;
    juce::TextButton doneButton { "Done" };
    juce::TextButton allNotesOffButton { "All notes off" };
    juce::ToggleButton fitToggle { "Fit editor" };
    std::unique_ptr<juce::MidiKeyboardComponent> keyboard;
    std::shared_ptr<void> safeAreaSubscription;
    std::unique_ptr<NativeEditorClip> nativeClip;
    const bool fitMode;
    juce::Point<int> naturalEditorSize;
    bool layingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginContent)
};
