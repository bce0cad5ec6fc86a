/*
 * Sets up sliders, and works out a range and step that let a restored value be shown unchanged.
 */
#include "widgets/SliderSetup.h"

#include <algorithm>
#include <cmath>

namespace lab::ui
{
SliderValueAndRange sliderValueAndRange (double value, double minimum, double maximum, double step)
{
    SliderValueAndRange result;
    result.minimum = std::min (value, minimum);
    result.maximum = std::max (value, maximum);
    result.step = step;

    // Rounds to the nearest step counted from the widened minimum. With range 0 to 1 and step
    // 0.25, 0.37 snaps to 0.25, so the step becomes 0; a value of -0.1 becomes the minimum itself,
    // starts the grid and keeps the step.
    auto snapped = step > 0.0 ? result.minimum + step * std::floor ((value - result.minimum) / step + 0.5) : value;
    if (snapped <= result.minimum || result.maximum <= result.minimum)
        snapped = result.minimum;
    else if (snapped > result.maximum)
        snapped = result.maximum;

    // The tolerance keeps floating-point rounding from dropping the step of a value that is on the
    // grid.
    if (std::abs (snapped - value) > 1e-10)
        result.step = 0.0;
    result.value = value;
    return result;
}
} // namespace lab::ui

void configureSlider (juce::Slider& slider, double minimum, double maximum, double step, double value,
                      const juce::String& suffix)
{
    slider.setRange (minimum, maximum, step);
    slider.setValue (value, juce::sendNotificationAsync);
    slider.setTextValueSuffix (suffix);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 85, 36);
    slider.setViewportIgnoreDragFlag (true);
}

void setSliderValueAndRange (juce::Slider& slider, double value, double minimum, double maximum, double step)
{
    const auto shown = lab::ui::sliderValueAndRange (value, minimum, maximum, step);
    // The range goes first, because the slider limits a value to the range it has at that moment.
    slider.setRange (shown.minimum, shown.maximum, shown.step);
    slider.setValue (shown.value, juce::dontSendNotification);
}
