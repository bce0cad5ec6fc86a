#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <string>

namespace lab::test
{
// A fresh folder for the running test; ZOLV_MOBILE_STORAGE points at it while the test runs.
juce::File testStorageFolder();

// A new empty folder inside the test's storage folder.
juce::File makeTempFolder (const juce::String& name);

// The temporary files an atomic writer left beside its targets in the folder ("*.tmp").
juce::Array<juce::File> temporaryFilesIn (const juce::File& folder);

// The project's source folder (for committed test data).
juce::File sourceFolder();
juce::File binaryFolder();

// Runs the message loop until the condition holds or the time runs out; returns the condition.
// Call only from the test body, never from inside a message callback.
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs);

// Runs the message loop for a while.
void pumpMessages (int milliseconds);

// The keys of a JSON object in their order (none for anything else).
juce::StringArray keysOf (const juce::var& object);

// The file names of the files, in their order.
juce::StringArray fileNamesOf (const juce::Array<juce::File>& files);

// The message of the std::exception the action throws, or "(no exception)".
std::string exceptionMessageOf (const std::function<void()>& action);

// How many descriptors of this process have the file open.
int openDescriptorsOn (const juce::File& file);
} // namespace lab::test
