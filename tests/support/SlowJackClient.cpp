// A client of the JACK server whose every cycle takes longer than the server's period. The server
// switches to a changed graph only between two finished cycles, so while this client runs every
// connection another client makes shows in the graph late, as it does on a loaded machine.
// Usage: zolv_test_slow_jack_client [cycle milliseconds, default 100]. Prints "ready" once its
// cycles run, then runs until it is killed.
#include <jack/jack.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
int sleepThroughCycle (jack_nframes_t, void* cycleMilliseconds)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (*static_cast<int*> (cycleMilliseconds)));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    int cycleMilliseconds = argc > 1 ? std::atoi (argv[1]) : 100;
    jack_status_t status {};
    auto* client = jack_client_open ("zolv-slow-client", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "no JACK server answers (status 0x%x)\n", static_cast<unsigned> (status));
        return 1;
    }
    if (jack_set_process_callback (client, sleepThroughCycle, &cycleMilliseconds) != 0 || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "the client could not be activated\n");
        return 1;
    }
    std::puts ("ready");
    std::fflush (stdout);
    for (;;)
        std::this_thread::sleep_for (std::chrono::seconds (1));
}
