/*
 * Applies the shared palette to a look-and-feel in two passes: a broad scheme, then a table of
 * individual component colours. The order matters, because setting the scheme rewrites the
 * component colours derived from it and would undo the table if it came second.
 */
#include "widgets/LabColourScheme.h"

#include <utility>

// Changes only the look-and-feel passed in. A component that has its own colour set for an id
// keeps using that one. Calling this again gives the same result.
void applyLabColourScheme (juce::LookAndFeel_V4& lookAndFeel)
{
    using namespace lab::colours;
    // The scheme takes its colours by position, so the order of these nine must not change; a swap
    // would still compile and simply paint the wrong parts.
    lookAndFeel.setColourScheme ({ screenBackground,  // window background
                                   widgetBackground,  // widget background
                                   widgetBackground,  // menu background
                                   outline,           // outline
                                   text,              // default text
                                   defaultFill,       // default fill
                                   highlightedText,   // highlighted text
                                   highlightedFill,   // highlighted fill
                                   text });           // menu text

    // Pairs a JUCE colour id with a packed alpha, red, green, blue value: defaultFill, 0xff008cc8,
    // is opaque with red 0, green 140 and blue 200. An id not listed keeps what the scheme gave
    // it, and if an id were listed twice the later entry would win.
    static constexpr std::pair<int, juce::uint32> colours[] = {
        { juce::ComboBox::backgroundColourId, fieldBackground },
        { juce::ComboBox::textColourId, text },
        { juce::ComboBox::outlineColourId, outline },
        { juce::ComboBox::focusedOutlineColourId, defaultFill },
        { juce::ComboBox::arrowColourId, secondaryText },
        { juce::PopupMenu::highlightedBackgroundColourId, defaultFill },
        { juce::PopupMenu::highlightedTextColourId, highlightedText },
        { juce::TextButton::buttonColourId, widgetBackground },
        { juce::TextButton::buttonOnColourId, highlightedFill },
        { juce::TextButton::textColourOffId, text },
        { juce::TextButton::textColourOnId, highlightedText },
        { juce::Slider::backgroundColourId, fieldBackground },
        { juce::Slider::thumbColourId, sliderFill },
        { juce::Slider::trackColourId, sliderFill },
        { juce::Slider::rotarySliderFillColourId, sliderFill },
        { juce::Slider::rotarySliderOutlineColourId, fieldBackground },
        { juce::Slider::textBoxTextColourId, sliderValueText },
        { juce::Slider::textBoxBackgroundColourId, fieldBackground },
        { juce::Slider::textBoxOutlineColourId, outline },
        { juce::Slider::textBoxHighlightColourId, defaultFill },
        { juce::Label::textColourId, text },
        { juce::ToggleButton::textColourId, text },
        { juce::ToggleButton::tickColourId, tick },
        { juce::ToggleButton::tickDisabledColourId, outline },
        { juce::TextEditor::backgroundColourId, fieldBackground },
        { juce::TextEditor::textColourId, text },
        { juce::TextEditor::outlineColourId, outline },
        { juce::TextEditor::focusedOutlineColourId, defaultFill },
        { juce::TextEditor::highlightColourId, defaultFill },
        { juce::TextEditor::highlightedTextColourId, highlightedText },
        { juce::CaretComponent::caretColourId, caret },
        { juce::ScrollBar::backgroundColourId, widgetBackground },
        { juce::ScrollBar::thumbColourId, defaultFill },
    };
    // Wraps each packed value in a juce::Colour, which reads the top byte as alpha, so a value
    // added without its leading ff would come out transparent.
    for (const auto& [id, argb] : colours)
        lookAndFeel.setColour (id, juce::Colour (argb));
}
