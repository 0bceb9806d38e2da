#pragma once

// A desktop logging out, `kill` or Ctrl+C asks the game to stop. The signal handler only raises a
// flag; every loop of the game checks it and leaves through the normal shutdown, so the score on
// the game-over screen is saved, the devices are released and the exit status is 0.
class StopSignals
{
  public:
    // Catches SIGTERM, SIGINT and SIGHUP from now on (after Allegro, which installs its own).
    static void install();
    static bool requested();
    // Raises the flag as a signal would (also used by tests).
    static void request();
    static void clear();
};
