"""Start-up and shutdown of the real executable: window, log milestones, Esc, fatal messages."""

import os
import time

from harness import GameRun, Failure, wait_for, run_tests

MILESTONES = [
    "Allegro init ok!\n",
    "Graphics mode set!\n",
    "Timer installed!\n",
    "Keyboard installed!\n",
    "Mouse installed!\n",
    "Sound installed!\n",
    "Timer routines locked and ready!\n",
    "Created buffer!\n",
    "Mapped keyboard!\n",
]


def press_escape_until_exit(run, timeout=90):
    """Esc skips the splash pictures and, once the title runs, ends the game."""
    deadline = time.monotonic() + timeout
    while not run.exited():
        if time.monotonic() > deadline:
            raise Failure("the game did not end on Esc")
        try:
            run.hold_key("Escape", hold=0.4)
        except Exception:
            if run.exited():
                break
            raise
        time.sleep(0.3)
    return run.wait_exit(30)


def test_window_log_and_escape():
    with GameRun(name="startup") as run:
        run.start()
        title = run.xdotool("getwindowname", run.window).rstrip("\n")
        if title != " Vividura":
            raise Failure("window title is %r" % title)
        geometry = run.xdotool("getwindowgeometry", run.window)
        if "640x480" not in geometry:
            raise Failure("window geometry: %s" % geometry)
        status = press_escape_until_exit(run)
        if status != 0:
            raise Failure("exit status %d" % status)
        log = run.log()
        expected = "".join(MILESTONES) + "Program shutting down!\n"
        if log != expected:
            raise Failure("log with debug_level 0 is %r" % log)


def test_debug_level_five_logs_every_frame():
    with GameRun(name="debug5", config={"debug": {"debug_level": "5"}}) as run:
        run.start()
        run.wait_log("******** GAME drawing complete *********\n", timeout=120)
        press_escape_until_exit(run)
        log = run.log()
        for line in ("******** GAME updating *********\n", "******** GAME updating complete*********\n",
                     "******** GAME drawing *********\n", "Loaded bitmap:  ./data/images/allegro.pcx!\n",
                     "Created bitmap!\n"):
            if line not in log:
                raise Failure("%r missing from the debug log" % line)
        if not log.endswith("Program shutting down!\n"):
            raise Failure("the log does not end with the shutdown line")


def test_unwritable_log_ends_before_any_window():
    with GameRun(name="nolog") as run:
        # A directory where the log should be: the file cannot be opened, even by root.
        os.mkdir(run.path("log"))
        run.start(wait_window=False)
        status = run.wait_exit(30)
        if status != 0:
            raise Failure("exit status %d" % status)
        if run.stdout() != "Log file could not be opened!":
            raise Failure("standard output was %r" % run.stdout())
        if run.xdotool("search", "--name", "Vividura", check=False).strip():
            raise Failure("a window was opened")


def test_missing_first_datafile():
    with GameRun(name="nodat") as run:
        os.unlink(run.path("data/images"))
        os.mkdir(run.path("data/images"))
        run.start(wait_window=False)
        status = run.wait_exit(60)
        if status != 0:
            raise Failure("exit status %d" % status)
        if "ERROR:  Couldn't open dat3.dat file." not in run.stdout():
            raise Failure("standard output was %r" % run.stdout())
        if not run.log().endswith("Mapped keyboard!\n"):
            raise Failure("the log does not end at the key bindings: %r" % run.log())


def test_no_sound_device_still_starts_silently():
    with GameRun(name="nosound") as run:
        with open(run.alsa_config, "w") as out:
            out.write('pcm.!default { type hw card 97 }\nctl.!default { type hw card 97 }\n')
        run.start()
        wait_for(lambda: "Mapped keyboard!\n" in run.log(), 60, "the start-up to finish")
        status = press_escape_until_exit(run)
        if status != 0 or "Sound installed!\n" not in run.log():
            raise Failure("status %d, log %r" % (status, run.log()))
        # Standard output is a file here, so its buffer reaches it when the game ends.
        out = run.stdout()
        if "ERROR:  Failure to install sound.  Attempting to run without sound." not in out:
            raise Failure("no fallback message: %r" % out)
        if "REPORT:  " not in out:
            raise Failure("no report of the sound failure: %r" % out)


if __name__ == "__main__":
    run_tests([test_window_log_and_escape, test_debug_level_five_logs_every_frame,
               test_unwritable_log_ends_before_any_window, test_missing_first_datafile,
               test_no_sound_device_still_starts_silently])
