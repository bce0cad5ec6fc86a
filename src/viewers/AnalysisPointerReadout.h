#pragma once

#include "analysis/FrequencyTile.h"
#include "analysis/SpectrogramTile.h"
#include "analysis/StereoTiles.h"
#include "viewers/AnalysisPlotRanges.h"

#include <juce_core/juce_core.h>

// The text an analysis graph shows for the point under the pointer. Pure: no state, any thread.
namespace lab::plots
{
// What the readout reads besides the ranges: the recording's rate and the installed tiles (any of
// them may be null).
struct ReadoutSources
{
    double sampleRate = 0.0;
    const lab::evidence::SpectrogramTile* spectrogram = nullptr;
    const lab::evidence::StereoTile* stereo = nullptr;
    const lab::evidence::MidSideTile* midSide = nullptr;
    const lab::evidence::FrequencyTile* frequency = nullptr;
};

// The readout of graph (0 spectrogram, 1 stereo field, 2 mid / side, 3 frequencies) at the plot
// point (nx, ny), fractions 0..1 from the top left.
juce::String pointerReadoutText (int graph, const AnalysisPlotRanges& ranges, const ReadoutSources& sources, double nx,
                                 double ny);
} // namespace lab::plots
