#include "platform/MobilePlatform.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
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

juce::File userApplicationDataFolderFor (const juce::String& xdgConfigHome, const juce::File& homeFolder)
{
    // A relative value is invalid by the desktop's rule and is ignored; "~" is no absolute path
    // either, though juce::File would expand it.
    if (xdgConfigHome.startsWithChar ('/'))
        return juce::File (xdgConfigHome);
    return homeFolder.getChildFile (".config");
}

juce::File userApplicationDataFolder()
{
    return userApplicationDataFolderFor (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}),
                                         juce::File::getSpecialLocation (juce::File::userHomeDirectory));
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
// What went wrong with an opener: its wait status, or -1 when it could not be started.
juce::String openerFailure (const juce::String& opener, int waitStatus)
{
    const auto name = juce::File::createFileWithoutCheckingPath (opener).getFileName();
    if (waitStatus < 0)
        return name + " could not be started";
    if (WIFSIGNALED (waitStatus))
        return name + " was ended by signal " + juce::String (WTERMSIG (waitStatus));
    return name + " failed (exit code " + juce::String (WEXITSTATUS (waitStatus)) + ")";
}

// Starts an opener with its argument list (no shell, output to /dev/null) and reaps it on a
// thread of its own, so no opener stays behind as a defunct process: neither one that ends at
// once nor one that runs for as long as the desktop keeps it. An opener that cannot be started
// (fork or exec failed) returns false; the C library has then reaped its child itself. The
// failure handler hears of an opener that could not be started (on this thread) or that ended
// unsuccessfully (on the reaping thread).
bool startOpener (const juce::StringArray& arguments, const OpenerFailed& onFailure = {})
{
    std::vector<std::string> texts;
    for (const auto& argument : arguments)
        texts.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init (&actions) != 0)
        return false;
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const auto spawned = posix_spawnp (&child, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
    {
        if (onFailure != nullptr)
            onFailure (openerFailure (arguments[0], -1));
        return false;
    }

    const auto reap = [child, onFailure, opener = arguments[0]]
    {
        int state = 0;
        pid_t waited = 0;
        while ((waited = ::waitpid (child, &state, 0)) < 0 && errno == EINTR)
        {
        }
        const bool succeeded = waited == child && WIFEXITED (state) && WEXITSTATUS (state) == 0;
        if (waited == child && ! succeeded && onFailure != nullptr)
            onFailure (openerFailure (opener, state));
    };
    try
    {
        std::thread (reap).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to wait on: wait here rather than leave the opener defunct.
        reap();
    }
    return true;
}
} // namespace

bool shareFiles (const juce::Array<juce::URL>& files, const juce::String& opener, const OpenerFailed& onFailure)
{
    if (files.isEmpty() || ! files.getFirst().isLocalFile())
        return false;

    const auto file = files.getFirst().getLocalFile();
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    if (! folder.isDirectory())
        return false;

    return startOpener ({ opener, folder.getFullPathName() }, onFailure);
}

bool openLink (const juce::String& target, const juce::String& opener)
{
    if (target.isEmpty())
        return false;
    return startOpener ({ opener, target });
}
} // namespace lab::mobilePlatform
