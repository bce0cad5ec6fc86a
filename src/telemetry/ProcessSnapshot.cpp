// The process snapshot of the resource sampler, read from Linux's /proc and getrusage.

#include "telemetry/ProcessSnapshot.h"
#include "telemetry/TestTrace.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace lab::telemetry
{
namespace procfs
{
// Only four of the blank-separated tokens after the last ')' are converted, by position. For "7 (a
// b) S 1 ..." the walk starts after "(a b)", so "S" has index 0 and "1" index 1.
StatFields parseStatLine (const std::string& text)
{
    StatFields fields;
    const auto close = text.rfind (')');
    // Without a ')' there is no anchor to count from, so the result keeps ok false.
    if (close == std::string::npos)
        return fields;

    // Fields after the command name, counted from 0 = field 3 ("state") of proc(5).
    constexpr int userIndex = 11, systemIndex = 12, niceIndex = 16, threadsIndex = 17;
    const char* p = text.c_str() + close + 1;
    const char* const end = text.c_str() + text.size();
    int index = 0;
    int found = 0;

    // threadsIndex is the highest position wanted, so the rest of the line is not looked at.
    while (p < end && index <= threadsIndex)
    {
        while (p < end && (*p == ' ' || *p == '\n'))
            ++p;
        if (p >= end)
            break;
        const char* tokenStart = p;
        while (p < end && *p != ' ' && *p != '\n')
            ++p;

        if (index == userIndex || index == systemIndex || index == niceIndex || index == threadsIndex)
        {
            const std::string token (tokenStart, p);
            char* parsedEnd = nullptr;
            errno = 0;
            const long long value = std::strtoll (token.c_str(), &parsedEnd, 10);
            // A token must be a whole number in range: "12x", an empty conversion and an overflow
            // all end the parse. Fields stored before that stay filled in, so callers must test ok
            // before using a value.
            if (errno != 0 || parsedEnd == token.c_str() || *parsedEnd != '\0')
                return fields;

            if (index == userIndex) fields.userTicks = value;
            else if (index == systemIndex) fields.systemTicks = value;
            else if (index == niceIndex) fields.nice = value;
            else fields.threadCount = value;
            ++found;
        }
        ++index;
    }

    // A line that ends before index 17 yields at most three hits and so stays not ok.
    fields.ok = found == 4;
    return fields;
}

// With the text "500 120 30" and a page size of 4096, the second number gives 120 * 4096 = 491520
// bytes.
std::int64_t residentBytesFromStatm (const std::string& text, std::int64_t pageSize)
{
    const char* p = text.c_str();
    char* end = nullptr;
    // Converted only to move end past the first field; the value is dropped.
    std::strtoll (p, &end, 10);
    if (end == p)
        return -1;
    p = end;
    // strtoll sets errno on failure but does not clear it, so a range error from the first field
    // would otherwise be blamed on this one.
    errno = 0;
    const long long pages = std::strtoll (p, &end, 10);
    // The order matters: pageSize is checked before it is used as divisor, and the division finds
    // an overflow before the multiplication could cause it.
    if (end == p || errno != 0 || pages < 0 || pageSize <= 0
        || pages > std::numeric_limits<std::int64_t>::max() / pageSize)
        return -1;
    return static_cast<std::int64_t> (pages) * pageSize;
}

// Gathers the file in a stack buffer and copies it to text once at the end. A longer file is cut
// to its first 4096 bytes and still counts as read; on failure text is left empty.
bool readProcFile (const char* path, std::string& text)
{
    text.clear();
    const int fd = ::open (path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;

    char buffer[4096];
    ssize_t total = 0;
    for (;;)
    {
        const auto n = ::read (fd, buffer + total, sizeof (buffer) - static_cast<size_t> (total));
        // A signal interrupted the read before any byte arrived, so it is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and ends the loop normally; a negative count is an error and
        // discards what was gathered.
        if (n <= 0)
        {
            ::close (fd);
            if (n < 0)
                return false;
            break;
        }
        total += n;
        if (static_cast<size_t> (total) == sizeof (buffer))
        {
            ::close (fd);
            break;
        }
    }
    text.assign (buffer, static_cast<size_t> (total));
    // An empty file counts as unreadable, so callers that get true have at least one byte to
    // parse.
    return total > 0;
}
} // namespace procfs

namespace
{
// A void var stands for "unknown", which keeps NaN, infinity and negative times out of the later
// percentage arithmetic.
juce::var nonNegativeSeconds (double seconds)
{
    if (! std::isfinite (seconds) || seconds < 0.0)
        return {};
    return seconds;
}

// Keeps thread directories such as "1234" and turns away "." and "..", which the listing also
// returns.
bool isNumericName (const char* name)
{
    if (*name == '\0')
        return false;
    for (; *name != '\0'; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}
} // namespace

// Every key is first set to a default, then getrusage, statm and the task directory each overwrite
// their own keys on success. One failing source therefore leaves the others intact and the
// object's shape unchanged.
juce::var sampleProcess()
{
    auto* object = new juce::DynamicObject();
    // The var takes a reference at once, so the raw pointer stays valid for as long as snapshot
    // lives.
    juce::var snapshot (object);

    object->setProperty ("scope", "current_process");
    object->setProperty ("cpu_counter", "cumulative_user_plus_system_seconds");
    object->setProperty ("logical_cpu_count", juce::jmax (1, juce::SystemStats::getNumCpus()));
    object->setProperty ("process_cpu_seconds", juce::var());
    object->setProperty ("memory_bytes", juce::var());
    object->setProperty ("memory_metric", "resident_size");
    object->setProperty ("thread_count", juce::var());
    object->setProperty ("thread_sampling_available", false);
    object->setProperty ("truncated_thread_count", 0);
    object->setProperty ("failed_thread_reads", 0);
    object->setProperty ("limitations",
                         "Samples cover this host process only. Out-of-process AUv3 workers and OS/kernel tasks "
                         "are excluded. Thread states and priorities are sampled snapshots, not complete scheduler "
                         "history. Threads that start and finish between samples may be absent; their CPU time "
                         "remains in the process total.");

    // Process times: user plus system, microsecond resolution.
    rusage usage {};
    if (::getrusage (RUSAGE_SELF, &usage) == 0)
    {
        // For example 1 s 500000 us of user time and 0 s 250000 us of system time give 1.75.
        const double seconds = static_cast<double> (usage.ru_utime.tv_sec) + static_cast<double> (usage.ru_utime.tv_usec) * 1e-6
                             + static_cast<double> (usage.ru_stime.tv_sec) + static_cast<double> (usage.ru_stime.tv_usec) * 1e-6;
        object->setProperty ("process_cpu_seconds", nonNegativeSeconds (seconds));
    }

    std::string text;
    if (procfs::readProcFile ("/proc/self/statm", text))
    {
        const auto bytes = procfs::residentBytesFromStatm (text, static_cast<std::int64_t> (::sysconf (_SC_PAGESIZE)));
        if (bytes >= 0)
            object->setProperty ("memory_bytes", static_cast<juce::int64> (bytes));
    }

    juce::Array<juce::var> rows;
    if (auto* directory = ::opendir ("/proc/self/task"))
    {
        // The fallback keeps the divisor positive when sysconf reports an error. At 100 ticks per
        // second, 250 ticks become 2.5 s.
        const long ticksPerSecond = ::sysconf (_SC_CLK_TCK) > 0 ? ::sysconf (_SC_CLK_TCK) : 100;
        int count = 0;
        int failedReads = 0;
        char path[320];

        while (auto* entry = ::readdir (directory))
        {
            if (! isNumericName (entry->d_name))
                continue;
            ++count;
            // Threads beyond the row limit are still counted but not read, so thread_count covers
            // the whole listing while the cost of a sample stays bounded.
            if (rows.size() >= TestTrace::maxThreadRowsRead)
                continue;

            std::snprintf (path, sizeof (path), "/proc/self/task/%s/stat", entry->d_name);
            // Created anew for each thread, so a failed read leaves ok false instead of showing
            // the previous thread's numbers.
            procfs::StatFields fields;
            if (procfs::readProcFile (path, text))
                fields = procfs::parseStatLine (text);
            if (! fields.ok)
            {
                ++failedReads; // the thread ended between the listing and the read
                continue;
            }

            auto* row = new juce::DynamicObject();
            row->setProperty ("id", juce::String (entry->d_name));
            row->setProperty ("cpu_seconds",
                              nonNegativeSeconds (static_cast<double> (fields.userTicks + fields.systemTicks)
                                                  / static_cast<double> (ticksPerSecond)));
            row->setProperty ("state", "active");
            row->setProperty ("state_code", 0);
            row->setProperty ("policy", juce::var());
            row->setProperty ("name", juce::var());
            row->setProperty ("priority", static_cast<int> (fields.nice));
            row->setProperty ("current_priority", juce::var());

            std::snprintf (path, sizeof (path), "/proc/self/task/%s/comm", entry->d_name);
            if (procfs::readProcFile (path, text))
            {
                // The kernel ends the name with a newline. If nothing remains after trimming, the
                // void default stays.
                while (! text.empty() && (text.back() == '\n' || text.back() == '\0'))
                    text.pop_back();
                if (! text.empty())
                    row->setProperty ("name", juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
            }
            rows.add (juce::var (row));
        }
        ::closedir (directory);

        // Set only when the directory opened; otherwise thread_count stays void and
        // thread_sampling_available false, which tells "not measured" from a real count.
        object->setProperty ("thread_count", count);
        object->setProperty ("thread_sampling_available", true);
        object->setProperty ("truncated_thread_count", juce::jmax (0, count - rows.size()));
        object->setProperty ("failed_thread_reads", failedReads);
    }

    object->setProperty ("sampled_thread_count", rows.size());
    object->setProperty ("threads", rows);
    return snapshot;
}
} // namespace lab::telemetry
