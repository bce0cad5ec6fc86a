#pragma once

#include "support/TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace lab::test
{
// Sets (or, with no value, removes) an environment variable for the life of the object.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, std::optional<juce::String> value) : name (variableName)
    {
        if (const auto* old = std::getenv (name))
            previous = std::string (old);
        if (value)
            setenv (name, value->toRawUTF8(), 1);
        else
            unsetenv (name);
    }
    ~ScopedEnvironment()
    {
        if (previous)
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }
    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

// Copies a built plug-in (a VST3 bundle folder or a VST2 file) to destination, creating its parent.
inline juce::File copyPlugin (const juce::String& builtPath, const juce::File& destination)
{
    const juce::File source (builtPath);
    destination.getParentDirectory().createDirectory();
    const bool copied = source.isDirectory() ? source.copyDirectoryTo (destination) : source.copyFileTo (destination);
    jassertquiet (copied);
    return destination;
}

// The plug-in formats of the program: VST, then VST3.
inline void addProgramFormats (juce::AudioPluginFormatManager& formats)
{
    formats.addFormat (new juce::VSTPluginFormat());
    formats.addFormat (new juce::VST3PluginFormat());
}
} // namespace lab::test
