#include "smoke/SelfCheckJoins.h"

#include "model/Json.h"
#include "runcontrol/SavedTests.h"
#include "ui/MobileLab.h"

#include <iostream>
#include <optional>
#include <stdexcept>

namespace lab::smoke
{
namespace
{
[[noreturn]] void notJoined (const juce::String& what)
{
    throw std::runtime_error (notJoinedMessage (what).toStdString());
}

void quitWithReturnValue (std::optional<int> value)
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
    {
        if (value.has_value())
            application->setApplicationReturnValue (*value);
        juce::JUCEApplicationBase::quit();
    }
}
} // namespace

juce::String notJoinedMessage (const juce::String& what)
{
    return "Self-check step not built: " + what;
}

void startTestRun (MobileLab&, const juce::var&)
{
    // Joined: screen.startTest (configuration, false);
    notJoined ("test runs");
}

void startTestFromControls (MobileLab& screen)
{
    startTestRun (screen, screen.buildRunConfiguration());
}

void checkRenderedAlignment (MobileLab&)
{
    // Joined: screen.smokeAnalysisAlignment();
    notJoined ("rendered alignment");
}

bool plotControlsUsable (AnalysisPlots&)
{
    // Joined: hasPlotGestureProtection (plots) && checkAnalysisButtonsLayout (plots.view);
    notJoined ("plot probes");
}

bool plotButtonsUsable (juce::Component&)
{
    // Joined: checkAnalysisButtonsLayout (view);
    notJoined ("plot probes");
}

void checkPlotPlayCursor (AnalysisPlots&, double, const juce::String&)
{
    // Joined: checkPlayCursorRendering (plots, sample, failureMessage) in its plot form;
    notJoined ("plot play cursor");
}

void finishWithSuccess (const juce::String& line)
{
    std::cout << line << std::endl;
    quitWithReturnValue (std::nullopt);
}

void finishWithFailure (const juce::String& message)
{
    std::cerr << message << std::endl;
    quitWithReturnValue (1);
}

void savePreviewImage (juce::Component& component, const juce::File& file, const juce::String& failureMessage)
{
    juce::FileOutputStream stream (file, 16384);
    const auto opened = stream.openedOk() && stream.setPosition (0) && stream.truncate().wasOk();
    lab::require (opened, failureMessage);
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    juce::PNGImageFormat png;
    lab::require (image.isValid() && png.writeImageToStream (image, stream), failureMessage);
    stream.flush();
    lab::require (stream.getStatus().wasOk(), failureMessage);
}

juce::File checkFolder (const juce::String& name, const juce::String& failureMessage)
{
    const auto folder = lab::storageRoot().getChildFile (name);
    lab::require (folder.isDirectory() || folder.createDirectory().wasOk(), failureMessage);
    return folder;
}
} // namespace lab::smoke
