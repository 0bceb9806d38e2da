"""A whole session played as a person would: splash, options, two games, the score table, Quit."""

import os
import time

from harness import (GameRun, wait_saved_config, Failure, wait_for, run_tests, read_config, comment_lines, read_scores,
                     wait_scores, skip_splash, park_pointer, click_until, new_game, play_to_goal, is_title, is_playing,
                     is_chooser, is_game_over, knob_at, at_rest, time_bar_fill, lose_with_name,
                     press_enter_until_title, quit_from_title, table_row_has_text)
from test_startup import MILESTONES

PLAYER = "Tester"


def options_page_shown(frame):
    # The effects slider's knob sits at 200/255 of its track, right of the middle.
    return is_title(frame) and knob_at(frame, 489, 207)


def change_effects_volume_and_save(run):
    click_until(run, 250, 255, options_page_shown, 90, "the options screen")
    park_pointer(run)
    # The mouse slider's knob (speed 1.0: 47 of 235) comes third from last; the last four widgets
    # fly in 30 ticks apart after it, so the picture waits a few seconds more.
    run.wait_frame(lambda f: knob_at(f, 352, 277), 60, "the mouse slider")
    time.sleep(4)
    run.screenshot("options")
    # Drag the effects knob from 184 to 117 of its 235 pixels: the volume becomes 126.
    run.move(489, 207)
    time.sleep(0.2)
    run.xdotool("mousedown", "1")
    for x in range(485, 411, -8):
        run.move(x, 207)
        time.sleep(0.05)
    run.move(412, 207)
    time.sleep(0.3)
    run.xdotool("mouseup", "1")
    # The knob is drawn 10 pixels right of where it was let go.
    run.wait_frame(lambda f: knob_at(f, 422, 207), 10, "the knob at its new place")
    before = os.path.getmtime(run.path("config.ini"))
    # Save writes config.ini and goes back to the main menu.
    run.click(145, 422)
    wait_saved_config(run, before)
    park_pointer(run)


def wait_chooser(run):
    return run.wait_frame(is_chooser, 90, "the chooser after the level's time")


def take_card(run):
    # The first face-down card, once the panel has slid in to (120, 40).
    return click_until(run, 245, 94, lambda f: is_playing(f), 60, "level 2 after taking a card")


def help_and_back(run):
    """The board's Help button pauses the game on the help pages; Back to Game resumes its clock."""
    filled = time_bar_fill(run.frame())
    click_until(run, 535, 440, is_title, 30, "the help pages over the paused game")
    paused_at = time.monotonic()
    # The help page's text box is at rest once it has flown in.
    wait_for(lambda: at_rest(run, (80, 165, 480, 140)), 60, "the help page to settle")
    run.screenshot("help")
    # Stay long enough that a running clock would move the time bar a long way.
    while time.monotonic() - paused_at < 8:
        time.sleep(0.2)
    paused_for = time.monotonic() - paused_at
    click_until(run, 320, 412, is_playing, 30, "the game after Back to Game")
    park_pointer(run)
    resumed = time_bar_fill(run.frame())
    # The bar is 210 pixels for about 30 seconds: a clock that ran on while paused shows 7 pixels a second.
    if resumed - filled > paused_for * 7 * 0.5:
        raise Failure("the time bar went from %d to %d pixels over a %.1fs pause" % (filled, resumed, paused_for))


def test_whole_session():
    with GameRun(name="session", shipped_config={"debug": {"debug_level": "0"}}, record_audio=True) as run:
        shipped = open(run.path("config.ini")).read()
        run.start()
        skip_splash(run, on_logo=lambda: run.screenshot("splash"), on_picture=lambda: run.screenshot("splash2"))
        park_pointer(run)
        # Hovering an entry raises it out of the water.
        run.move(250, 255)
        wait_for(lambda: at_rest(run, (140, 230, 220, 50)), 60, "the Options entry to rise")
        run.screenshot("title")

        change_effects_volume_and_save(run)
        saved = read_config(run.path("config.ini"))
        if saved["audio"]["sfx"] != "126" or saved["audio"]["music"] != "160":
            raise Failure("saved volumes: %r" % saved["audio"])
        if comment_lines(open(run.path("config.ini")).read()) != comment_lines(shipped):
            raise Failure("the comments of config.ini were not kept")
        run.wait_frame(is_title, 30, "the main menu after Save")

        new_game(run)
        frame = play_to_goal(run)
        run.screenshot("level")
        park_pointer(run)
        wait_chooser(run)
        run.move(245, 94)
        time.sleep(0.5)
        run.screenshot("chooser")
        take_card(run)
        park_pointer(run)

        help_and_back(run)
        run.hold_key("q")
        run.wait_frame(is_title, 30, "the title after Q")

        lose_with_name(run, PLAYER)
        run.screenshot("game-over")
        press_enter_until_title(run)
        rows, size = wait_scores(run, 60, lambda rows: any(row["name"] == PLAYER for row in rows))
        if size % 32 or size // 32 not in (20, 21):
            raise Failure("./data/hsc is %d bytes" % size)
        mine = [row for row in rows if row["name"] == PLAYER]
        if len(mine) != 1 or mine[0]["level"] != 1 or mine[0]["score"] <= 0 or abs(mine[0]["version"] - 1.9) > 1e-6:
            raise Failure("score rows: %r" % [row for row in rows if row["score"]])

        # The high-score view lists the row at the top of its table.
        click_until(run, 270, 200, lambda f: is_title(f) and table_row_has_text(f, 0) > 15, 60,
                    "the high-score view with the new row")
        park_pointer(run)
        wait_for(lambda: at_rest(run, (80, 130, 480, 250)), 30, "the high-score list to settle")
        run.screenshot("high-scores")
        click_until(run, 320, 412, lambda f: is_title(f) and table_row_has_text(f, 0) < 5, 60,
                    "the main menu from the high-score view")

        status = quit_from_title(run)
        if status != 0:
            raise Failure("exit status %d" % status)
        expected = "".join(MILESTONES) + "Program shutting down!\n"
        if run.log() != expected:
            raise Failure("log with debug_level 0 is %r" % run.log())
        stats = run.audio_stats()
        if stats.get("RMS     amplitude", 0) < 0.01:
            raise Failure("the session's recording is silent: %r" % stats)


if __name__ == "__main__":
    run_tests([test_whole_session])
