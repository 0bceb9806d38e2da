"""A high score is never lost: Esc on the game-over screen keeps it, and a save that cannot be made
says so on the screen while the game goes on."""

import os
import stat
import time

from harness import (GameRun, Failure, wait_for, run_tests, read_scores, skip_splash, park_pointer,
                     lose_with_name, is_game_over, is_title, press_enter_until_title, quit_from_title,
                     GAME_DIR)


def rows_named(run, name):
    try:
        rows = read_scores(run.path("data/hsc"))[0]
    except FileNotFoundError:
        return None
    return [row for row in rows if row["name"] == name] or None


def test_escape_on_the_game_over_screen_keeps_the_score():
    with GameRun(name="escape") as run:
        run.start()
        skip_splash(run)
        park_pointer(run)
        lose_with_name(run, "Esc Eddie")
        run.screenshot("game-over-local")
        run.hold_key("Escape")
        status = run.wait_exit(90)
        if status != 0:
            raise Failure("exit status %d: %s" % (status, run.stdout()))
        # The file is written before the program ends; the wait only guards a slow disk.
        rows = wait_for(lambda: rows_named(run, "Esc Eddie"), 60, "the row in data/hsc")
        if len(rows) != 1 or rows[0]["score"] <= 0 or rows[0]["level"] != 1:
            raise Failure("data/hsc holds %r" % rows)


def read_only_data_launcher(run):
    """A script that runs the game with data/ mounted read-only in a mount namespace of its own."""
    path = os.path.join(run.workdir, "read-only-game")
    with open(path, "w") as out:
        out.write("#!/bin/sh\n"
                  "exec /usr/bin/unshare --mount --propagation private /bin/sh -c "
                  "'/bin/mount --bind data data && /bin/mount -o remount,ro,bind data && exec \"$0\"' %s\n"
                  % os.path.join(GAME_DIR, "vividura"))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def test_a_save_that_fails_says_why_and_the_game_goes_on():
    if os.geteuid() != 0 or not os.access("/usr/bin/unshare", os.X_OK):
        print("read-only data/ needs root and unshare: not run here")
        return
    with GameRun(name="read-only") as run:
        old = bytearray(20 * 32)
        with open(run.path("data/hsc"), "wb") as out:
            out.write(old)
        run.start(executable=read_only_data_launcher(run))
        skip_splash(run)
        park_pointer(run)
        lose_with_name(run, "Rita Readonly")
        # Enter until the game takes it (a busy machine may miss a press); one that is taken fails to
        # save and keeps the screen up, so the presses stop there.
        deadline = time.monotonic() + 60
        while "Could not save the score: Read-only file system" not in run.log():
            if time.monotonic() > deadline:
                raise Failure("no failed save in the log: %r" % run.log()[-400:])
            run.hold_key("Return", hold=0.3)
            try:
                wait_for(lambda: "Could not save the score: Read-only file system" in run.log(), 8,
                         "the failed save in the log")
            except Failure:
                pass
        frame = run.wait_frame(is_game_over, 30, "the game-over screen kept up with the reason")
        run.screenshot("save-failed")
        # The line stands between the heading and the table.
        if frame.brightness(100, 40, 440, 22) <= frame.brightness(100, 200, 440, 22) + 3:
            raise Failure("no message line on the screen")
        press_enter_until_title(run)
        with open(run.path("data/hsc"), "rb") as kept:
            if kept.read() != bytes(old):
                raise Failure("the old table changed")
        if quit_from_title(run) != 0:
            raise Failure("exit status %d" % run.process.returncode)


if __name__ == "__main__":
    run_tests([test_escape_on_the_game_over_screen_keeps_the_score,
               test_a_save_that_fails_says_why_and_the_game_goes_on])
