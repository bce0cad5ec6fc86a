/*
 * Turns a failed check into an exception and saves a component as a PNG, with write errors
 * reported the same way.
 */
#include "smoke/LayoutCheckSteps.h"

#include <stdexcept>

namespace lab::smoke::layoutCheck
{
void expect (bool condition, const juce::String& message)
{
    if (! condition)
        throw std::runtime_error (message.toStdString());
}

void savePreview (juce::Component& component, const juce::File& file, const juce::String& failureMessage)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    juce::FileOutputStream stream (file, 16384);
    // A FileOutputStream opens an existing file at its end, so an older preview is emptied first.
    const bool written = stream.openedOk() && stream.setPosition (0) && stream.truncate().wasOk()
                         && juce::PNGImageFormat().writeImageToStream (image, stream);
    // Flushing brings out errors of buffered writes before the status is read.
    stream.flush();
    expect (written && ! stream.getStatus().failed(), failureMessage);
}
} // namespace lab::smoke::layoutCheck
