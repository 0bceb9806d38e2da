"""Every screen size and depth a player may set: the whole 640 x 480 picture is shown (scaled and
centred), a level is played through it with the pointer landing where the pieces are seen, a card is
taken, and Esc ends the game with status 0."""

import re
import subprocess
import time

from harness import (GameRun, Frame, Failure, parse_ppm, wait_for, run_tests, skip_splash, park_pointer,
                     play_to_goal, goal_reached, is_title, NEW_GAME_CLICK, ARTIFACT_DIR, HELP_OUTLINE,
                     CHOOSER_OUTLINE)

FRAME_W, FRAME_H = 640, 480
PICTURE_LINE = re.compile(r"Display: (\d+) x (\d+) x (\d+) (window|full screen), picture (\d+) x (\d+) at \((\d+), (\d+)\)")


class ScaledRun(GameRun):
    """A run seen in the game's own 640 x 480 coordinates, whatever size the window has.

    The game logs where its picture lies in the window; captures are cut to that picture and brought
    back to 640 x 480, and pointer moves are placed on the middle of the frame pixel they name.
    """

    def __init__(self, requested=(640, 480), **kwargs):
        super().__init__(**kwargs)
        self.requested = requested

    def start(self, **kwargs):
        super().start(**kwargs)
        # At debug_level 1 and above the game logs where its picture lies; without that (no
        # config.ini at all) the window tells its size, and the picture lies as a player expects.
        wait_for(lambda: "Graphics mode set!" in self.log(), 60, "the graphics mode")
        found = PICTURE_LINE.search(self.log())
        if found:
            values = [int(v) if v.isdigit() else v for v in found.groups()]
            self.screen_w, self.screen_h, self.depth, self.kind = values[0], values[1], values[2], values[3]
            self.pic_w, self.pic_h, self.pic_x, self.pic_y = values[4], values[5], values[6], values[7]
        else:
            info = subprocess.run(["xwininfo", "-id", self.window], env={"DISPLAY": self.display.name},
                                  stdout=subprocess.PIPE, timeout=30).stdout.decode()
            mapped = "IsViewable" in info
            self.kind = "window" if mapped else "full screen"
            self.depth = None
            if mapped:
                self.screen_w = int(re.search(r"Width: (\d+)", info).group(1))
                self.screen_h = int(re.search(r"Height: (\d+)", info).group(1))
            else:
                self.screen_w, self.screen_h = self.requested
            self.pic_w, self.pic_h, self.pic_x, self.pic_y = expected_layout(self.screen_w, self.screen_h)
        self.full_screen = self.kind == "full screen"
        if self.full_screen:
            # Where the video mode cannot change (as under Xvfb), Allegro centres its screen in a
            # window that covers the desktop: the picture is seen and driven through the root window.
            root_w, root_h = (int(v) for v in self.screen.split("x")[:2])
            self.pic_x += (root_w - self.screen_w) // 2
            self.pic_y += (root_h - self.screen_h) // 2
            self.screen_w, self.screen_h = root_w, root_h
            info = subprocess.run(["xwininfo", "-root"], env={"DISPLAY": self.display.name}, stdout=subprocess.PIPE,
                                  timeout=30).stdout.decode()
            self.window = re.search(r"Window id: (0x[0-9a-f]+)", info).group(1)
        return self

    def to_window(self, x, y):
        return (self.pic_x + int((int(x) + 0.5) * self.pic_w / FRAME_W),
                self.pic_y + int((int(y) + 0.5) * self.pic_h / FRAME_H))

    def hold_key(self, name, hold=0.3):
        if not self.full_screen:
            return super().hold_key(name, hold)
        # A full-screen game holds the keyboard: keys go to it without naming a window.
        self.xdotool("keydown", name, check=not self.exited())
        time.sleep(hold)
        return self.xdotool("keyup", name, check=False)

    def move(self, x, y):
        wx, wy = self.to_window(x, y)
        self.xdotool("mousemove", "--window", self.window, str(wx), str(wy))

    def _import(self, target):
        # A capture can meet the window while the X server is busy with it; the next one succeeds.
        for attempt in range(5):
            try:
                return super()._import(target)
            except Failure:
                if self.exited() or attempt == 4:
                    raise
                time.sleep(0.5)

    def window_frame(self):
        return Frame(*parse_ppm(self._import("ppm:-")))

    def frame(self):
        shot = self._import("ppm:-")
        result = subprocess.run(["convert", "ppm:-", "-crop", "%dx%d+%d+%d" % (self.pic_w, self.pic_h, self.pic_x,
                                                                             self.pic_y),
                                 "+repage", "-filter", "point", "-resize", "%dx%d!" % (FRAME_W, FRAME_H), "ppm:-"],
                                input=shot, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if result.returncode != 0:
            raise Failure("convert failed: %s" % result.stderr.decode(errors="replace"))
        return Frame(*parse_ppm(result.stdout))


def expected_layout(w, h):
    """The 640 x 480 picture in a screen of w x h: the largest whole factor that fits, otherwise the
    largest picture of the same shape; centred."""
    factor = min(w // FRAME_W, h // FRAME_H, 8)
    if factor >= 1:
        pw, ph = FRAME_W * factor, FRAME_H * factor
    elif w * FRAME_H <= h * FRAME_W:
        pw, ph = w, max(1, w * FRAME_H // FRAME_W)
    else:
        pw, ph = max(1, h * FRAME_W // FRAME_H), h
    return pw, ph, (w - pw) // 2, (h - ph) // 2


def outline_seen(frame, colour):
    """The Help button's top outline, two rows of slightly different blue at 411 and 412: a picture
    smaller than the frame shows only one of them, so the rows around are searched, either blue taken."""
    return max(frame.count_near(colour, 445, y, 180, 1, 16) for y in range(409, 415)) > 150


def is_playing(frame):
    return outline_seen(frame, HELP_OUTLINE)


def is_chooser(frame):
    return outline_seen(frame, CHOOSER_OUTLINE)


def level_won(frame):
    return goal_reached(frame) or is_chooser(frame)


def whole_title_shown(run):
    """The window holds the whole picture: its frame at the left, water, the pavement at the bottom right,
    and black wherever the window is larger than the picture."""
    if run.pic_x < 0 or run.pic_y < 0 or run.pic_x + run.pic_w > run.screen_w or run.pic_y + run.pic_h > run.screen_h:
        raise Failure("the picture %dx%d at (%d, %d) does not fit the %dx%d screen" %
                      (run.pic_w, run.pic_h, run.pic_x, run.pic_y, run.screen_w, run.screen_h))
    frame = run.wait_frame(is_title, 60, "the title in the picture")
    # The title's right-hand lamp post and the pavement below the pool are at the far edges.
    if frame.brightness(600, 420, 40, 60) < 15 or frame.brightness(0, 420, 40, 60) < 15:
        raise Failure("the bottom corners of the title are dark: the picture is cut")
    if frame.brightness(250, 0, 140, 60) < 30:
        raise Failure("the top of the title is dark")
    window = run.window_frame()
    if (window.width, window.height) != (run.screen_w, run.screen_h):
        raise Failure("the window is %dx%d, the game reports %dx%d" % (window.width, window.height, run.screen_w,
                                                                      run.screen_h))
    if run.pic_x > 4 and window.brightness(0, 0, run.pic_x - 2, run.screen_h) > 2:
        raise Failure("the border left of the picture is not black")
    if run.pic_y > 4 and window.brightness(0, 0, run.screen_w, run.pic_y - 2) > 2:
        raise Failure("the border above the picture is not black")
    return frame


def start_new_game(run, timeout=150):
    """Clicks New Game until the play screen shows; clicks again only while the title is still up."""
    deadline = time.monotonic() + timeout
    before = run.frame()
    run.click(*NEW_GAME_CLICK)
    while True:
        frame = run.frame()
        if is_playing(frame):
            park_pointer(run)
            return frame
        if time.monotonic() > deadline:
            if ARTIFACT_DIR:
                run.screenshot("no-play-screen")
            raise Failure("timed out after %ss waiting for the play screen after New Game" % timeout)
        # Only a title that looks as it did before the click means the click was lost.
        if is_title(frame) and frame.difference(before, 100, 100, 300, 250) < 25:
            run.click(*NEW_GAME_CLICK)
            before = frame
        time.sleep(1.0)


def take_a_card(run):
    """Waits for the chooser after the level's time and takes the first face-down card."""
    run.wait_frame(is_chooser, 120, "the chooser after the level's time", interval=0.5)
    deadline = time.monotonic() + 90
    while True:
        run.click(245, 94)
        try:
            return run.wait_frame(is_playing, 5, "level 2 after taking a card")
        except Failure:
            if time.monotonic() > deadline:
                raise Failure("no card taken within 90s")


def play_and_quit(name, config=None, screen="1024x768x24", expect=None, requested=(640, 480)):
    with ScaledRun(name=name, config=config, screen=screen, requested=requested) as run:
        run.start()
        skip_splash(run)
        park_pointer(run)
        whole_title_shown(run)
        run.screenshot("title")
        if expect:
            expect(run)
        start_new_game(run)
        play_to_goal(run, won=level_won)
        run.screenshot("play")
        take_a_card(run)
        park_pointer(run)
        deadline = time.monotonic() + 60
        while not run.exited():
            if time.monotonic() > deadline:
                raise Failure("Esc did not end the game")
            run.hold_key("Escape")
            try:
                wait_for(run.exited, 3, "the exit")
            except Failure:
                pass
        status = run.wait_exit(30)
        if status != 0:
            raise Failure("exit status %s: %s" % (status, run.stdout()))
        log = run.log()
        if "Program shutting down!" not in log:
            raise Failure("no shutdown line in the log")
        return run, log


def expect_picture(w, h, depth=None):
    def check(run):
        if (run.pic_w, run.pic_h) != (w, h):
            raise Failure("the picture is %dx%d, not %dx%d" % (run.pic_w, run.pic_h, w, h))
        if depth is not None and run.depth is not None and run.depth != depth:
            raise Failure("the screen is at %d bits, not %d" % (run.depth, depth))
    return check


def graphics(mode=None, **keys):
    values = dict(keys)
    if mode is not None:
        values["mode"] = mode
    # Level 1 logs the display's choice, which the depth checks read.
    return {"graphics": values, "debug": {"debug_level": "1"}}


def test_no_config_file():
    # Without config.ini the built-in mode is full screen at 320 x 240.
    play_and_quit("no-config", config=False, expect=expect_picture(320, 240), requested=(320, 240))


def test_two_numbers_for_the_mode():
    # Two values are refused with a message; the game runs at the built-in 320 x 240.
    play_and_quit("mode-800-600", config=graphics("800 600"), expect=expect_picture(320, 240))


def test_screen_larger_than_the_picture():
    play_and_quit("mode-800-600-32", config=graphics("800 600 32"), expect=expect_picture(640, 480))


def test_small_screen():
    play_and_quit("mode-320-240", config=graphics("320 240 32"), expect=expect_picture(320, 240))


def test_16_bits():
    play_and_quit("depth-16", config=graphics("640 480 16"), expect=expect_picture(640, 480, 16))


def test_24_bits():
    play_and_quit("depth-24", config=graphics("640 480 24"), expect=expect_picture(640, 480, 24))


def test_8_bits_runs_at_32():
    def check(run):
        expect_picture(640, 480, 32)(run)
        if "colour depth 8 is not supported, using 32" not in run.log():
            raise Failure("no log line for the refused depth")
    play_and_quit("depth-8", config=graphics("640 480 8"), expect=check)


def test_scale_2():
    play_and_quit("scale-2", config=graphics("640 480 32", scale="2"), screen="1600x1200x24",
                  expect=expect_picture(1280, 960, 32))


if __name__ == "__main__":
    run_tests([test_no_config_file, test_two_numbers_for_the_mode, test_screen_larger_than_the_picture,
               test_small_screen, test_16_bits, test_24_bits, test_8_bits_runs_at_32, test_scale_2])
