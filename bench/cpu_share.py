#!/usr/bin/env python3
"""CPU share of the real game under Xvfb: 20 s on the title, then 20 s in play.

Prints the process's CPU time (user + system, fields 14 and 15 of /proc/PID/stat) per wall second
for each phase, as a percentage of one core, and the same split by thread: the game's own (the
frames and the logic ticks), Allegro's background thread (X11 events, the present's delivery to
the X server, the sound mixer) and Allegro's timer thread (the tick timer, the music's refill and
decoding), each with its wake-ups a second (context switches of /proc/PID/task/TID/status). Not a
pass/fail test: the figures depend on the machine and on what else runs on it.

ALSA's null device, which the runs play into, takes samples as fast as they come: Allegro's mixer
then fills about 102,400 frames a second instead of 44,100, so the mixing and the song's decoding
cost about 2.3 times what they cost with a sound card.

    VIVIDURA_GAME_DIR=build/game python3 bench/cpu_share.py [--runs N] [--seconds S] [max_fps ...]
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from harness import GameRun, skip_splash, park_pointer, new_game  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
# The threads in the order they are started: the game's at start-up, Allegro's background thread
# with install_allegro, its timer thread with install_timer.
THREAD_NAMES = ["game", "background", "timer"]


def cpu_seconds(path):
    with open(path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # Fields 14 and 15 of the whole line; the split above starts at field 3.
    return (int(fields[11]) + int(fields[12])) / TICKS


def switches(path):
    count = 0
    with open(path) as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                count += int(line.split()[1])
    return count


def sample(pid):
    """Process CPU seconds, and per thread id (CPU seconds, context switches)."""
    threads = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        base = "/proc/%d/task/%s/" % (pid, tid)
        try:
            threads[int(tid)] = (cpu_seconds(base + "stat"), switches(base + "status"))
        except OSError:
            continue
    return cpu_seconds("/proc/%d/stat" % pid), threads


def share(pid, seconds):
    """{"total": %, "game"/"background"/"timer": (%, wake-ups a second)} over the next seconds."""
    (cpu0, threads0), wall0 = sample(pid), time.monotonic()
    time.sleep(seconds)
    (cpu1, threads1), wall = sample(pid), time.monotonic() - wall0
    result = {"total": 100.0 * (cpu1 - cpu0) / wall}
    for index, tid in enumerate(sorted(set(threads0) & set(threads1))):
        name = THREAD_NAMES[index] if index < len(THREAD_NAMES) else "thread %d" % tid
        result[name] = (100.0 * (threads1[tid][0] - threads0[tid][0]) / wall,
                        (threads1[tid][1] - threads0[tid][1]) / wall)
    return result


def measure(max_fps, seconds):
    with GameRun(name="cpu-%s" % max_fps, shipped_config={"graphics": {"max_fps": str(max_fps), "scale": "1"}}) as run:
        run.start()
        skip_splash(run)
        park_pointer(run)
        time.sleep(2)
        title = share(run.process.pid, seconds)
        new_game(run)
        play = share(run.process.pid, seconds)
        return title, play


def thread_order(name):
    return THREAD_NAMES.index(name) if name in THREAD_NAMES else len(THREAD_NAMES)


def describe(phase):
    names = sorted((name for name in phase if name != "total"), key=thread_order)
    return ", ".join("%s %.1f %% (%.0f wake-ups/s)" % (name, phase[name][0], phase[name][1]) for name in names)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("rates", nargs="*", type=int, help="max_fps values (default 60 and 0)")
    parser.add_argument("--runs", type=int, default=1, help="runs of the game for each rate")
    parser.add_argument("--seconds", type=float, default=20, help="length of each phase")
    arguments = parser.parse_args()
    for rate in arguments.rates or [60, 0]:
        for _ in range(arguments.runs):
            title, play = measure(rate, arguments.seconds)
            print("max_fps %4d: title %5.1f %% of a core, play %5.1f %% of a core" % (rate, title["total"], play["total"]))
            print("    title: %s" % describe(title))
            print("    play:  %s" % describe(play), flush=True)


if __name__ == "__main__":
    main()
