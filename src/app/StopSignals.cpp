#include "app/StopSignals.h"

#include <csignal>
#include <initializer_list>

namespace
{

volatile std::sig_atomic_t stopFlag = 0;

// Async-signal-safe: one store to a sig_atomic_t, nothing else.
extern "C" void onStopSignal(int)
{
    stopFlag = 1;
}

} // namespace

void StopSignals::install()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Restart interrupted reads and sleeps; the loops see the flag at their next pass.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}

bool StopSignals::requested()
{
    return stopFlag != 0;
}

void StopSignals::request()
{
    stopFlag = 1;
}

void StopSignals::clear()
{
    stopFlag = 0;
}
