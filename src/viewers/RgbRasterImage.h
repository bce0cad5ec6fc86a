#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace lab
{
// An opaque image of an RGB raster (rows from the top, three bytes a pixel); a null image when a
// side is below 1 or the raster holds fewer than width x height x 3 bytes.
juce::Image rgbRasterToImage (const std::vector<uint8_t>& rgb, int width, int height);
} // namespace lab
