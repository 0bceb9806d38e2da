#pragma once

// Decides when the main loop may draw its next frame so that it draws at most maxFps frames a
// second. The logic clock is not its business: ticks run before every frame whatever the pacer says.
class FramePacer
{
  public:
    // 0 (or less) draws as often as the loop comes round.
    explicit FramePacer(int maxFps);

    // Microseconds until the next frame is due; 0 when it may be drawn now.
    long long waitMicros(long long nowMicros) const;
    // Called after each frame. A frame that came late moves the schedule on instead of being made
    // up by a burst of frames.
    void frameDrawn(long long nowMicros);
    // Sleeps until the next frame is due (at most the given bound); false when none was needed.
    bool sleepUntilDue(long long boundMicros = 100000) const;

    bool unlimited() const { return interval == 0; }

    // A monotonic clock in microseconds.
    static long long nowMicros();

  private:
    long long interval = 0;
    long long nextDue = 0;
    bool started = false;
};
