// The built program under the test display: closing the main window through the window manager
// protocol quits with exit code 0. (Its self-checks are the CTests of tests/smoke.)
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
// Finds the window with the given title that belongs to the given process (other tests may have
// windows of the same title open on the shared test display).
Window findWindowOf (Display* display, Window root, const char* name, pid_t pid, Atom pidAtom)
{
    // The title is stored as UTF8_STRING, which XFetchName does not return.
    XTextProperty property {};
    if (XGetWMName (display, root, &property) != 0 && property.value != nullptr)
    {
        const bool match = juce::String::fromUTF8 (reinterpret_cast<const char*> (property.value),
                                                   (int) property.nitems) == name;
        XFree (property.value);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (match && XGetWindowProperty (display, root, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                         &items, &remaining, &data) == Success && data != nullptr)
        {
            const auto windowPid = (pid_t) *reinterpret_cast<unsigned long*> (data);
            XFree (data);
            if (windowPid == pid)
                return root;
        }
    }
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, root, &rootReturn, &parent, &children, &count) == 0)
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = findWindowOf (display, children[i], name, pid, pidAtom);
    if (children != nullptr)
        XFree (children);
    return found;
}

// Waits for a child process; returns its exit status or -1 when it is still running at the end.
int waitForExit (pid_t pid, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return -1;
}

TEST (AppProcess, closingTheMainWindowQuitsCleanly)
{
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "needs an X display";
    // JUCE only looks the window-manager atoms up (it does not create them). A bare test display
    // has no window manager to create them, so make them exist before the program starts, as
    // they do on any desktop.
    const auto protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const auto deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
    XInternAtom (display, "WM_TAKE_FOCUS", False);
    XSync (display, False);

    const char* argv[] = { ZOLV_APP_BINARY, nullptr };
    pid_t pid = 0;
    ASSERT_EQ (posix_spawn (&pid, ZOLV_APP_BINARY, nullptr, nullptr, const_cast<char**> (argv), environ), 0);
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);

    // The program makes one main window: wait until it is on the screen, then close that one.
    Window window = 0;
    XWindowAttributes attributes {};
    for (int attempt = 0; attempt < 400 && window == 0; ++attempt)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        window = findWindowOf (display, DefaultRootWindow (display), "ZOLV Tool v1.0", pid, pidAtom);
        if (window != 0 && (XGetWindowAttributes (display, window, &attributes) == 0
                            || attributes.map_state != IsViewable))
            window = 0;
    }
    if (window == 0)
        kill (pid, SIGKILL), waitpid (pid, nullptr, 0);
    ASSERT_NE (window, 0u) << "main window did not appear";

    EXPECT_GE (attributes.width, 440);
    EXPECT_GE (attributes.height, 560);

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);

    const auto exitCode = waitForExit (pid, 60000); // generous: sanitizer builds quit slowly
    if (exitCode < 0)
        kill (pid, SIGKILL), waitpid (pid, nullptr, 0);
    EXPECT_EQ (exitCode, 0);
    XCloseDisplay (display);
}
} // namespace
