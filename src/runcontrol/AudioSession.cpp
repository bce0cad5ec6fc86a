/*
 * Decides whether two platform snapshots describe the same audio session. sameAudioConfiguration
 * settles the platform first, then the numbers through numbersMatch, the two texts, and finally
 * the routes through sameRoutes. Past the platform check, a missing or mistyped value counts as a
 * difference, even when both snapshots lack it.
 */
#include "runcontrol/AudioSession.h"

#include "model/Json.h"

#include <cmath>

namespace lab::mobilePlatform
{
namespace
{
// A value that is no object gives void, just as a missing key does, so callers need one test for
// both.
juce::var valueOf (const juce::var& object, const char* key)
{
    return isJsonObject (object) ? object.getProperty (key, {}) : juce::var();
}

// Entries are compared by position, so the same ports in another order count as a change; two
// empty arrays match.
bool sameRoutes (const juce::var& a, const juce::var& b, const char* key)
{
    const auto left = valueOf (a, key);
    const auto right = valueOf (b, key);
    if (! left.isArray() || ! right.isArray() || left.size() != right.size())
        return false;
    for (int i = 0; i < left.size(); ++i)
    {
        for (const char* field : { "uid", "type", "channels" })
        {
            const auto x = valueOf (left[i], field);
            const auto y = valueOf (right[i], field);
            if (x.isVoid() || y.isVoid() || x != y)
                return false;
        }
    }
    return true;
}
} // namespace

bool numbersMatch (const juce::var& a, const juce::var& b, const juce::String& key, double tolerance)
{
    const auto x = valueOf (a, key.toRawUTF8());
    const auto y = valueOf (b, key.toRawUTF8());
    if (! isJsonNumber (x) || ! isJsonNumber (y))
        return false;
    const double left = x, right = y;
    return std::isfinite (left) && std::isfinite (right) && std::abs (left - right) <= tolerance;
}

bool sameAudioConfiguration (const juce::var& a, const juce::var& b)
{
    const auto platform = valueOf (a, "platform");
    if (platform != valueOf (b, "platform"))
        return false;
    if (platform.isString() && platform.toString() == "desktop_preview")
        return true;

    // The rate may drift by 0.1, so 48000 and 47999.95 agree, while channel counts must be equal.
    if (! numbersMatch (a, b, "sample_rate", 0.1) || ! numbersMatch (a, b, "io_buffer_duration_seconds", 1.0e-6)
        || ! numbersMatch (a, b, "input_channels", 0.0) || ! numbersMatch (a, b, "output_channels", 0.0))
        return false;

    for (const char* key : { "category", "mode" })
    {
        const auto x = valueOf (a, key);
        const auto y = valueOf (b, key);
        if (! x.isString() || ! y.isString() || x.toString() != y.toString())
            return false;
    }

    const auto routeA = valueOf (a, "route");
    const auto routeB = valueOf (b, "route");
    return sameRoutes (routeA, routeB, "inputs") && sameRoutes (routeA, routeB, "outputs");
}
} // namespace lab::mobilePlatform
