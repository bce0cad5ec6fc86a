/*
 * Gives access to two groups of embedded files through one shared lookup and one shared bounds
 * check; the public functions only pick their group's generated tables. A caller can walk a group
 * by index from 0 to the count minus 1, take an identifier and pass it to the group's lookup for
 * the bytes.
 */
#include "model/Resources.h"

#include "ZolvImageData.h"
#include "ZolvMidiData.h"

#include <algorithm>
#include <cstring>

namespace lab::resources
{
namespace
{
// JUCE's generated lookup matches a hash of the name only, so a different text with the same
// hash would find a resource: accept only the names on the group's list.
const char* lookup (const char* (*find) (const char*, int&), const char* const* names, int count,
                    const char* identifier, int& size)
{
    // Cleared before the checks, so each early return leaves size 0 beside the null.
    size = 0;
    if (identifier == nullptr || *identifier == 0)
        return nullptr;
    if (std::none_of (names, names + count, [identifier] (const char* name) { return std::strcmp (name, identifier) == 0; }))
        return nullptr;
    // The size goes into a local first, so a failed find cannot leave a stray value in the
    // caller's size.
    int found = 0;
    const auto* data = find (identifier, found);
    if (data == nullptr || found < 0)
        return nullptr;
    size = found;
    return data;
}

const char* listEntry (const char* const* list, int count, int index)
{
    return index >= 0 && index < count ? list[index] : nullptr;
}
} // namespace

const char* namedImage (const char* identifier, int& size)
{
    return lookup (&ZolvImageData::getNamedResource, ZolvImageData::namedResourceList,
                   ZolvImageData::namedResourceListSize, identifier, size);
}

const char* namedMidiFile (const char* identifier, int& size)
{
    return lookup (&ZolvMidiData::getNamedResource, ZolvMidiData::namedResourceList,
                   ZolvMidiData::namedResourceListSize, identifier, size);
}

int imageCount() { return ZolvImageData::namedResourceListSize; }

const char* imageIdentifier (int index)
{
    return listEntry (ZolvImageData::namedResourceList, ZolvImageData::namedResourceListSize, index);
}

const char* imageFileName (int index)
{
    // The identifier count bounds this list too, since the file names run parallel to the
    // identifiers, one for each.
    return listEntry (ZolvImageData::originalFilenames, ZolvImageData::namedResourceListSize, index);
}

int midiFileCount() { return ZolvMidiData::namedResourceListSize; }

const char* midiFileIdentifier (int index)
{
    return listEntry (ZolvMidiData::namedResourceList, ZolvMidiData::namedResourceListSize, index);
}

const char* midiFileName (int index)
{
    return listEntry (ZolvMidiData::originalFilenames, ZolvMidiData::namedResourceListSize, index);
}
} // namespace lab::resources
