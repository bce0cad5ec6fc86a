/*
 * Checks the file's real location first, then hands an accepted file to the ordinary JSON reader.
 */
#include "model/SavedJson.h"

#include "model/Json.h"
#include "model/RegularFile.h"

namespace lab
{
juce::var readSavedJsonFile (const juce::File& file, const juce::File& storageRoot)
{
    require (isRegularFileInside (file, storageRoot), "File not found: " + file.getFullPathName());
    return readJsonFile (file);
}
} // namespace lab
