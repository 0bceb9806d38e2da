#include "app/FramePacer.h"

#include <chrono>
#include <thread>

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
    const long long now = nowMicros();
    long long wait = waitMicros(now);
    if (wait <= 0)
        return false;
    if (wait > boundMicros)
        wait = boundMicros;
    // One sleep to the moment the frame is due: whole-millisecond naps took two wake-ups a frame
    // and could end up to a millisecond late.
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(now + wait)));
    return true;
}

long long FramePacer::nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
