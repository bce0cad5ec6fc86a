/*
 * Loads a raw state file into memory in one go, checking its length before allocating and its end
 * after reading, so the result is either the whole file or an exception.
 */
#include "engine/RawStateFile.h"

#include "engine/InstanceSlot.h"
#include "model/RegularFile.h"

#include <stdexcept>

namespace lab
{
juce::MemoryBlock readRawStateFile (const juce::File& file)
{
    const auto opened = openRegularFileStream (file);
    if (opened == nullptr)
        throw std::runtime_error ("Cannot read state");
    auto& stream = *opened;
    const auto size = stream.getTotalLength();
    // Exactly the limit is accepted. Checking here also keeps the int casts below in range.
    if (size > InstanceSlot::maxEditedStateBytes)
        throw std::runtime_error ("Raw plug-in state exceeds 16 MiB");
    if (size < 0)
        throw std::runtime_error ("Cannot read state");

    juce::MemoryBlock state ((size_t) size);
    if (size > 0 && stream.read (state.getData(), (int) size) != (int) size)
        throw std::runtime_error ("Cannot read state");
    // A file that grew while it was read is not taken half.
    char extra = 0;
    if (stream.read (&extra, 1) != 0)
        throw std::runtime_error ("Raw plug-in state exceeds 16 MiB");
    return state;
}
} // namespace lab
