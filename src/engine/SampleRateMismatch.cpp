/*
 * Decides whether a device's actual rate differs enough from the requested one to report, and
 * words the messages. The text functions rely on the mismatch flag set by detectSampleRateMismatch
 * and return an empty string without it.
 */
#include "engine/SampleRateMismatch.h"

#include <cmath>

namespace lab
{
juce::String roundedRate (double rate)
{
    const double rounded = std::round (rate);
    // The bound lies just below 2^63, beyond which the integer cast would be undefined. NaN fails
    // the comparison and also takes the floating-point branch.
    return std::abs (rounded) < 9.0e18 ? juce::String (static_cast<juce::int64> (rounded)) : juce::String (rounded, 0);
}

SampleRateMismatch detectSampleRateMismatch (double requestedRate, double actualRate)
{
    // 44100 against 44100.5 passes as equal; 44100 against 48000 is a mismatch.
    if (std::isfinite (requestedRate) && std::isfinite (actualRate) && requestedRate > 0.0 && actualRate > 0.0
        && std::abs (actualRate - requestedRate) >= 1.0)
        return { true, requestedRate, actualRate };
    return {};
}

juce::String rateWarningText (const SampleRateMismatch& rates)
{
    if (! rates.mismatch)
        return {};
    const auto requested = roundedRate (rates.requestedRate);
    return "Warning: Live audio device ran at " + roundedRate (rates.actualRate) + " Hz instead of requested " + requested
         + " Hz (hardware rate applied; use Offline render or a " + requested + " Hz audio interface).\n";
}

juce::String rateFallbackText (const SampleRateMismatch& rates, const juce::String& prefix, const juce::String& suffix)
{
    if (! rates.mismatch)
        return {};
    auto text = prefix + " " + roundedRate (rates.actualRate) + " Hz (requested " + roundedRate (rates.requestedRate)
              + " Hz unavailable)";
    if (suffix.isNotEmpty())
        text += " / " + suffix;
    return text;
}
} // namespace lab
