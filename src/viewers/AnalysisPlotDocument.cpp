/*
 * Holds the document's check that it can be drawn and its small store of finished spectrogram
 * tiles, so a view returning to an earlier span can reuse a tile. Storing and searching compare
 * the same key fields, but storing asks for an equal raster while searching accepts a near one.
 * Both hold tileMutex while they use the vector.
 */
#include "viewers/AnalysisPlotDocument.h"

#include <cmath>

namespace
{
// Band edges are doubles that may come from different calculations, so a difference of up to a
// millionth still counts as the same edge.
bool sameBand (double a, double b) noexcept
{
    return std::abs (a - b) <= 0.000001;
}
} // namespace

AnalysisPlotDocument::AnalysisPlotDocument()
    : fftBank (std::make_shared<lab::mobile_analysis::detail::FftBank> (4))
{
}

bool AnalysisPlotDocument::isDecodable() const
{
    return summary.valid && wavFile.existsAsFile();
}

void AnalysisPlotDocument::cacheSpectrogramTile (const lab::evidence::TileSet& tiles)
{
    const auto& tile = tiles.spectrogram;
    if (tile == nullptr || ! tile->valid || tile->preview)
        return;

    CachedTile entry;
    entry.start = tile->startFrame;
    entry.length = tile->length;
    entry.lowHz = tile->lowFrequency;
    entry.highHz = tile->highFrequency;
    entry.linearHz = tile->linearFrequency;
    entry.width = tile->columns;
    entry.height = tile->rows;
    entry.tile = tile;

    // The entry is filled before locking, which keeps the lock to the search and the change.
    const std::lock_guard<std::mutex> lock (tileMutex);
    for (auto& cached : spectrogramCache)
    {
        if (cached.start == entry.start && cached.length == entry.length && sameBand (cached.lowHz, entry.lowHz)
            && sameBand (cached.highHz, entry.highHz) && cached.linearHz == entry.linearHz
            && cached.width == entry.width && cached.height == entry.height)
        {
            cached.tile = tile;
            return;
        }
    }
    // With six entries held, a seventh key drops the front one, which was added first.
    if (spectrogramCache.size() >= spectrogramCacheLimit)
        spectrogramCache.erase (spectrogramCache.begin());
    spectrogramCache.push_back (std::move (entry));
}

std::shared_ptr<const lab::evidence::SpectrogramTile> AnalysisPlotDocument::findCachedSpectrogramTile (
    const lab::plots::TimeSpan& span, const lab::plots::FrequencySpan& band, bool linearHz, int width, int height) const
{
    const std::lock_guard<std::mutex> lock (tileMutex);
    for (auto it = spectrogramCache.rbegin(); it != spectrogramCache.rend(); ++it)
    {
        if (it->start == span.start && it->length == span.length && sameBand (it->lowHz, band.low)
            && sameBand (it->highHz, band.high) && it->linearHz == linearHz
            && lab::plots::withinTwoPixels (it->width, width) && lab::plots::withinTwoPixels (it->height, height))
            return it->tile;
    }
    return nullptr;
}
