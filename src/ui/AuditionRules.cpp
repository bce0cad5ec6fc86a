/*
 * Finds the timeline file beside a recording and turns a playback time into a sample position.
 */
#include "ui/AuditionRules.h"

#include "model/RunFolderFiles.h"

#include <algorithm>
#include <cmath>

namespace lab::audition
{
juce::File timelineFileFor (const juce::File& wavFile)
{
    if (wavFile == juce::File())
        return {};
    const auto folder = wavFile.getParentDirectory();
    if (wavFile.getFileName() == lab::runFiles::nullResidual)
    {
        const auto reference = folder.getChildFile ("reference").getChildFile (lab::runFiles::midiTimeline);
        // The fallback path is returned without checking that it exists.
        return reference.existsAsFile() ? reference : folder.getChildFile ("online").getChildFile (lab::runFiles::midiTimeline);
    }
    return folder.getChildFile (lab::runFiles::midiTimeline);
}

double cursorSample (double positionSeconds, double sampleRate, juce::int64 length) noexcept
{
    // Written as a negation so that a NaN rate is refused too.
    if (! (sampleRate > 0.0))
        return -1.0;
    const double last = (double) std::max<juce::int64> (length - 1, 0);
    const double position = positionSeconds * sampleRate;
    // With 48000 samples at 48000 Hz, 2 s gives 96000 and is held at 47999; NaN gives 0.
    return std::isfinite (position) ? std::clamp (position, 0.0, last) : (position > 0.0 ? last : 0.0);
}
} // namespace lab::audition
