#include "app/FramePacer.h"

#include <allegro.h>
#include <chrono>

FramePacer::FramePacer(int maxFps) : interval(maxFps > 0 ? 1000000LL / maxFps : 0) {}

long long FramePacer::waitMicros(long long now) const
{
    if (interval == 0 || !started || now >= nextDue)
        return 0;
    return nextDue - now;
}

void FramePacer::frameDrawn(long long now)
{
    if (interval == 0)
        return;
    if (!started) {
        started = true;
        nextDue = now + interval;
        return;
    }
    nextDue += interval;
    // More than a frame behind (a slow frame, a stall): start the schedule afresh from now.
    if (nextDue < now)
        nextDue = now;
}

bool FramePacer::sleepUntilDue(long long boundMicros) const
{
    long long wait = waitMicros(nowMicros());
    if (wait <= 0)
        return false;
    if (wait > boundMicros)
        wait = boundMicros;
    // rest() counts whole milliseconds; the remainder of a millisecond is slept on the next pass.
    const long long ms = wait / 1000;
    rest(ms > 0 ? static_cast<unsigned>(ms) : 1u);
    return true;
}

long long FramePacer::nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
