/*
 * Checks the cache of finished spectrogram tiles in an analysis document, and the rules that
 * decide whether an installed tile still serves a view and how large a raster to request. Small
 * helpers build a tile from its key fields, store it and look it up, so the tests state only keys
 * and expected results. The cache test is one sequence on one document, so its later expectations
 * depend on the entries left by the earlier steps. The matching test starts from one scale and its
 * reset ranges, and changes copies of those ranges, some of which are used again at its end.
 */
#include "analysis/FftBank.h"
#include "viewers/AnalysisPlotDocument.h"
#include "viewers/AnalysisTileRules.h"

#include <gtest/gtest.h>

namespace
{
namespace plots = lab::plots;
using lab::evidence::SpectrogramTile;

// A final spectrogram tile of a view (only its key fields).
std::shared_ptr<const SpectrogramTile> finalTile (int64_t start, int64_t length, double low, double high, int width,
                                                  int height, bool preview = false)
{
    auto tile = std::make_shared<SpectrogramTile>();
    tile->valid = true;
    tile->preview = preview;
    tile->startFrame = start;
    tile->length = length;
    tile->lowFrequency = low;
    tile->highFrequency = high;
    tile->columns = width;
    tile->rows = height;
    return tile;
}

// The fixed false is the flag that the cache test passes once as true, to show that it is part of
// the key.
std::shared_ptr<const SpectrogramTile> find (const AnalysisPlotDocument& document, int64_t start, int64_t length,
                                             double low, double high, int width, int height)
{
    return document.findCachedSpectrogramTile ({ start, length }, { low, high }, false, width, height);
}

void cache (AnalysisPlotDocument& document, std::shared_ptr<const SpectrogramTile> tile)
{
    // The document takes a whole tile set, so the tile travels in one whose other members stay at
    // their defaults.
    lab::evidence::TileSet set;
    set.spectrogram = std::move (tile);
    document.cacheSpectrogramTile (set);
}

TEST (AnalysisPlotDocumentCache, KeepsSixFinalViewsAndFindsThemAgain)
{
    AnalysisPlotDocument document;
    std::vector<std::shared_ptr<const SpectrogramTile>> views;
    for (int i = 0; i < 7; ++i)
    {
        // The seven views differ only in their start, 0 to 6000 in steps of 1000. They overlap, as
        // each is 4000 long, so a lookup must compare the exact start and not just coverage.
        views.push_back (finalTile (i * 1000, 4000, 0, 30000, 640, 320));
        cache (document, views.back());
    }
    EXPECT_EQ (document.spectrogramCache.size(), 6u);
    EXPECT_EQ (find (document, 0, 4000, 0, 30000, 640, 320), nullptr) << "the first view is evicted";
    // Pointers are compared, so a hit must be the very tile that was stored and not one with equal
    // fields.
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ (find (document, i * 1000, 4000, 0, 30000, 640, 320), views[(size_t) i]) << "view " << i;

    // A revisited view, also after a 2 px resize; 3 px is another raster.
    EXPECT_EQ (find (document, 3000, 4000, 0, 30000, 642, 318), views[3]);
    // The width is 3 off 640 here, while the hit above was 2 off in both directions at once, 642
    // and 318.
    EXPECT_EQ (find (document, 3000, 4000, 0, 30000, 643, 320), nullptr);
    // Frequencies are compared with a small tolerance: an offset of 0.0000005 still hits, one of
    // 0.00001 does not.
    EXPECT_EQ (find (document, 3000, 4000, 0.0000005, 30000, 640, 320), views[3]);
    EXPECT_EQ (find (document, 3000, 4000, 0.00001, 30000, 640, 320), nullptr);
    EXPECT_EQ (document.findCachedSpectrogramTile ({ 3000, 4000 }, { 0, 30000 }, true, 640, 320), nullptr);

    // The same key again replaces the tile where it stands.
    const auto again = finalTile (3000, 4000, 0, 30000, 640, 320);
    cache (document, again);
    EXPECT_EQ (document.spectrogramCache.size(), 6u);
    // After the eviction the starts stand as 1000, 2000, 3000 and so on, so 3000 is at index 2.
    // That it is still there also shows that the lookups above did not reorder the entries.
    EXPECT_EQ (document.spectrogramCache[2].tile, again);

    // Previews and invalid tiles are never kept.
    cache (document, finalTile (9000, 4000, 0, 30000, 640, 320, true));
    auto invalid = std::make_shared<SpectrogramTile>();
    cache (document, invalid);
    // A wrongly kept tile would push out the view at 1000 while the size stayed 6, so the front
    // entry is checked as well as the size.
    EXPECT_EQ (document.spectrogramCache.front().start, 1000);
    EXPECT_EQ (document.spectrogramCache.size(), 6u);
}

TEST (AnalysisTileRules, InstalledTilesServeTheViewWithinTheirTolerances)
{
    // One second of audio: 48000 frames at 48000 per second. The tile below covers this whole
    // length and the band up to the ceiling, which is what the reset ranges show.
    plots::PlotScale s;
    s.frames = 48000;
    s.sampleRate = 48000;
    s.ceiling = 30000;
    s.stereoAxis = 0.5;
    const auto r = plots::resetRanges (&s);

    const auto tile = finalTile (0, 48000, 0, 30000, 640, 320);
    EXPECT_TRUE (plots::spectrogramTileMatches (tile.get(), r, s, 642, 322));
    EXPECT_FALSE (plots::spectrogramTileMatches (tile.get(), r, s, 643, 320));
    // A preview with exactly the wanted key is still refused, so the final tile is still asked
    // for.
    EXPECT_FALSE (plots::spectrogramTileMatches (finalTile (0, 48000, 0, 30000, 640, 320, true).get(), r, s, 640, 320));
    auto linear = r;
    linear.spectrogramLinearHz = true;
    EXPECT_FALSE (plots::spectrogramTileMatches (tile.get(), linear, s, 640, 320));
    // A range asked beyond the band is served by the tile of the band it is clamped to.
    auto beyond = r;
    // 45000 lies above the ceiling of 30000, so the band compared is again 0 to 30000.
    beyond.spectrogramHighHz = 45000;
    EXPECT_TRUE (plots::spectrogramTileMatches (tile.get(), beyond, s, 640, 320));

    lab::evidence::StereoTile box;
    box.valid = true;
    box.side = 300;
    box.startFrame = 0;
    box.length = 48000;
    // The box spans the scale's stereo axis, 0.5 to each side of zero.
    box.xLow = box.yLow = -0.5;
    box.xHigh = box.yHigh = 0.5;
    // The shorter plot side is what counts for the square box: 302 is 2 off its side of 300, and
    // 303 is 3 off.
    EXPECT_TRUE (plots::stereoTileMatches (&box, r, s, 640, 302));
    EXPECT_FALSE (plots::stereoTileMatches (&box, r, s, 640, 303));
    auto slice = r;
    slice.stereoTimeSlice = true;
    // With the time slice on, the stereo plot follows the spectrogram's span, so a box over 48000
    // frames does not serve a slice of 1000.
    slice.spectrogramLength = 1000;
    EXPECT_FALSE (plots::stereoTileMatches (&box, slice, s, 640, 300));

    lab::evidence::MidSideTile levels;
    levels.valid = true;
    levels.length = 48000;
    EXPECT_TRUE (plots::midSideTileMatches (&levels, r));
    auto toggled = r;
    toggled.midSideDb = true; // a scale change needs no new tile
    EXPECT_TRUE (plots::midSideTileMatches (&levels, toggled));
    // 47999.4 becomes 47999, one frame short of the tile's 48000.
    toggled.midSideLength = 47999.4; // rounds to another span
    EXPECT_FALSE (plots::midSideTileMatches (&levels, toggled));

    lab::evidence::FrequencyTile spectrum;
    spectrum.valid = true;
    spectrum.length = 48000;
    spectrum.highFrequency = 30000;
    // The size comes from the same function that picks the automatic order, so the test does not
    // fix a particular size.
    spectrum.fftSize = 1 << lab::mobile_analysis::fftOrderForSpan (48000, 0, 30000);
    EXPECT_TRUE (plots::frequencyTileMatches (&spectrum, r, s));
    auto order = r;
    order.frequencyFftOrder = 16;
    // Order 16 means 1 << 16 = 65536 points. The tile matches only if the automatic choice was
    // that size too, so the expectation is computed instead of written as true or false.
    EXPECT_EQ (plots::frequencyTileMatches (&spectrum, order, s), spectrum.fftSize == 65536);

    EXPECT_TRUE (plots::isDefaultView (0, r, s));
    // The first argument selects the plot, and each changed copy of the ranges is tried on the
    // plot it affects: linear on 0, slice on 1, toggled on 2.
    EXPECT_FALSE (plots::isDefaultView (0, linear, s));
    EXPECT_FALSE (plots::isDefaultView (1, slice, s));
    EXPECT_FALSE (plots::isDefaultView (2, toggled, s));
}

TEST (AnalysisTileRules, RasterSizeOfARequest)
{
    struct Case
    {
        int plotWidth, plotHeight, width, height;
    };
    // Each side is treated on its own. A side of 40 or less gives the default, 640 by 320; from 41
    // on it is held within 240 to 1200 for the width and 180 to 512 for the height. So 40 by 41
    // gives 640 by 180, and 700 by 300 passes unchanged.
    const Case cases[] = { { 0, 0, 640, 320 }, { 40, 41, 640, 180 }, { 41, 40, 240, 320 }, { 2000, 900, 1200, 512 },
                           { 700, 300, 700, 300 } };
    for (const auto& c : cases)
    {
        const auto size = plots::requestRasterSize (c.plotWidth, c.plotHeight);
        EXPECT_EQ (size.width, c.width) << c.plotWidth;
        EXPECT_EQ (size.height, c.height) << c.plotHeight;
    }
    // The results fit the shorter side held within limits: 180 is raised to 192, and 512 is
    // lowered to 480.
    EXPECT_EQ (plots::stereoRasterSide (640, 180), 192);
    EXPECT_EQ (plots::stereoRasterSide (1200, 512), 480);
}
} // namespace
