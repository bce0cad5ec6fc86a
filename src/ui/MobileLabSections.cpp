/*
 * Builds the pieces of the screen's sections: scrolling viewports, and captioned controls and
 * buttons placed in a SectionPanel. The control and button helpers also record the component's
 * address in controls.busyControls, and addSectionControl goes through addCaptionLabel when it
 * gets both a label and a text.
 */
#include "ui/MobileLab.h"

void MobileLab::setUpViewport (juce::Viewport& viewport, juce::Component& content)
{
    // The false leaves ownership of content with the caller, so the viewport does not delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (20);
    viewport.getVerticalScrollBar().setLookAndFeel (&pages.scrollbarLookAndFeel);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::nonHover);
    addAndMakeVisible (viewport);
}

void MobileLab::addCaptionLabel (SectionPanel& panel, juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (10.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, juce::Colour (lab::colours::captionText));
    panel.addAndMakeVisible (label);
}

void MobileLab::addSectionControl (SectionPanel& panel, juce::Component& control, juce::Label* captionLabel,
                                   const juce::String& captionText)
{
    if (captionLabel != nullptr && captionText.isNotEmpty())
        addCaptionLabel (panel, *captionLabel, captionText);
    panel.addAndMakeVisible (control);
    // The list holds a plain pointer and owns nothing, so the control has to outlive its entry.
    controls.busyControls.push_back (&control);
}

void MobileLab::addSectionButton (SectionPanel& panel, juce::Button& button, const juce::String& text,
                                  std::function<void()> onClick)
{
    button.setButtonText (text);
    button.onClick = std::move (onClick);
    panel.addAndMakeVisible (button);
    controls.busyControls.push_back (&button);
}
