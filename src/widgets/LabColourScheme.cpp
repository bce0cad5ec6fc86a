#include "widgets/LabColourScheme.h"

#include <utility>

void applyLabColourScheme (juce::LookAndFeel_V4& lookAndFeel)
{
    lookAndFeel.setColourScheme ({ 0xff23283c,    // window background
                                   0xff1b1f2e,    // widget background
                                   0xff1b1f2e,    // menu background
                                   0xff484e66,    // outline
                                   0xfff0f0f0,    // default text
                                   0xff008cc8,    // default fill
                                   0xff0a0a0f,    // highlighted text
                                   0xffe65078,    // highlighted fill
                                   0xfff0f0f0 }); // menu text

    static constexpr std::pair<int, juce::uint32> colours[] = {
        { juce::ComboBox::backgroundColourId, 0xff0a0a0f },
        { juce::ComboBox::textColourId, 0xfff0f0f0 },
        { juce::ComboBox::outlineColourId, 0xff484e66 },
        { juce::ComboBox::focusedOutlineColourId, 0xff008cc8 },
        { juce::ComboBox::arrowColourId, 0xffc2c3cb },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff008cc8 },
        { juce::PopupMenu::highlightedTextColourId, 0xff0a0a0f },
        { juce::TextButton::buttonColourId, 0xff1b1f2e },
        { juce::TextButton::buttonOnColourId, 0xffe65078 },
        { juce::TextButton::textColourOffId, 0xfff0f0f0 },
        { juce::TextButton::textColourOnId, 0xff0a0a0f },
        { juce::Slider::backgroundColourId, 0xff0a0a0f },
        { juce::Slider::thumbColourId, 0xffb43cdc },
        { juce::Slider::trackColourId, 0xffb43cdc },
        { juce::Slider::rotarySliderFillColourId, 0xffb43cdc },
        { juce::Slider::rotarySliderOutlineColourId, 0xff0a0a0f },
        { juce::Slider::textBoxTextColourId, 0xffff8c14 },
        { juce::Slider::textBoxBackgroundColourId, 0xff0a0a0f },
        { juce::Slider::textBoxOutlineColourId, 0xff484e66 },
        { juce::Slider::textBoxHighlightColourId, 0xff008cc8 },
        { juce::Label::textColourId, 0xfff0f0f0 },
        { juce::ToggleButton::textColourId, 0xfff0f0f0 },
        { juce::ToggleButton::tickColourId, 0xff48c878 },
        { juce::ToggleButton::tickDisabledColourId, 0xff484e66 },
        { juce::TextEditor::backgroundColourId, 0xff0a0a0f },
        { juce::TextEditor::textColourId, 0xfff0f0f0 },
        { juce::TextEditor::outlineColourId, 0xff484e66 },
        { juce::TextEditor::focusedOutlineColourId, 0xff008cc8 },
        { juce::TextEditor::highlightColourId, 0xff008cc8 },
        { juce::TextEditor::highlightedTextColourId, 0xff0a0a0f },
        { juce::CaretComponent::caretColourId, 0xff00dcf5 },
        { juce::ScrollBar::backgroundColourId, 0xff1b1f2e },
        { juce::ScrollBar::thumbColourId, 0xff008cc8 },
    };
    for (const auto& [id, argb] : colours)
        lookAndFeel.setColour (id, juce::Colour (argb));
}
