/*
 * Proves that a play cursor is visible and leaves nothing behind, by comparing three snapshots of
 * a component: before, during and after the cursor is shown. The viewer-specific forms only wrap
 * their own cursor setter and pass it to the general form.
 */
#include "smoke/PlayCursorCheck.h"

#include "model/Json.h"
#include "viewers/AnalysisPlots.h"
#include "viewers/Oscillogram.h"

#include <cmath>

namespace lab::smoke
{
namespace
{
juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

double cursorPosition (double x)
{
    // NaN, infinities and negatives all become -1, while 0.0 remains a valid position.
    return std::isfinite (x) && x >= 0.0 ? x : -1.0;
}
} // namespace

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    // The sizes are known to match here, so one pair of loops stays within both images.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                return false;
    return true;
}

void checkPlayCursorRendering (juce::Component& component, const std::function<void (double)>& setCursor, double x,
                               const juce::String& message)
{
    // The cursor must be hidden on entry: this snapshot is the baseline, and a cursor already
    // showing would make the cleared one differ.
    const auto without = snapshotOf (component);
    setCursor (cursorPosition (x));
    const auto with = snapshotOf (component);
    setCursor (-1.0);
    const auto cleared = snapshotOf (component);
    lab::require (! sameImages (without, with) && sameImages (without, cleared), message);
}

void checkPlayCursorRendering (lab::Oscillogram& oscillogram, double x, const juce::String& message)
{
    checkPlayCursorRendering (oscillogram, [&oscillogram] (double sample) { oscillogram.setPlayCursorSample (sample); },
                              x, message);
}

void checkPlayCursorRendering (AnalysisPlots& plots, double x, const juce::String& message)
{
    checkPlayCursorRendering (plots, [&plots] (double sample) { plots.view.setPlayCursor (sample); }, x, message);
}
} // namespace lab::smoke
