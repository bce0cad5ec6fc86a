/*
 * Prints a self-check's outcome, sets the exit code and asks the application to quit, and provides
 * the file helpers that checks use for their output. The report functions share one order: print
 * and flush, set the return value where one applies, then quit. The file helpers signal failure by
 * throwing and leave the reporting to their caller.
 */
#include "smoke/SmokeReporting.h"

#include "model/Json.h"
#include "runcontrol/SavedTests.h"

#include <iostream>
#include <stdexcept>

namespace lab::smoke
{
namespace
{
void quitProgram()
{
    if (juce::JUCEApplicationBase::getInstance() != nullptr)
        juce::JUCEApplicationBase::quit();
}
} // namespace

void setReturnValue (int value)
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->setApplicationReturnValue (value);
}

void reportSuccess (const juce::String& line)
{
    std::cout << line << std::endl;
    quitProgram();
}

void reportFailure (const juce::String& message)
{
    std::cerr << message << std::endl;
    // Set before the quit request, so the value is in place when the application shuts down.
    setReturnValue (1);
    quitProgram();
}

juce::String reportLine (const juce::var& report)
{
    return juce::JSON::toString (report, true, 15);
}

int reportExitCode (const juce::String& status)
{
    return status == "measured" ? 0 : 1;
}

int reportTestRun (const juce::var& report)
{
    const auto exitCode = reportExitCode (lab::jsonString (report, "status", {}));
    std::cout << reportLine (report) << std::endl;
    setReturnValue (exitCode);
    quitProgram();
    return exitCode;
}

void savePreview (juce::Component& component, const juce::File& file, const juce::String& failureMessage)
{
    juce::FileOutputStream stream (file, 16384);
    // FileOutputStream opens an existing file at its end; without the rewind and truncation the
    // new PNG would follow the old bytes.
    lab::require (stream.openedOk() && stream.setPosition (0) && stream.truncate().wasOk(), failureMessage);
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    juce::PNGImageFormat png;
    lab::require (image.isValid() && png.writeImageToStream (image, stream), failureMessage);
    // Pushes out what is still buffered, so that the status check below also covers a failed final
    // write.
    stream.flush();
    lab::require (stream.getStatus().wasOk(), failureMessage);
}

juce::File checkFolder (const juce::String& name)
{
    const auto folder = lab::storageRoot().getChildFile (name);
    // createDirectory also succeeds for a folder that already exists, so repeated checks can share
    // a name.
    lab::require (folder.createDirectory().wasOk() && folder.isDirectory(), "Cannot create " + folder.getFullPathName());
    return folder;
}

juce::File checkFolder (const juce::String& name, const juce::String& failureMessage)
{
    try
    {
        return checkFolder (name);
    }
    catch (const std::exception&)
    {
        throw std::runtime_error (failureMessage.toStdString());
    }
}
} // namespace lab::smoke
