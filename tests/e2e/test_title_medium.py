"""At MEDIUM detail the title's main menu shows every entry: the sunk ones lie flat and dimmed."""

from harness import GameRun, Failure, wait_for, run_tests, skip_splash, park_pointer, is_title, at_rest, quit_from_title


# The main menu's entries: (x, y, w, h) on the screen.
MENU_ENTRIES = [(140, 120, 230, 50), (140, 175, 260, 50), (140, 230, 220, 50), (140, 285, 220, 50),
                (140, 340, 200, 50), (140, 395, 200, 50)]
MENU_COLUMN = (130, 110, 290, 340)


def every_entry_shows(frame):
    """Each entry's face (the blue of the interface, dimmed) covers its place, not the grey pool."""
    for x, y, w, h in MENU_ENTRIES:
        r, g, b = frame.mean_rgb(x + 20, y + 8, w - 40, h - 16)
        if b < r + 25:
            return False
    return True


def pool_beside_menu_clear(frame):
    r, g, b = frame.mean_rgb(420, 300, 130, 120)
    return b < r + 25


def test_title_at_medium_shows_every_entry():
    with GameRun(name="medium", config={"graphics": {"level": "MEDIUM"}}) as run:
        run.start()
        skip_splash(run)
        park_pointer(run)
        # Once the last entry has flown in (no face over the pool beside the menu) and sunk, the whole
        # menu lies flat and dimmed in the pool.
        run.wait_frame(lambda f: is_title(f) and every_entry_shows(f) and pool_beside_menu_clear(f), 60,
                       "every main-menu entry at its place at MEDIUM")
        # No entry flies in any more: the whole menu column stands still between two frames.
        wait_for(lambda: at_rest(run, MENU_COLUMN, interval=0.5, tolerance=3.0), 60, "the main menu to settle")
        frame = run.wait_frame(lambda f: every_entry_shows(f) and pool_beside_menu_clear(f), 10,
                               "every entry after the menu settled")
        run.screenshot("title-medium")
        if not is_title(frame):
            raise Failure("the title is not shown")
        status = quit_from_title(run)
        if status != 0:
            raise Failure("exit status %d" % status)


if __name__ == "__main__":
    run_tests([test_title_at_medium_shows_every_entry])
