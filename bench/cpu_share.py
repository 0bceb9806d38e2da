#!/usr/bin/env python3
"""CPU share of the real game under Xvfb: 20 s on the title, then 20 s in play.

Prints the process's CPU time (user + system, fields 14 and 15 of /proc/PID/stat) per wall second
for each phase, as a percentage of one core. Not a pass/fail test: the figure depends on the machine.

    VIVIDURA_GAME_DIR=build/game python3 bench/cpu_share.py [max_fps ...]
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from harness import GameRun, skip_splash, park_pointer, new_game  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # Fields 14 and 15 of the whole line; the split above starts at field 3.
    return (int(fields[11]) + int(fields[12])) / TICKS


def share(pid, seconds):
    cpu0, wall0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (cpu_seconds(pid) - cpu0) / (time.monotonic() - wall0)


def measure(max_fps, seconds=20):
    with GameRun(name="cpu-%s" % max_fps, shipped_config={"graphics": {"max_fps": str(max_fps), "scale": "1"}}) as run:
        run.start()
        skip_splash(run)
        park_pointer(run)
        time.sleep(2)
        title = share(run.process.pid, seconds)
        new_game(run)
        play = share(run.process.pid, seconds)
        return title, play


def main():
    rates = [int(a) for a in sys.argv[1:]] or [60, 0]
    for rate in rates:
        title, play = measure(rate)
        print("max_fps %4d: title %5.1f %% of a core, play %5.1f %% of a core" % (rate, title, play), flush=True)


if __name__ == "__main__":
    main()
