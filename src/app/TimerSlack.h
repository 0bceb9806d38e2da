#pragma once

// How late the kernel may end the calling thread's timed sleeps, so that short naps fold into the
// wake-ups of other timers instead of each waking a core. A thread starts with the value in force
// in the thread that starts it; that is how Allegro's background thread gets its own.
class TimerSlack
{
  public:
    // Allegro's background thread (X11 events and the sound mixer) naps 1 ms at a time and does
    // its work every 10 ms. With this much slack its naps last 1 to 5 ms: it wakes a third as often
    // and the work still comes every 10 ms, never more than 15 ms apart (less than a frame at 60
    // frames a second, so each frame still reaches the X server before the next one).
    static const long BackgroundThreadNanoseconds = 4000000;

    // Sets the calling thread's slack; the value before comes back when this goes.
    explicit TimerSlack(long nanoseconds);
    ~TimerSlack();
    TimerSlack(const TimerSlack &) = delete;
    TimerSlack &operator=(const TimerSlack &) = delete;

    // The calling thread's slack in nanoseconds; -1 where the system has no such setting.
    static long current();

  private:
    long previous;
};
