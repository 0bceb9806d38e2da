"""A desktop logging out, `kill` or Ctrl+C ends the game through its normal shutdown: exit status 0,
"Program shutting down!" in the log, and a score on the game-over screen saved with the name typed."""

import signal
import time

from harness import (GameRun, Failure, floating_pieces, is_chooser, is_playing, is_title, new_game, read_scores,
                     run_tests, skip_splash, touch_pieces)

SHUTDOWN_LINE = "Program shutting down!\n"


def stop_with(run, signal_number, where):
    run.process.send_signal(signal_number)
    try:
        status = run.wait_exit(60)
    except Failure:
        raise Failure("%s: the game went on after signal %d" % (where, signal_number))
    if status != 0:
        raise Failure("%s: exit status %s after signal %d; output %r" % (where, status, signal_number,
                                                                          run.stdout()[-300:]))
    # The log is closed last; once the process has ended it holds everything.
    if not run.log().endswith(SHUTDOWN_LINE):
        raise Failure("%s: the log does not end with the shutdown line: %r" % (where, run.log()[-200:]))


def test_each_stop_signal_on_the_title():
    for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        with GameRun(name="title-signal-%d" % signal_number) as run:
            run.start()
            skip_splash(run)
            stop_with(run, signal_number, "title")


def test_terminated_during_play():
    with GameRun(name="play-sigterm") as run:
        run.start()
        skip_splash(run)
        new_game(run)
        touch_pieces(run, [(4, 4), (3, 4)])
        if not is_playing(run.frame()):
            raise Failure("the play screen is gone before the signal")
        stop_with(run, signal.SIGTERM, "play")
        # A game in progress has no score on the table yet; nothing is invented for it.
        rows, _ = read_scores(run.path("data/hsc")) if run.read("data/hsc", "rb") else ([], 0)
        if any(row["score"] > 0 for row in rows):
            raise Failure("a game in progress was saved as a score: %r" % rows)


def test_terminated_on_the_game_over_screen_saves_the_score():
    with GameRun(name="game-over-sigterm") as run:
        run.start()
        skip_splash(run)
        frame = new_game(run)
        # A few pieces (far from the one under the New Game click) score points but are far from the
        # level's goal: when the time runs out the game is over with a score that earns a place.
        up = [cell for cell in floating_pieces(frame) if cell[1] >= 3] or [(4, 4), (3, 4), (4, 3)]
        touch_pieces(run, up[:4], pause=0.3)
        # The play screen gives way, without a click, only to the chooser, the title or the game-over
        # screen; the screen must stay so for a few seconds (a flash over play passes sooner).
        def game_over(f):
            return not is_playing(f) and not is_chooser(f) and not is_title(f)
        deadline = time.monotonic() + 150
        steady = 0
        while steady < 6:
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for the game-over screen")
            steady = steady + 1 if game_over(run.frame()) else 0
            time.sleep(0.5)
        for _ in range(20):
            run.hold_key("BackSpace", hold=0.1)
        run.type_text("Kilroy")
        # The last key typed is taken in at the game's next tick; give it a few before the signal.
        time.sleep(0.5)
        stop_with(run, signal.SIGTERM, "game over")
        rows, size = read_scores(run.path("data/hsc")) if run.read("data/hsc", "rb") else ([], 0)
        saved = [row for row in rows if row["name"] == "Kilroy" and row["score"] > 0]
        if not saved:
            raise Failure("the score on the game-over screen was not saved: %r (%d bytes)" % (rows, size))


if __name__ == "__main__":
    run_tests([test_each_stop_signal_on_the_title, test_terminated_during_play,
               test_terminated_on_the_game_over_screen_saves_the_score])
