/*
 * Counts ticks and frames; the timer callbacks touch only the atomics, as the main loop uses them
 * from another thread.
 */
#include "app/Clock.h"

std::atomic<int> pendingTicks{0};
int tickRate = 60;
int tickCount = 0;
std::atomic<int> framesThisSecond{0};
std::atomic<int> framesPerSecond{0};

void tickCallback()
{
    pendingTicks.fetch_add(1, std::memory_order_relaxed);
}

void secondCallback()
{
    // exchange reads and clears in one step, so no frame counted meanwhile is lost.
    framesPerSecond.store(framesThisSecond.exchange(0, std::memory_order_relaxed), std::memory_order_relaxed);
}

int tickRateFor(int clockSpeed)
{
    return clockSpeed < 60 ? 60 : clockSpeed;
}

int secondsToTicks(int seconds)
{
    return seconds * tickRate;
}

bool everyNthTick(int n)
{
    return n != 0 && tickCount % n == 0;
}
