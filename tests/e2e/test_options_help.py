"""The options screen saves what the player changed and Cancel returns to it; the help pages follow their
links; Quit ends."""

import os
import time

from harness import (GameRun, wait_saved_config, Failure, wait_for, run_tests, read_config, comment_lines, skip_splash,
                     park_pointer, click_until, is_title, knob_at, at_rest, quit_from_title)


def on_options_page(frame):
    return is_title(frame) and knob_at(frame, 489, 207)


def help_text_dark(frame):
    # The first help page's text box: light letters on a dark face, below the heading.
    r, g, b = frame.mean_rgb(80, 175, 480, 100)
    return is_title(frame) and r < 48 and b > 2 * r


def pictures_row(frame):
    # The second help page shows the five pieces in a row under its heading.
    return frame.count_near((40, 200, 40), 70, 150, 500, 60, 60)


def drag_knob(run, y, from_x, to_x):
    """Holds the left button on a slider's knob and drags it in small steps to another x."""
    run.move(from_x, y)
    time.sleep(0.2)
    run.xdotool("mousedown", "1")
    step = 15 if to_x > from_x else -15
    for x in range(from_x, to_x, step):
        run.move(x, y)
        time.sleep(0.05)
    run.move(to_x, y)
    time.sleep(0.3)
    run.xdotool("mouseup", "1")


def drag_knob_until(run, y, from_x, to_x, what, attempts=4):
    """Drags until the knob shows at to_x; a press may fall between two polls of the game."""
    for attempt in range(attempts):
        drag_knob(run, y, from_x, to_x)
        try:
            return run.wait_frame(lambda f: knob_at(f, to_x + 5, y), 5, what)
        except Failure:
            if attempt == attempts - 1:
                raise


def test_options_save_and_help_links():
    with GameRun(name="options", shipped_config={}) as run:
        shipped = open(run.path("config.ini")).read()
        run.start()
        skip_splash(run)
        park_pointer(run)
        click_until(run, 250, 255, on_options_page, 90, "the options screen")

        # "High" becomes "Medium": one click on the graphics choice.
        run.click(422, 172)
        time.sleep(0.5)
        # The music knob starts at 160/255 of its 235 pixels (147); drag it to the far left.
        run.wait_frame(lambda f: knob_at(f, 295 + 147 + 10, 242), 30, "the music knob")
        # The rows below fly in over the music row; a drag starts once the mouse slider (speed 1.0,
        # a fifth of its track) has come to its place.
        run.wait_frame(lambda f: knob_at(f, 295 + 47 + 10, 277), 30, "the mouse knob")
        # Past the slider's left end, so the knob comes to rest at nought.
        for attempt in range(4):
            drag_knob(run, 242, 452, 250)
            try:
                run.wait_frame(lambda f: knob_at(f, 305, 242), 5, "the music knob at the left end")
                break
            except Failure:
                if attempt == 3:
                    raise

        before = os.path.getmtime(run.path("config.ini"))
        run.click(145, 422)
        wait_saved_config(run, before)
        saved = read_config(run.path("config.ini"))
        if saved["graphics"]["level"] != "MEDIUM" or saved["audio"]["music"] != "0":
            raise Failure("saved: level %r, music %r" % (saved["graphics"]["level"], saved["audio"]["music"]))
        if saved["audio"]["sfx"] != "200" or saved["graphics"]["windowed"] != "TRUE":
            raise Failure("Save changed what was not touched: %r" % saved)
        if comment_lines(open(run.path("config.ini")).read()) != comment_lines(shipped):
            raise Failure("the comments of config.ini were not kept")

        # Cancel returns to what was saved last: the music moved again and cancelled is back at 0.
        park_pointer(run)
        run.wait_frame(is_title, 30, "the main menu after Save")
        click_until(run, 250, 255, on_options_page, 90, "the options screen again")
        run.wait_frame(lambda f: knob_at(f, 305, 242), 30, "the saved music knob")
        drag_knob_until(run, 242, 305, 440, "the music knob dragged right")
        click_until(run, 475, 422, lambda f: is_title(f) and not on_options_page(f), 60, "the main menu after Cancel")
        park_pointer(run)
        click_until(run, 250, 255, on_options_page, 90, "the options screen after Cancel")
        run.wait_frame(lambda f: knob_at(f, 305, 242), 30, "the music knob back where it was saved")
        click_until(run, 475, 422, lambda f: is_title(f) and not on_options_page(f), 60, "the main menu")

        # Help opens the first page; its "Next >" link leads to the page of the pieces.
        park_pointer(run)
        run.wait_frame(is_title, 30, "the main menu after Cancel")
        click_until(run, 240, 365, help_text_dark, 60, "the first help page")
        park_pointer(run)
        first = wait_for(lambda: at_rest(run, (80, 170, 480, 100)), 60, "the first help page to settle")
        if pictures_row(first) > 50:
            raise Failure("the first help page already shows the pieces")
        click_until(run, 500, 412, lambda f: pictures_row(f) > 50, 60, "the help page of the pieces")
        park_pointer(run)
        # Inside the middle row's text, beside the stone's picture: the page's widgets have flown in.
        wait_for(lambda: at_rest(run, (140, 256, 370, 30)), 60, "the page of the pieces to settle")
        run.screenshot("help-pieces")

        # "Main Menu" on a help page leads back; Quit ends the program cleanly.
        click_until(run, 320, 412, lambda f: is_title(f) and not help_text_dark(f) and pictures_row(f) < 20, 60,
                    "the main menu from the help pages")
        status = quit_from_title(run)
        if status != 0:
            raise Failure("exit status %d" % status)
        if not run.log().endswith("Program shutting down!\n"):
            raise Failure("the log does not end with the shutdown line: %r" % run.log())


if __name__ == "__main__":
    run_tests([test_options_save_and_help_links])
