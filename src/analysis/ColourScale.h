#pragma once

#include <cstdint>

namespace lab::mobile_analysis
{
struct Rgb
{
    uint8_t red = 0, green = 0, blue = 0;

    bool operator== (const Rgb& other) const noexcept
    {
        return red == other.red && green == other.green && blue == other.blue;
    }
    bool operator!= (const Rgb& other) const noexcept { return ! operator== (other); }
};

constexpr int colourTableEntries = 1025;
constexpr int colourTableBytes = colourTableEntries * 3;

// The 7-stop intensity scale evaluated directly; intensities are clamped to 0 .. 1 (NaN gives the
// first stop).
Rgb intensityColour (double intensity) noexcept;

// Fills 1025 RGB triples (3075 bytes): entry i is the intensity colour of i / 1024.
void buildColourTable (uint8_t* output) noexcept;

// The colour of a level 0 .. 1 from the process-wide table (built once, read without locks).
Rgb colourForLevel (double level) noexcept;
} // namespace lab::mobile_analysis
