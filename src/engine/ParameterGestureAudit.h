#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace lab
{
// Watches the parameter notifications one processor sends to its host and counts anomalies in the
// begin/end pairing of gestures. Attached from construction to destruction; the processor must
// outlive the audit. The listener overrides may be called from any thread at the same time: they
// only exchange one open flag and increment counters (no lock, no allocation).
class ParameterGestureAudit : public juce::AudioProcessorListener
{
public:
    static constexpr int maximumTrackedParameters = 65536;

    explicit ParameterGestureAudit (juce::AudioProcessor& processor);
    ~ParameterGestureAudit() override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    // A snapshot of the counts as a new object (keys in a fixed order, see the .cpp). Safe to call
    // while notifications arrive; the numbers may then be mid-update.
    juce::var report() const;

    // True when the report's status is "observed_anomalies".
    bool hasAnomalies() const noexcept;

    int getInitialParameterCount() const noexcept { return initialParameterCount; }
    int getTrackedParameterCount() const noexcept { return trackedParameterCount; }

private:
    // Returns the tracked index the notification refers to, or -1 when it counted as invalid or
    // untracked.
    int classify (int parameterIndex) noexcept;

    juce::AudioProcessor& processor;
    const int initialParameterCount;
    const int trackedParameterCount;
    std::unique_ptr<std::atomic<std::uint8_t>[]> openGesture;

    std::atomic<std::int64_t> beginCount { 0 };
    std::atomic<std::int64_t> endCount { 0 };
    std::atomic<std::int64_t> valueChangeCount { 0 };
    std::atomic<std::int64_t> unmatchedEndCount { 0 };
    std::atomic<std::int64_t> duplicateBeginCount { 0 };
    std::atomic<std::int64_t> invalidParameterIndexCount { 0 };
    std::atomic<std::int64_t> untrackedParameterEventCount { 0 };
    std::atomic<std::int64_t> parameterInfoChangeCount { 0 };

    JUCE_DECLARE_NON_COPYABLE (ParameterGestureAudit)
};
} // namespace lab
