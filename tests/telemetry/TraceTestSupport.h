/*
 * Builds process snapshots by hand and reads exported JSON back, so that trace tests can work on
 * exact, repeatable data. Thread rows, written out or made by manyThreads, go into makeSnapshot,
 * which derives the count fields from them, while readExported parses what an export left on disk.
 */
#pragma once

#include "telemetry/TestTrace.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace lab::test
{
// A snapshot as the process layer returns it, with the given process CPU seconds and thread rows
// (id, cpu seconds, name; an empty name leaves "name" null).
struct FakeThread
{
    juce::String id;
    juce::var cpuSeconds;
    juce::String name;
};

// A negative threadCount means as many threads as rows. A larger one imitates a process with more
// threads than were sampled: 3 rows with threadCount 5 give thread_count 5, sampled_thread_count 3
// and truncated_thread_count 2.
inline juce::var makeSnapshot (juce::var processCpuSeconds, const std::vector<FakeThread>& threads,
                               int threadCount = -1, int logicalCpus = 4)
{
    auto* object = new juce::DynamicObject();
    // The var shares ownership of the reference-counted object, so the raw pointer stays usable
    // while snapshot lives.
    juce::var snapshot (object);
    object->setProperty ("scope", "current_process");
    object->setProperty ("cpu_counter", "cumulative_user_plus_system_seconds");
    object->setProperty ("logical_cpu_count", logicalCpus);
    object->setProperty ("process_cpu_seconds", processCpuSeconds);
    // Widened before the shift, because 1 << 32 does not fit an int.
    object->setProperty ("memory_bytes", static_cast<juce::int64> (1) << 32);
    object->setProperty ("memory_metric", "resident_size");
    const int count = threadCount < 0 ? static_cast<int> (threads.size()) : threadCount;
    object->setProperty ("thread_count", count);
    object->setProperty ("thread_sampling_available", true);
    object->setProperty ("truncated_thread_count", juce::jmax (0, count - static_cast<int> (threads.size())));
    object->setProperty ("failed_thread_reads", 0);
    object->setProperty ("limitations", "test");
    juce::Array<juce::var> rows;
    for (const auto& thread : threads)
    {
        auto* row = new juce::DynamicObject();
        row->setProperty ("id", thread.id);
        row->setProperty ("cpu_seconds", thread.cpuSeconds);
        row->setProperty ("state", "active");
        row->setProperty ("state_code", 0);
        row->setProperty ("policy", juce::var());
        row->setProperty ("name", thread.name.isEmpty() ? juce::var() : juce::var (thread.name));
        row->setProperty ("priority", 0);
        row->setProperty ("current_priority", juce::var());
        rows.add (juce::var (row));
    }
    object->setProperty ("sampled_thread_count", rows.size());
    object->setProperty ("threads", rows);
    return snapshot;
}

// Ids count up from 1000 and are therefore distinct; names stay empty, so they become null in a
// snapshot.
inline std::vector<FakeThread> manyThreads (int count, double seconds)
{
    std::vector<FakeThread> threads;
    for (int i = 0; i < count; ++i)
        threads.push_back ({ juce::String (1000 + i), seconds, {} });
    return threads;
}

// Reads an exported one-line JSON file.
inline juce::var readExported (const juce::File& file)
{
    // A missing file or malformed text gives a void var, not an exception.
    return juce::JSON::parse (file.loadFileAsString());
}
} // namespace lab::test
