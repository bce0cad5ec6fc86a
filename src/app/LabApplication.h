/*
 * Ties the application to its main window: LabApplication owns the window, the window owns the
 * screen, and the getters hand out pointers that the caller must not delete.
 */
#pragma once

#include "app/QueuedXEventDispatcher.h"
#include "widgets/AppWindow.h"

#include <memory>

class MobileLab;

class LabApplication : public juce::JUCEApplication
{
public:
    // The main window; its owned content is the one main screen.
    class Window : public AppWindow
    {
    public:
        Window();
        ~Window() override;

        void closeButtonPressed() override;

        MobileLab* getScreen() const noexcept { return screen; }

    private:
        // Belongs to the window as its content, and so is valid only as long as that content is.
        MobileLab* screen = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Window)
    };

    LabApplication() = default;
    ~LabApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void suspended() override;
    void resumed() override;

    // Null before initialise has built the window and after shutdown.
    Window* getWindow() const noexcept { return window.get(); }

private:
    std::unique_ptr<Window> window;
    std::unique_ptr<QueuedXEventDispatcher> queuedXEvents;
};
