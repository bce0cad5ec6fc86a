#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace lab::fuzz
{
namespace
{
struct Scratch
{
    Scratch()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("zolv-fuzz-" + juce::String ((int) ::getpid())))
    {
        folder.deleteRecursively();
        folder.createDirectory();
    }
    ~Scratch() { folder.deleteRecursively(); }
    juce::File folder;
};
} // namespace

juce::File scratchFolder()
{
    static Scratch scratch;
    return scratch.folder;
}

juce::File writeInput (const juce::String& name, const uint8_t* data, size_t size)
{
    // Plain stdio: JUCE's file writer syncs every file to the disk, which would slow fuzzing down
    // a hundredfold.
    const auto file = scratchFolder().getChildFile (name);
    if (auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb"))
    {
        if (size > 0)
            std::fwrite (data, 1, size, out);
        std::fclose (out);
    }
    return file;
}

void initialiseMessageThread()
{
    static auto* manager = juce::MessageManager::getInstance();
    juce::ignoreUnused (manager);
}

juce::String rawText (const uint8_t* data, size_t size)
{
    // Bounded by the input's size: the input holds no terminating zero of its own.
    const auto* text = reinterpret_cast<const char*> (data);
    const auto length = (int) juce::jmin (::strnlen (text, size), (size_t) std::numeric_limits<int>::max());
    return length > 0 ? juce::String::fromUTF8 (text, length) : juce::String();
}
} // namespace lab::fuzz
