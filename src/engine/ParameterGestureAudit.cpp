/*
 * Listens to one processor, counts its parameter notifications and turns the counts into a report.
 * Gesture begins and ends pass through classify, which yields the index of a tracked parameter or
 * -1, and a flag per tracked parameter then shows whether begins and ends alternate. Counters and
 * flags are atomic, so notifications may come from several threads without a lock, even while a
 * report is taken. The processor must outlive this object, which detaches itself on destruction.
 */
#include "engine/ParameterGestureAudit.h"

#include <algorithm>

namespace lab
{
ParameterGestureAudit::ParameterGestureAudit (juce::AudioProcessor& watched)
    : processor (watched),
      initialParameterCount (watched.getParameters().size()),
      trackedParameterCount (std::min (initialParameterCount, maximumTrackedParameters))
{
    // Without tracked parameters no flags exist; classify then returns -1 for every index, so they
    // are not touched.
    if (trackedParameterCount > 0)
    {
        openGesture.reset (new std::atomic<std::uint8_t>[(size_t) trackedParameterCount]);
        // Set explicitly, since before C++20 new leaves atomics uninitialised.
        for (int i = 0; i < trackedParameterCount; ++i)
            openGesture[(size_t) i].store (0, std::memory_order_relaxed);
    }
    // Attached last, because a notification may arrive at once and needs the flags ready.
    processor.addListener (this);
}

ParameterGestureAudit::~ParameterGestureAudit()
{
    processor.removeListener (this);
}

// The bounds are those captured at construction. With 10 parameters of which 8 are tracked, index
// 7 is returned, 8 counts as untracked, and 10 or -1 as invalid.
int ParameterGestureAudit::classify (int parameterIndex) noexcept
{
    if (parameterIndex < 0 || parameterIndex >= initialParameterCount)
    {
        invalidParameterIndexCount.fetch_add (1, std::memory_order_relaxed);
        return -1;
    }
    if (parameterIndex >= trackedParameterCount)
    {
        untrackedParameterEventCount.fetch_add (1, std::memory_order_relaxed);
        return -1;
    }
    return parameterIndex;
}

void ParameterGestureAudit::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    valueChangeCount.fetch_add (1, std::memory_order_relaxed);
    // Called only for its counting of invalid and untracked indices; value changes do not touch
    // the flags.
    classify (parameterIndex);
}

void ParameterGestureAudit::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.parameterInfoChanged)
        parameterInfoChangeCount.fetch_add (1, std::memory_order_relaxed);
}

void ParameterGestureAudit::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    beginCount.fetch_add (1, std::memory_order_relaxed);
    const int index = classify (parameterIndex);
    // Setting the flag and learning its old value is one atomic step, so of two simultaneous
    // begins exactly one counts as the duplicate. Gestures do not nest: begin, begin, end gives
    // one duplicate, no unmatched end and nothing left open.
    if (index >= 0 && openGesture[(size_t) index].exchange (1, std::memory_order_acq_rel) == 1)
        duplicateBeginCount.fetch_add (1, std::memory_order_relaxed);
}

void ParameterGestureAudit::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    endCount.fetch_add (1, std::memory_order_relaxed);
    const int index = classify (parameterIndex);
    // An end on a closed gesture leaves the flag at 0, so the next begin is still a regular one.
    if (index >= 0 && openGesture[(size_t) index].exchange (0, std::memory_order_acq_rel) == 0)
        unmatchedEndCount.fetch_add (1, std::memory_order_relaxed);
}

bool ParameterGestureAudit::hasAnomalies() const noexcept
{
    // Untracked events and parameter-info changes limit the coverage but are no anomalies.
    return unmatchedEndCount.load() > 0 || duplicateBeginCount.load() > 0 || invalidParameterIndexCount.load() > 0;
}

juce::var ParameterGestureAudit::report() const
{
    // Each is loaded once, so the status below agrees with the numbers reported beside it.
    // Notifications arriving between the loads can still make the counts belong to slightly
    // different moments.
    const auto unmatched = unmatchedEndCount.load();
    const auto duplicates = duplicateBeginCount.load();
    const auto invalid = invalidParameterIndexCount.load();
    const auto untracked = untrackedParameterEventCount.load();
    const auto infoChanges = parameterInfoChangeCount.load();

    int open = 0;
    for (int i = 0; i < trackedParameterCount; ++i)
        if (openGesture[(size_t) i].load (std::memory_order_relaxed) != 0)
            ++open;

    const bool anomalies = unmatched > 0 || duplicates > 0 || invalid > 0;
    // Separate from the status: a processor with more parameters than the limit can be "measured"
    // without anomalies and still have incomplete coverage.
    const bool coverageComplete = trackedParameterCount == initialParameterCount && infoChanges == 0 && invalid == 0
                                  && untracked == 0;

    auto* object = new juce::DynamicObject();
    // The var holds a counted reference from here on, so the object needs no delete.
    juce::var result (object);
    object->setProperty ("status", anomalies ? "observed_anomalies" : "measured");
    object->setProperty ("initial_parameter_count", initialParameterCount);
    object->setProperty ("tracked_parameter_count", trackedParameterCount);
    object->setProperty ("maximum_tracked_parameters", maximumTrackedParameters);
    object->setProperty ("begin_count", (juce::int64) beginCount.load());
    object->setProperty ("end_count", (juce::int64) endCount.load());
    object->setProperty ("value_change_count", (juce::int64) valueChangeCount.load());
    object->setProperty ("unmatched_end_count", (juce::int64) unmatched);
    object->setProperty ("duplicate_begin_count", (juce::int64) duplicates);
    object->setProperty ("open_gesture_count", open);
    object->setProperty ("invalid_parameter_index_count", (juce::int64) invalid);
    object->setProperty ("untracked_parameter_event_count", (juce::int64) untracked);
    object->setProperty ("parameter_info_change_count", (juce::int64) infoChanges);
    object->setProperty ("coverage_complete", coverageComplete);
    object->setProperty ("scope",
                         "Notifications delivered to this listener during its attached lifetime; fixed parameter "
                         "indices captured at attachment.");
    object->setProperty ("interpretation",
                         "An unmatched end may belong to a gesture begun before observation. An open gesture at a "
                         "snapshot may still be in progress. Parameter-info changes can invalidate index identity "
                         "and reduce coverage. Counts describe host notifications, not audio quality or plug-in "
                         "internal behavior.");
    return result;
}
} // namespace lab
