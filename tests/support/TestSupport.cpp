/*
 * Gives tests their folders, a message loop that runs for a while or until a condition holds, and
 * small readers for JSON keys, file names, exception messages and open descriptors. The storage
 * path is read from the environment at each call, so it follows the variable from test to test.
 */
#include "support/TestSupport.h"

#include <cstdlib>
#include <exception>

namespace lab::test
{
juce::File testStorageFolder()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("ZOLV_MOBILE_STORAGE", {}));
}

juce::File makeTempFolder (const juce::String& name)
{
    // Anything already there under this name is deleted, so a second call with the same name in
    // one test empties the first folder.
    auto folder = testStorageFolder().getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

juce::Array<juce::File> temporaryFilesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*.tmp");
}

juce::File sourceFolder() { return juce::File (ZOLV_SOURCE_DIR); }
juce::File binaryFolder() { return juce::File (ZOLV_BINARY_DIR); }

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        // The condition gets a last look after the deadline, as it may have come true since the
        // loop's test.
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

juce::StringArray fileNamesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    return names;
}

std::string exceptionMessageOf (const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "(no exception)";
}

int openDescriptorsOn (const juce::File& file)
{
    // Linux lists each open descriptor as a symbolic link in /proc/self/fd; a file opened twice
    // counts twice.
    int count = 0;
    for (const auto& link : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false))
        if (link.getLinkedTarget() == file)
            ++count;
    return count;
}
} // namespace lab::test
