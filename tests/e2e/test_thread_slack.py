"""The timer slack of the real game's threads.

Allegro's background thread (X11 events, the mixer) naps 1 ms at a time; the game starts it with a
slack of 4 ms so that those naps fold together. The game's own thread and Allegro's timer thread,
started afterwards, keep the system's default: the logic ticks and the frames stay on time.
"""

import os
import signal

from harness import GameRun, Failure, run_tests

BACKGROUND_SLACK_NS = 4000000


def slack_of(tid):
    # /proc/TID is there for every thread, though only the process leaders are listed.
    with open("/proc/%d/timerslack_ns" % tid) as f:
        return int(f.read())


def test_only_the_background_thread_naps_loosely():
    with GameRun(name="slack") as run:
        run.start()
        run.wait_log("Timer routines locked and ready!\n")
        pid = run.process.pid
        started = sorted(int(tid) for tid in os.listdir("/proc/%d/task" % pid) if int(tid) != pid)
        if len(started) < 2:
            raise Failure("expected Allegro's background and timer threads, found %d threads" % len(started))
        default = slack_of(pid)
        if default == BACKGROUND_SLACK_NS:
            raise Failure("the game's own thread kept the background thread's slack")
        # The first thread started is Allegro's background thread (install_allegro); every later one
        # (the timer thread of install_timer first) has the game thread's default.
        slacks = {tid: slack_of(tid) for tid in started}
        if slacks[started[0]] != BACKGROUND_SLACK_NS:
            raise Failure("the background thread's slack is %d ns" % slacks[started[0]])
        later = {tid: slack for tid, slack in slacks.items() if tid != started[0] and slack != default}
        if later:
            raise Failure("threads started later have another slack than the game's %d ns: %s" % (default, later))
        run.process.send_signal(signal.SIGTERM)
        status = run.wait_exit(60)
        if status != 0:
            raise Failure("exit status %d after SIGTERM" % status)


if __name__ == "__main__":
    run_tests([test_only_the_background_thread_naps_loosely])
