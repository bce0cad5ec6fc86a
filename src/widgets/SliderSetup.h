#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lab::ui
{
// The range, step and value a slider takes to show a value restored from elsewhere: the range is
// widened to include the value, and the step is dropped when the value is off its grid.
struct SliderValueAndRange
{
    double minimum = 0.0;
    double maximum = 0.0;
    double step = 0.0;
    double value = 0.0;
};

SliderValueAndRange sliderValueAndRange (double value, double minimum, double maximum, double step);
} // namespace lab::ui

// A linear horizontal slider with an editable number box to its right; the initial value is
// announced asynchronously, and a drag on the slider never scrolls an enclosing viewport.
void configureSlider (juce::Slider& slider, double minimum, double maximum, double step, double value,
                      const juce::String& suffix);

// Shows a restored value without notifying listeners, widening the slider as needed.
void setSliderValueAndRange (juce::Slider& slider, double value, double minimum, double maximum, double step);
