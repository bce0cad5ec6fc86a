#pragma once

#include <cstdint>
#include <string>

namespace lab::telemetry::procfs
{
// The fields the sampler reads from one line of /proc/<pid>/stat or /proc/self/task/<tid>/stat.
struct StatFields
{
    bool ok = false;
    std::int64_t userTicks = 0;
    std::int64_t systemTicks = 0;
    std::int64_t nice = 0;
    std::int64_t threadCount = 0;
};

// Parses a stat line. The command name in parentheses may hold spaces and parentheses itself, so
// the fields are counted from the last ')'. Returns ok false for a line that is cut short.
StatFields parseStatLine (const std::string& text);

// The resident size in bytes from the text of /proc/self/statm (its second field, in pages);
// -1 when the text holds no such field, the page size is not positive or the product does not
// fit 64 bits.
std::int64_t residentBytesFromStatm (const std::string& text, std::int64_t pageSize);

// Reads a small file of /proc (at most 4 KiB) into text; false when it cannot be read.
bool readProcFile (const char* path, std::string& text);
} // namespace lab::telemetry::procfs
