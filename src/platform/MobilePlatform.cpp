#include "platform/MobilePlatform.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace lab::mobilePlatform
{
namespace
{
constexpr int belowNormalNiceSteps = 5;
constexpr int lowestNiceValue = 19;
} // namespace

juce::String platformLabel()
{
    return "Linux desktop";
}

std::shared_ptr<void> subscribeSafeArea (std::function<void()>)
{
    return {};
}

std::shared_ptr<void> subscribeNotifications (std::function<void (const Event&)>)
{
    return {};
}

void lowerThreadPriority()
{
    // On Linux the nice value of a thread id applies to that thread alone.
    const auto thread = (id_t) ::syscall (SYS_gettid);
    errno = 0;
    const auto current = ::getpriority (PRIO_PROCESS, thread);
    if (errno != 0)
        return;
    ::setpriority (PRIO_PROCESS, thread, juce::jmin (lowestNiceValue, current + belowNormalNiceSteps));
}

namespace
{
// Starts an opener with its argument list and keeps it until it has ended.
bool startOpener (const juce::StringArray& arguments)
{
    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (arguments, 0))
        return false;

    // Openers that have ended are reaped here, so none stays behind as a zombie. The list is
    // constructed after the first child process, so it is destroyed before the framework's count
    // of live child processes is checked at exit.
    static std::mutex lock;
    static std::vector<std::unique_ptr<juce::ChildProcess>> running;
    const std::lock_guard<std::mutex> guard (lock);
    running.erase (std::remove_if (running.begin(), running.end(), [] (const auto& p) { return ! p->isRunning(); }),
                   running.end());
    running.push_back (std::move (process));
    return true;
}
} // namespace

bool shareFiles (const juce::Array<juce::URL>& files, const juce::String& opener)
{
    if (files.isEmpty() || ! files.getFirst().isLocalFile())
        return false;

    const auto file = files.getFirst().getLocalFile();
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    if (! folder.isDirectory())
        return false;

    return startOpener ({ opener, folder.getFullPathName() });
}

bool openLink (const juce::String& target, const juce::String& opener)
{
    if (target.isEmpty())
        return false;
    return startOpener ({ opener, target });
}
} // namespace lab::mobilePlatform
