/*
 * Opens a processor's editor in a window, either on the desktop or as a child covering its host,
 * and sees it through to closing. The audit is created before the editor and outlives it, so it
 * spans the editor's whole life. Size changes arrive from two sides: followEditor() serves a
 * desktop window whose editor resized, and followHost() serves an overlay whose host did. Closing
 * hides the window at once and leaves deletion to the posted callback.
 */
#include "ui/PluginWindow.h"

#include "platform/XErrorHandlers.h"
#include "ui/PluginContent.h"
#include "ui/PluginContentLayout.h"
#include "widgets/LabColourScheme.h"

#include <iostream>

namespace
{
std::optional<juce::Rectangle<int>> mainUserArea()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return std::nullopt;
}

std::unique_ptr<juce::AudioProcessorEditor> editorFor (juce::AudioProcessor& processor)
{
    // The result is owned here, so the processor must not have another editor open:
    // createEditorIfNeeded() would return that one and it would get a second owner.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    if (editor == nullptr)
        editor = std::make_unique<juce::GenericAudioProcessorEditor> (processor);
    return editor;
}
} // namespace

PluginWindow::PluginWindow (juce::AudioProcessor& processor, juce::Component* hostComponent,
                            std::function<void()> closeCallback, bool overlay, juce::MidiKeyboardState* keyboardState,
                            std::function<void()> onAllNotesOff)
    : AppWindow (processor.getName(), juce::Colour (lab::colours::pluginEditorBackground), juce::DocumentWindow::closeButton, overlay),
      audit (std::make_unique<lab::ParameterGestureAudit> (processor)),
      onClose (std::move (closeCallback))
{
    if (overlay)
    {
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
        setBroughtToFrontOnMouseClick (false);
    }

    juce::Component::SafePointer<PluginWindow> safeWindow (this);
    auto content = std::make_unique<PluginContent> (editorFor (processor),
                                                    [safeWindow]
                                                    {
                                                        if (auto* window = safeWindow.getComponent())
                                                            window->closeButtonPressed();
                                                    },
                                                    false, keyboardState, std::move (onAllNotesOff));
    // An overlay takes its size from the host, so it does not follow its editor.
    if (! overlay)
        content->onEditorResized = [safeWindow] (juce::Point<int> contentSize)
        {
            if (auto* window = safeWindow.getComponent())
                window->followEditor (contentSize);
        };
    // Passing true sizes the window around the panel, frame included; the getWidth() and
    // getHeight() used below rely on that.
    setContentOwned (content.release(), true);

    if (overlay && hostComponent != nullptr)
    {
        host = hostComponent->getTopLevelComponent();
        host->addAndMakeVisible (this);
        host->addComponentListener (this);
        followHost();
        toFront (false);
    }
    else
    {
        setResizable (true, false);
        const auto size = lab::pluginWindowSize ({ getWidth(), getHeight() }, mainUserArea());
        centreWithSize (size.x, size.y);
        addToDesktop();
    }
    setVisible (true);
    // Repeats the layout now that the window has been made visible, because a native clip can
    // place its windows only over a showing viewport that has a peer.
    if (auto* panel = getPluginContent())
        panel->layOut (panel->getLocalBounds());
    // The editor is open now: a toolkit it started may have replaced the X error handlers.
    lab::xErrors::restoreHostHandlers();
}

PluginWindow::~PluginWindow()
{
    if (auto* followed = host.getComponent())
        followed->removeComponentListener (this);
    // Deletes the editor while the audit still exists. Left to the base class, the content would
    // be destroyed after this class's members, and gestures ended during closing would be missing
    // from the report below.
    clearContentComponent();

    if (audit->hasAnomalies())
        std::cerr << "Plug-in editor parameter gestures: " << juce::JSON::toString (audit->report(), true, 15)
                  << std::endl;
    audit.reset();
}

void PluginWindow::closeButtonPressed()
{
    setVisible (false);
    juce::Component::SafePointer<PluginWindow> safeWindow (this);
    // The close may come from the Done button inside this window, so deleting the window has to
    // wait until that click has returned. The callback is copied into the message because the
    // owner may destroy onClose while it runs. If the button is pressed twice and the first
    // message deletes the window, the second finds a null pointer and does nothing.
    juce::MessageManager::callAsync ([safeWindow, callback = onClose]
    {
        if (safeWindow != nullptr && callback)
            callback();
    });
}

juce::var PluginWindow::auditReport() const
{
    return audit->report();
}

PluginContent* PluginWindow::getPluginContent() const
{
    return dynamic_cast<PluginContent*> (getContentComponent());
}

void PluginWindow::componentMovedOrResized (juce::Component&, bool, bool)
{
    followHost();
}

void PluginWindow::followEditor (juce::Point<int> contentSize)
{
    const auto frame = getContentComponentBorder();
    // The limits apply to the whole window, so the frame is added to the panel size before
    // clamping.
    const juce::Point<int> windowSize (contentSize.x + frame.getLeftAndRight(), contentSize.y + frame.getTopAndBottom());
    setBounds (lab::followedPluginWindowBounds (getBounds(), windowSize, mainUserArea()));
}

void PluginWindow::followHost()
{
    if (auto* followed = host.getComponent())
        setBounds (followed->getLocalBounds());
}
