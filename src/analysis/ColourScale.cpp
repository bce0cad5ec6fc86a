/*
 * Turns a level between 0 and 1 into a colour. intensityColour blends linearly between
 * neighbouring stops, while colourForLevel reads a table of that same function sampled in steps of
 * 1/1024, which the first lookup builds.
 */
#include "analysis/ColourScale.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lab::mobile_analysis
{
namespace
{
constexpr uint8_t stops[7][3] = {
    { 10, 16, 28 },   { 29, 39, 84 },   { 68, 62, 141 }, { 30, 136, 166 },
    { 59, 211, 175 }, { 234, 226, 121 }, { 255, 249, 226 },
};

struct ColourTable
{
    ColourTable() noexcept { buildColourTable (bytes.data()); }
    std::array<uint8_t, colourTableBytes> bytes {};
};

const ColourTable& colourTable() noexcept
{
    static const ColourTable table; // thread-safe static initialisation
    return table;
}
} // namespace

Rgb intensityColour (double intensity) noexcept
{
    const double t = intensity > 0.0 ? std::min (intensity, 1.0) : 0.0;
    const double x = 6.0 * t;
    // The cap at 5 keeps segment + 1 within the seven stops: intensity 1 gives x = 6, so segment 5
    // with f = 1, which is exactly the last stop.
    const int segment = std::min ((int) x, 5);
    const double f = x - (double) segment;
    const auto* a = stops[segment];
    const auto* b = stops[segment + 1];

    auto channel = [f] (uint8_t from, uint8_t to) {
        return (uint8_t) std::lround ((double) from * (1.0 - f) + (double) to * f);
    };

    return { channel (a[0], b[0]), channel (a[1], b[1]), channel (a[2], b[2]) };
}

void buildColourTable (uint8_t* output) noexcept
{
    for (int i = 0; i < colourTableEntries; ++i)
    {
        const auto colour = intensityColour ((double) i * 0.0009765625);
        output[3 * i] = colour.red;
        output[3 * i + 1] = colour.green;
        output[3 * i + 2] = colour.blue;
    }
}

Rgb colourForLevel (double level) noexcept
{
    const auto& table = colourTable().bytes;
    int index = 0;
    if (! std::isnan (level))
    {
        const double clamped = std::clamp (level, 0.0, 1.0);
        // Adding 0.5 before the cast picks the nearest entry: level 0.3 gives 307.7 and so index
        // 307. NaN skips this step, as casting it to int is undefined, and keeps index 0.
        index = std::clamp ((int) (clamped * 1024.0 + 0.5), 0, colourTableEntries - 1);
    }
    const auto* entry = table.data() + 3 * index;
    return { entry[0], entry[1], entry[2] };
}
} // namespace lab::mobile_analysis
