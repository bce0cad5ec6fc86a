#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace lab::mobilePlatform
{
// A platform notification: background, audio route changes, interruptions.
struct Event
{
    juce::String message;
    bool audioConfigurationChanged = false;
};

// The platform text of a report ("platform" of mobile-report.json).
juce::String platformLabel();

// Desktop platform: no safe-area insets are ever reported, so the layer keeps nothing,
// returns an empty token and never calls the handler.
std::shared_ptr<void> subscribeSafeArea (std::function<void()> relayout);

// Desktop platform: no notifications arrive from the platform.
std::shared_ptr<void> subscribeNotifications (std::function<void (const Event&)> handler);

// The user's application-data folder by the desktop's rule: $XDG_CONFIG_HOME when it holds an
// absolute path (one that begins with "/"), else ".config" in the home folder. JUCE's own answer
// reads that variable only from ~/.config/user-dirs.dirs, never from the environment.
juce::File userApplicationDataFolder();

// The same rule over explicit inputs: the variable's value (empty when unset; used unchanged) and
// the home folder.
juce::File userApplicationDataFolderFor (const juce::String& xdgConfigHome, const juce::File& homeFolder);

// Sets the calling thread's scheduling priority below normal (a higher nice value for this thread
// only). Every run-control worker starts with it.
void lowerThreadPriority();

// Hears why an opener did not do its work: "xdg-open could not be started", "xdg-open failed
// (exit code 3)" (xdg-open found no program for the folder), "... was ended by signal 9".
using OpenerFailed = std::function<void (const juce::String& failure)>;

// Hands files to the platform's share function. On the desktop it reveals the local file of the
// first URL in the file manager: a folder is opened itself, a file through the folder holding it.
// The opener is started as a child process with an argument list (opener, folder), never through
// a shell, since run-folder names come from outside, and is reaped when it ends. An empty list, a
// URL that names no local file, or a folder that does not exist does nothing. Returns true when the
// opener was started (false also when it cannot be run). Message thread. onFailure, when given,
// is called once when the opener cannot be started (at once, on this thread) or ends with a
// failure (later, on the thread that waits for it); never when there was nothing to reveal.
bool shareFiles (const juce::Array<juce::URL>& files, const juce::String& opener = "xdg-open",
                 const OpenerFailed& onFailure = {});

// Opens a link (a web address or a "mailto:" address) in the desktop's browser or mail program:
// the opener is started with the link as its one argument, never through a shell, and is reaped
// when it ends. An empty link does nothing. Returns true when the opener was started (false also
// when it cannot be run). Message thread.
bool openLink (const juce::String& target, const juce::String& opener = "xdg-open");
} // namespace lab::mobilePlatform

namespace lab::mobilePlatform
{
// The platform snapshot of device records and audio-configuration comparisons: "platform"
// "desktop_preview", "on_device" false, "os_version" (the operating system's name) and
// "device_model" "Desktop preview", in this order.
juce::var platformInfo();
} // namespace lab::mobilePlatform
