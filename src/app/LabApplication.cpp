/*
 * Runs the program's life cycle. initialise builds the X event dispatcher and then the main
 * window, and shutdown takes them down in the opposite order. Suspend, resume and quit requests go
 * to the screen through window->getScreen(), so each of those callbacks checks the window first.
 * Closing the window does not destroy it: it becomes a quit request like any other.
 */
#include "app/LabApplication.h"

#include "app/MainWindowSize.h"
#include "model/ProgramVersion.h"
#include "platform/XErrorHandlers.h"
#include "smoke/MobileLabSelfChecks.h"
#include "smoke/SmokeModes.h"
#include "ui/MobileLab.h"

LabApplication::Window::Window()
    : AppWindow (lab::makeAppTitle (lab::programVersion()), juce::Colour (0xff23283c), juce::DocumentWindow::allButtons, false)
{
    // setContentOwned gives the window ownership, so the raw pointer is for access only and must
    // not be deleted here.
    screen = new MobileLab();
    setContentOwned (screen, true);

    setResizable (true, false);
    setResizeLimits (lab::mainWindowMinWidth, lab::mainWindowMinHeight, lab::mainWindowMaxSize, lab::mainWindowMaxSize);

    std::optional<juce::Rectangle<double>> userArea;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea.toDouble();
    // A user area of 1920 x 1040 gives 1360 x 940: 1840 is cut to 1360 and 960 to 940.
    const auto size = lab::initialMainWindowSize (userArea);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        setBounds (display->userArea.withSizeKeepingCentre (size.x, size.y));
    else
        centreWithSize (size.x, size.y);

    // Configured in full before it goes on the desktop: one platform window, created once.
    addToDesktop();
    setVisible (true);

    // A SafePointer turns null when its component is deleted, so a callback that outlives the
    // screen does nothing.
    juce::Component::SafePointer<MobileLab> safeScreen (screen);
    screen->safeAreaSubscription = lab::mobilePlatform::subscribeSafeArea ([safeScreen]
    {
        if (auto* s = safeScreen.getComponent())
            s->resized();
    });

    screen->resized();
}

LabApplication::Window::~Window() = default;

void LabApplication::Window::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

LabApplication::~LabApplication()
{
    // Members are destroyed in reverse order, which would take queuedXEvents first; this reset
    // keeps the window first. After shutdown it has nothing left to do.
    window.reset();
}

const juce::String LabApplication::getApplicationName() { return "ZOLV"; }
const juce::String LabApplication::getApplicationVersion() { return lab::programVersion(); }

void LabApplication::initialise (const juce::String& commandLine)
{
    queuedXEvents = std::make_unique<QueuedXEventDispatcher>();
    // An existing window lives until its replacement stands; on a first start previous is empty.
    auto previous = std::move (window);
    window = std::make_unique<Window>();
    previous.reset();
    // The windowing system is up (it installs JUCE's handlers): plug-ins may replace the X error
    // handlers, and the hosting code puts these back.
    lab::xErrors::installHostHandlers();

    if (const auto mode = lab::smokeModeFromCommandLine (commandLine))
    {
        const auto modeText = *mode;
        juce::Timer::callAfterDelay (400, [this, modeText]
        {
            juce::MessageManager::callAsync ([this, modeText]
            {
                // The window is looked up when the call runs, not when it is queued, as it may be
                // gone by then.
                if (window != nullptr)
                    if (auto* screen = window->getScreen())
                        lab::smoke::runSmokeMode (*screen, modeText);
            });
        });
    }
}

void LabApplication::shutdown()
{
    window.reset();
    queuedXEvents.reset();
}

void LabApplication::systemRequestedQuit()
{
    // A running test ends as Stop ends it, its evidence and report saved, before the program goes.
    if (window != nullptr)
        if (auto* screen = window->getScreen())
        {
            screen->quitWhenTestEnded ([] { juce::JUCEApplicationBase::quit(); });
            // Without this return the program would quit at once instead of leaving that to the
            // callback.
            return;
        }
    juce::JUCEApplicationBase::quit();
}

void LabApplication::suspended()
{
    if (window != nullptr)
        if (auto* screen = window->getScreen())
            screen->appMovedToBackground();
}

void LabApplication::resumed()
{
    if (window != nullptr)
        if (auto* screen = window->getScreen())
            screen->appReturnedToForeground();
}
