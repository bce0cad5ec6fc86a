#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace lab
{
// Time spent over the first db beats of a ramp of B beats whose tempo moves linearly in beats
// from bpm0 to bpm1. db <= 0 gives 0.
double rampSeconds (double db, double B, double bpm0, double bpm1);

// The tempo map of one pass and the play head every hosted processor of that pass reads.
// Built from the "tempo" object of a run configuration at the pass's sample rate.
class Timeline : public juce::AudioPlayHead
{
public:
    struct Point
    {
        double beat = 0.0;       // quarter-note beats, 0 or more
        double bpm = 120.0;      // 10-600
        bool ramp = false;       // linear in beats to the next point's BPM
        double seconds = 0.0;    // from the start of the take
        juce::int64 sample = 0;  // llround (sample rate x seconds)
    };

    // Largest beat a tempo-map point may lie at. Far beyond any valid test (the tempo text allows
    // 100000 beats) and small enough that every point's sample fits a 64-bit position.
    static constexpr double maxPointBeat = 1.0e7;

    // Throws std::runtime_error on a bad tempo object: "Tempo mode must be steady or variable",
    // "BPM must be 10-600", "Tempo curve must be step or linear" or "Invalid tempo-map point".
    Timeline (const juce::var& configuration, double sampleRate);
    ~Timeline() override;

    // The transport position of the current position. Allocates nothing.
    juce::Optional<PositionInfo> getPosition() const override;

    double secondsAtBeat (double beat) const;
    double beatsAtSeconds (double seconds) const;

    // llround (secondsAtBeat (beat) x sample rate).
    juce::int64 sampleAtBeat (double beat) const;

    double getSampleRate() const noexcept { return sampleRate; }
    const std::vector<Point>& getPoints() const noexcept { return points; }

    // Written by the thread that renders the pass, before each (sub-)block.
    juce::int64 getCurrentPosition() const noexcept { return currentPosition; }
    void setCurrentPosition (juce::int64 sampleIndex) noexcept { currentPosition = sampleIndex; }

    bool isLive() const noexcept { return live; }
    void setLive (bool isLivePass) noexcept { live = isLivePass; }

private:
    double sampleRate;
    juce::int64 currentPosition = 0;
    bool live = false;
    std::vector<Point> points;

    JUCE_DECLARE_NON_COPYABLE (Timeline)
};
} // namespace lab
