#include "model/AtomicFile.h"

#include <cstdio>

namespace lab
{
bool replaceFileAtomically (const juce::File& source, const juce::File& target)
{
    if (! source.existsAsFile())
        return false;
    return std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

juce::File temporarySiblingFor (const juce::File& target)
{
    return target.getSiblingFile (target.getFileName() + ".tmp");
}
} // namespace lab
