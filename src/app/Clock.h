#pragma once

#include <atomic>

// The game's clock. The tick timer raises pendingTicks on Allegro's timer thread; the main loop
// lowers it and counts tickCount. All game timing is measured in ticks of tickCount.
extern std::atomic<int> pendingTicks;
extern int tickRate;
extern int tickCount;
extern std::atomic<int> framesThisSecond;
extern std::atomic<int> framesPerSecond;

// Timer callbacks: the only code that runs on Allegro's timer thread besides the music refill.
void tickCallback();
void secondCallback();

// Logic ticks per second for the clock_speed setting: never fewer than 60, which the game's timing
// is laid out for.
int tickRateFor(int clockSpeed);
int secondsToTicks(int seconds);
bool everyNthTick(int n);
