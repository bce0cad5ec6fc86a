/*
 * Lays out a plug-in editor with its buttons and optional keyboard, and keeps editor, viewport and
 * surrounding window in step when one of them changes size. A new panel size runs resized() and
 * layOut(), which places the parts and then sizes the editor. A size the editor takes by itself
 * goes the other way: the listener posts an update, onEditorResized can resize the window, and
 * layOut() follows. The layingOut flag separates the two directions, so that sizes set by the
 * layout are not taken for the editor's own requests.
 */
#include "ui/PluginContent.h"

#include "platform/MobilePlatform.h"
#include "ui/PluginContentLayout.h"
#include "widgets/LabColourScheme.h"

#include <algorithm>

namespace
{
constexpr int scrollBarThickness = 28;
} // namespace

PluginContent::PluginContent (std::unique_ptr<juce::AudioProcessorEditor> ownedEditor, std::function<void()> onDone,
                              bool fit, juce::MidiKeyboardState* keyboardState, std::function<void()> onAllNotesOff)
    : PaintedPanel (juce::Colour (lab::colours::pluginEditorBackground), false),
      editor (std::move (ownedEditor)),
      fitMode (fit)
{
    jassert (editor != nullptr);
    applyLabColourScheme (scrollbarLookAndFeel);
    setOpaque (true);
    setMouseClickGrabsKeyboardFocus (false);
    setBroughtToFrontOnMouseClick (false);

    nameLabel.setText (editor->getAudioProcessor() != nullptr ? editor->getAudioProcessor()->getName() : juce::String(),
                       juce::dontSendNotification);
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (lab::colours::pluginNameText));
    addAndMakeVisible (nameLabel);

    doneButton.onClick = [this, onDone = std::move (onDone)]
    {
        if (onDone)
            onDone();
    };
    addAndMakeVisible (doneButton);

    if (fitMode)
    {
        fitToggle.setToggleState (true, juce::dontSendNotification);
        fitToggle.onClick = [this] { layOut (getLocalBounds()); };
        addAndMakeVisible (fitToggle);
    }

    if (keyboardState != nullptr)
    {
        keyboard = std::make_unique<juce::MidiKeyboardComponent> (*keyboardState,
                                                                  juce::MidiKeyboardComponent::horizontalKeyboard);
        keyboard->setKeyWidth (32.0f);
        keyboard->setScrollButtonWidth (30);
        keyboard->setAvailableRange (24, 108);
        keyboard->setLowestVisibleKey (48);
        keyboard->setViewportIgnoreDragFlag (true);
        keyboard->setWantsKeyboardFocus (false);
        keyboard->setMouseClickGrabsKeyboardFocus (false);
        keyboard->setBroughtToFrontOnMouseClick (false);
        addAndMakeVisible (*keyboard);

        allNotesOffButton.onClick = [onAllNotesOff = std::move (onAllNotesOff)]
        {
            if (onAllNotesOff)
                onAllNotesOff();
        };
        addAndMakeVisible (allNotesOffButton);
    }

    // JUCE's generic editor draws itself; a hosted plug-in's editor is a window of its own.
    const auto* hosted = dynamic_cast<juce::AudioPluginInstance*> (editor->getAudioProcessor());
    // Both tests are needed: a hosted plug-in without an editor of its own can be shown in the
    // generic editor, which the viewport clips like other JUCE components and can view directly.
    if (hosted != nullptr && dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()) == nullptr)
    {
        nativeClip = std::make_unique<NativeEditorClip> (*editor, viewport);
        viewport.setViewedComponent (&nativeClip->getStandIn(), false);
    }
    else
    {
        viewport.setViewedComponent (editor.get(), false);
    }
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    viewport.setScrollBarsShown (true, true, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    for (auto* bar : { &viewport.getVerticalScrollBar(), &viewport.getHorizontalScrollBar() })
    {
        bar->setLookAndFeel (&scrollbarLookAndFeel);
        bar->setColour (juce::ScrollBar::backgroundColourId, juce::Colour (lab::colours::pluginScrollBarBackground));
        bar->setColour (juce::ScrollBar::thumbColourId, juce::Colour (lab::colours::overlayScrollBarThumb));
    }
    addAndMakeVisible (viewport);
    editor->addComponentListener (this);
    // Recorded before setSize() below runs the first layout, which in fit mode stretches the
    // editor to the viewport and would lose this size.
    naturalEditorSize = { editor->getWidth(), editor->getHeight() };

    juce::Component::SafePointer<PluginContent> safeContent (this);
    safeAreaSubscription = lab::mobilePlatform::subscribeSafeArea ([safeContent]
    {
        if (auto* content = safeContent.getComponent())
            content->layOut (content->getLocalBounds());
    });

    const auto size = sizeForEditor();
    setSize (size.x, size.y);
}

PluginContent::~PluginContent()
{
    cancelPendingUpdate();
    safeAreaSubscription.reset();
    editor->removeComponentListener (this);
    viewport.setViewedComponent (nullptr, false);
    nativeClip.reset();
    for (auto* bar : { &viewport.getVerticalScrollBar(), &viewport.getHorizontalScrollBar() })
        bar->setLookAndFeel (nullptr);
}

juce::Point<int> PluginContent::sizeForEditor() const
{
    return lab::pluginContentSize (editor->getWidth(), editor->getHeight(), keyboard != nullptr);
}

void PluginContent::resized()
{
    layOut (getLocalBounds());
}

void PluginContent::layOut (juce::Rectangle<int> area)
{
    if (layingOut)
        return;
    const juce::ScopedValueSetter<bool> guard (layingOut, true);
    // Saved first because sizeEditor() can place the editor at (0, 0), which scrolls a directly
    // viewed editor back to its top left. It is restored after the sizing, when the viewport can
    // limit it to the new content size.
    const auto position = viewport.getViewPosition();

    const auto layout = lab::layOutPluginContent (area, keyboard != nullptr, fitMode);
    nameLabel.setBounds (layout.name);
    doneButton.setBounds (layout.done);
    if (fitMode)
        fitToggle.setBounds (layout.fitToggle);
    if (keyboard != nullptr)
    {
        allNotesOffButton.setBounds (layout.allNotesOff);
        keyboard->setBounds (layout.keyboard);
    }
    viewport.setBounds (layout.viewport);
    sizeEditor();
    viewport.setViewPosition (position);
    // The visible area can change with the scroll bars even when neither the editor nor the
    // viewport moves, so the clip is placed again once everything has its final size.
    if (nativeClip != nullptr)
        nativeClip->update();
}

void PluginContent::sizeEditor()
{
    if (fitMode && fitToggle.getToggleState())
    {
        // At least one pixel each way, so a panel squeezed to nothing does not give the editor an
        // empty size.
        editor->setSize (std::max (1, viewport.getWidth()), std::max (1, viewport.getHeight()));
        return;
    }
    if (editor->isResizable())
    {
        // The editor's own constrainer has the last word: if its minimum width is 500 and the
        // viewport offers 400, it stays 500 wide and scrolls.
        editor->setBoundsConstrained ({ 0, 0, std::max (1, viewport.getMaximumVisibleWidth()),
                                        std::max (1, viewport.getMaximumVisibleHeight()) });
        return;
    }
    // A fixed editor scrolls at its own size (also after the fit toggle was turned off).
    if (fitMode)
        editor->setSize (naturalEditorSize.x, naturalEditorSize.y);
}

bool PluginContent::editorScrollBarsAccessible() const
{
    const auto local = viewport.getLocalBounds();
    const auto reachable = [&local] (const juce::ScrollBar& bar)
    {
        return bar.isVisible() && local.contains (bar.getBounds());
    };
    // The scroll bar getters are not const; nothing is changed through this reference.
    auto& view = const_cast<juce::Viewport&> (viewport);
    // A bar is required just on an axis that overflows: an editor 900 wide in a view 600 wide
    // needs the horizontal one, while one 500 wide passes without it.
    if (editor->getWidth() > view.getViewWidth() && ! reachable (view.getHorizontalScrollBar()))
        return false;
    if (editor->getHeight() > view.getViewHeight() && ! reachable (view.getVerticalScrollBar()))
        return false;
    return true;
}

void PluginContent::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Posting the update lets the editor finish its own resize first, and several resizes in a row
    // merge into one update.
    if (&component == editor.get() && wasResized && ! layingOut)
        triggerAsyncUpdate();
}

void PluginContent::handleAsyncUpdate()
{
    // The size is reported before the layout because layOut() fits a resizable editor to the
    // current viewport. In the other order the requested size would be overwritten before the
    // window could follow it.
    if (onEditorResized)
        onEditorResized (sizeForEditor());
    layOut (getLocalBounds());
}
