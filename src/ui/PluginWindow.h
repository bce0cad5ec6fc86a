#pragma once

#include "engine/ParameterGestureAudit.h"
#include "widgets/AppWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class PluginContent;

// The editor window of a processor: its editor (or JUCE's generic editor when it has none) inside
// a PluginContent, and a parameter-gesture audit attached to the processor for the window's whole
// life. A desktop window, or an overlay that covers the host's top-level component and follows its
// bounds. A desktop window follows the size its editor asks for after it opens, within the screen.
// Closing it (close button or Done) hides it and calls onClose later through a posted
// message; the owner deletes it from there, always before the processor. Message thread only.
class PluginWindow : public AppWindow, private juce::ComponentListener
{
public:
    // keyboardState null: no keyboard under the editor.
    PluginWindow (juce::AudioProcessor& processor, juce::Component* hostComponent, std::function<void()> onClose,
                  bool overlay, juce::MidiKeyboardState* keyboardState, std::function<void()> onAllNotesOff);
    ~PluginWindow() override;

    void closeButtonPressed() override;

    // The gesture audit's report so far.
    juce::var auditReport() const;

    PluginContent* getPluginContent() const;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void followHost();
    void followEditor (juce::Point<int> contentSize);

    std::unique_ptr<lab::ParameterGestureAudit> audit;
    std::function<void()> onClose;
    juce::Component::SafePointer<juce::Component> host;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};
