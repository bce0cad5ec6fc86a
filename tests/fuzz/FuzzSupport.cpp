#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <string>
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
    const auto file = scratchFolder().getChildFile (name);
    file.replaceWithData (data, size);
    return file;
}

void initialiseMessageThread()
{
    static auto* manager = juce::MessageManager::getInstance();
    juce::ignoreUnused (manager);
}

juce::String rawText (const uint8_t* data, size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    return juce::String (juce::CharPointer_UTF8 (bytes.c_str()));
}
} // namespace lab::fuzz
