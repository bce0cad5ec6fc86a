/*
 * Converts a packed RGB byte raster into an opaque software image, with a direct path for
 * four-byte pixels and a slower one for any other pixel layout.
 */
#include "viewers/RgbRasterImage.h"

namespace lab
{
juce::Image rgbRasterToImage (const std::vector<uint8_t>& rgb, int width, int height)
{
    // Widening to size_t before multiplying keeps the byte count from overflowing int; a 2 x 2
    // raster needs 12 bytes.
    if (width < 1 || height < 1 || rgb.size() < (size_t) width * (size_t) height * 3)
        return {};

    // The image is not cleared, because the loops below write every pixel.
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    // The source pointer runs on from row to row, so rows must be packed without padding.
    const uint8_t* source = rgb.data();
    for (int y = 0; y < height; ++y)
    {
        if (pixels.pixelStride == 4)
        {
            auto* line = pixels.getLinePointer (y);
            for (int x = 0; x < width; ++x, source += 3)
            {
                // The bytes go in as blue, green, red, alpha, the reverse of the source's colour
                // order.
                line[x * 4 + 0] = source[2];
                line[x * 4 + 1] = source[1];
                line[x * 4 + 2] = source[0];
                line[x * 4 + 3] = 255;
            }
        }
        else
        {
            for (int x = 0; x < width; ++x, source += 3)
                pixels.setPixelColour (x, y, juce::Colour (source[0], source[1], source[2]));
        }
    }
    return image;
}
} // namespace lab
