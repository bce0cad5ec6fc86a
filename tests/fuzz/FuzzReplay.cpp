// The plain driver of a fuzz target in the normal build: replays every file of the folders and
// files named on the command line through the target, each input in a heap block of exactly its
// size (so a read past its end is caught under AddressSanitizer). Fails when it finds no input.
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

int main (int argc, char** argv)
{
    std::vector<juce::File> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const juce::File path (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        if (path.isDirectory())
        {
            for (const auto& entry : juce::RangedDirectoryIterator (path, true, "*", juce::File::findFiles))
                inputs.push_back (entry.getFile());
        }
        else if (path.existsAsFile())
        {
            inputs.push_back (path);
        }
        else
        {
            std::fprintf (stderr, "No such input: %s\n", argv[i]);
            return 1;
        }
    }
    std::sort (inputs.begin(), inputs.end());
    if (inputs.empty())
    {
        std::fprintf (stderr, "No inputs to replay\n");
        return 1;
    }

    for (const auto& file : inputs)
    {
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
        {
            std::fprintf (stderr, "Cannot read %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf ("%s (%d bytes)\n", file.getFullPathName().toRawUTF8(), (int) bytes.getSize());
        std::fflush (stdout);
        const auto size = bytes.getSize();
        std::unique_ptr<uint8_t[]> exact (new uint8_t[size > 0 ? size : 1]);
        std::memcpy (exact.get(), bytes.getData(), size);
        LLVMFuzzerTestOneInput (exact.get(), size);
    }
    std::printf ("Replayed %d inputs\n", (int) inputs.size());
    return 0;
}
