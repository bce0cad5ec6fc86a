/*
 * Maps a known file name to its embedded resource and decodes the bytes into an image.
 */
#include "widgets/EmbeddedImage.h"

#include "model/Resources.h"

namespace lab::ui
{
juce::Image loadEmbeddedImage (const juce::String& fileName)
{
    // Names must match exactly, including case; a new image needs its own entry here.
    const char* identifier = fileName == "zolv-launch-wordmark.png" ? "zolvlaunchwordmark_png"
                             : fileName == "kelvaro.png"             ? "kelvaro_png"
                                                                     : nullptr;
    if (identifier == nullptr)
        return {};

    int size = 0;
    const auto* data = lab::resources::namedImage (identifier, size);
    // Guards the decoder, which needs both a pointer and a positive length.
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
}
} // namespace lab::ui
