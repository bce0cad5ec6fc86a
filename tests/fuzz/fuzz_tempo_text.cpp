// Tempo text from the editor, and its text and summary written back.
#include "FuzzSupport.h"

#include "model/TempoText.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto result = lab::parseTempoText (lab::fuzz::rawText (data, size));
    if (result.ok)
    {
        const auto text = lab::tempoPointsText (result.points);
        juce::ignoreUnused (lab::tempoSummaryText (result.points, 120.0));
        juce::ignoreUnused (lab::parseTempoText (text));
        juce::ignoreUnused (lab::withBeatZeroBpm (result.points, 90.0));
    }
    return 0;
}
