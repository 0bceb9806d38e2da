/*
 * Saves the calling thread's timer slack, sets a new one and puts the old value back at scope end.
 */
#include "app/TimerSlack.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace
{

void setSlack(long nanoseconds)
{
#ifdef __linux__
    // A failed read saves -1, and passing 0 would reset the slack to its default.
    if (nanoseconds > 0)
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(nanoseconds), 0, 0, 0);
#else
    (void)nanoseconds;
#endif
}

} // namespace

TimerSlack::TimerSlack(long nanoseconds) : previous(current())
{
    setSlack(nanoseconds);
}

TimerSlack::~TimerSlack()
{
    setSlack(previous);
}

long TimerSlack::current()
{
#ifdef __linux__
    const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    return slack < 0 ? -1 : static_cast<long>(slack);
#else
    return -1;
#endif
}
