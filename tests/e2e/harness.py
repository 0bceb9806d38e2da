"""Drives the real game under Xvfb: its own display, working directory, ALSA device and process.

Every wait is for a condition with a generous bound, so the tests stay reliable on a busy 2-core
machine. Everything a run starts is stopped when it ends.
"""

import hashlib
import hmac
import os
import re
import urllib.parse
import urllib.request
import shutil
import signal
import subprocess
import tempfile
import time

GAME_DIR = os.environ.get("VIVIDURA_GAME_DIR", "")
ARTIFACT_DIR = os.environ.get("VIVIDURA_ARTIFACTS", "")
# The defaults as shipped in the source tree; the game directory's copy may hold a player's changes.
# ImageMagick would otherwise spread every screenshot over all cores and starve the game under test.
os.environ.setdefault("MAGICK_THREAD_LIMIT", "1")
SHIPPED_CONFIG = os.path.join(os.environ.get("VIVIDURA_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                              "content", "config.ini")

DEFAULT_CONFIG = {
    "graphics": {"windowed": "TRUE", "mode": "640 480 32", "level": "HIGH"},
    "audio": {"sfx": "200", "music": "160", "pan": "128", "mspeed": "1000"},
    "time": {"framerate": "0", "clock_speed": "60"},
    "gui": {"r": "40", "g": "90", "b": "140", "shade": "2", "segments": "100",
            "still_background": "0", "mouse_icon": "1", "mouse_speed": "1.0"},
    "water": {"no_water_change": "0", "wwidth": "400", "wheight": "400", "wdamper": "4",
              "wsmooth": "1", "wclear_init": "100", "wunder_water": "border.pcx",
              "wwater_surface": "vortec.pcx"},
    "misc": {"allow_online": "0", "self_optimize": "1", "self_optimize_limit": "30"},
    "debug": {"debug_level": "0"},
}


class Failure(AssertionError):
    pass


def end_process(process, grace=10):
    """Asks a process started by a test to end (SIGTERM), and kills it if it is still there after grace s."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def wait_for(condition, timeout, what, interval=0.1):
    """Polls condition until it returns something true; fails naming what was awaited."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure("timed out after %ss waiting for %s" % (timeout, what))
        time.sleep(interval)


def write_config(path, overrides=None, raw=None):
    if raw is not None:
        with open(path, "w") as out:
            out.write(raw)
        return
    sections = {name: dict(values) for name, values in DEFAULT_CONFIG.items()}
    for section, values in (overrides or {}).items():
        sections.setdefault(section, {}).update(values)
    with open(path, "w") as out:
        for section, values in sections.items():
            out.write("[%s]\n" % section)
            for key, value in values.items():
                out.write("# %s\n%s = %s\n" % (key, key, value))
            out.write("\n")


def edit_config(path, overrides):
    """Sets keys of an existing config.ini in place: comments, order and other keys stay as they are."""
    with open(path) as f:
        lines = f.read().splitlines()
    pending = {section: dict(values) for section, values in overrides.items()}
    section = None
    out = []

    def flush(name):
        for key, value in pending.pop(name, {}).items():
            out.append("%s = %s" % (key, value))

    for line in lines:
        stripped = line.strip()
        if stripped.startswith("[") and stripped.endswith("]"):
            # Keys not yet present go at the end of their section.
            while out and not out[-1].strip() and section in pending:
                out.pop()
            if section in pending:
                flush(section)
                out.append("")
            section = stripped[1:-1]
        elif "=" in stripped and not stripped.startswith(("#", ";")) and section in pending:
            key = stripped.split("=", 1)[0].strip()
            if key in pending[section]:
                line = "%s = %s" % (key, pending[section].pop(key))
        out.append(line)
    if section in pending:
        flush(section)
    for name in list(pending):
        out.append("[%s]" % name)
        flush(name)
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def read_config(path):
    """config.ini as {section: {key: value}} (comments left out)."""
    values = {}
    section = None
    with open(path) as f:
        for line in f:
            stripped = line.strip()
            if stripped.startswith("[") and stripped.endswith("]"):
                section = stripped[1:-1]
                values.setdefault(section, {})
            elif "=" in stripped and not stripped.startswith(("#", ";")):
                key, _, value = stripped.partition("=")
                values.setdefault(section, {})[key.strip()] = value.strip()
    return values


def comment_lines(text):
    return [line for line in text.splitlines() if line.strip().startswith("#")]


class Frame:
    """One captured picture of the game window: raw RGB rows with region statistics."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def region(self, x, y, w, h):
        x, y = max(0, x), max(0, y)
        w, h = min(w, self.width - x), min(h, self.height - y)
        rows = []
        for row in range(y, y + h):
            start = (row * self.width + x) * 3
            rows.append(self.data[start:start + w * 3])
        return b"".join(rows)

    def mean_rgb(self, x=0, y=0, w=None, h=None):
        data = self.region(x, y, w or self.width, h or self.height)
        count = max(1, len(data) // 3)
        return tuple(sum(data[i::3]) / count for i in range(3))

    def brightness(self, x=0, y=0, w=None, h=None):
        return sum(self.mean_rgb(x, y, w, h)) / 3

    def count_near(self, colour, x=0, y=0, w=None, h=None, tolerance=40):
        """Number of pixels within tolerance (per channel) of colour."""
        data = self.region(x, y, w or self.width, h or self.height)
        r, g, b = colour
        found = 0
        for i in range(0, len(data), 3):
            if abs(data[i] - r) <= tolerance and abs(data[i + 1] - g) <= tolerance and abs(data[i + 2] - b) <= tolerance:
                found += 1
        return found

    def difference(self, other, x=0, y=0, w=None, h=None):
        """Mean absolute difference per channel between the same region of two frames."""
        a = self.region(x, y, w or self.width, h or self.height)
        b = other.region(x, y, w or self.width, h or self.height)
        return sum(abs(p - q) for p, q in zip(a, b)) / max(1, len(a))


def parse_ppm(blob):
    """Width, height and pixel bytes of a binary PPM (P6, maxval 255)."""
    fields = []
    position = 0
    while len(fields) < 4:
        while blob[position:position + 1].isspace():
            position += 1
        if blob[position:position + 1] == b"#":
            position = blob.index(b"\n", position) + 1
            continue
        end = position
        while not blob[end:end + 1].isspace():
            end += 1
        fields.append(blob[position:end])
        position = end
    position += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure("not an 8-bit binary PPM: %r" % fields)
    width, height = int(fields[1]), int(fields[2])
    return width, height, blob[position:position + width * height * 3]


class Display:
    """An Xvfb server of its own, on the first free display number it reports."""

    def __init__(self, screen="1024x768x24"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            # -noreset: by default the server resets when its last client leaves (the readiness probe
            # below is one), and hangs up on a client that connects during the reset.
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline:
                self.stop()
                raise Failure("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        # A busy machine may hand out the number a moment before the server takes clients; a game
        # started then fails to initialise Allegro. Wait until a client is served.
        wait_for(self._serving, 30, "Xvfb %s to accept clients" % self.name, interval=0.1)

    def _serving(self):
        if self.process.poll() is not None:
            raise Failure("Xvfb ended before it served a client")
        result = subprocess.run(["xdotool", "getdisplaygeometry"], env={"DISPLAY": self.name},
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        return result.returncode == 0

    def stop(self):
        end_process(self.process)


class ScoreService:
    """The reference service on a free loopback port with a database of its own."""

    def __init__(self, key):
        self.key = key
        server = os.path.join(os.environ.get("VIVIDURA_BUILD_DIR", ""), "server", "vividura-server")
        if not os.access(server, os.X_OK):
            raise Failure("no service executable at %s" % server)
        self.dir = tempfile.mkdtemp(prefix="vividura-service-")
        self.log_path = os.path.join(self.dir, "service.txt")
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen([server, "--host", "127.0.0.1", "--port", "0", "--db",
                                         os.path.join(self.dir, "scores.db"), "--key", key],
                                        stdout=self._log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.url = wait_for(self._address, 30, "the service to listen")

    def _address(self):
        if self.process.poll() is not None:
            raise Failure("the service ended: %s" % open(self.log_path).read())
        found = re.search(r"http://127\.0\.0\.1:(\d+)", open(self.log_path).read())
        return "http://127.0.0.1:%s" % found.group(1) if found else None

    def submit(self, name, score, level, best):
        """Stores a row the way a game does: with the check value of name and score under the key."""
        digest = hmac.new(self.key.encode(), name.encode() + b"\0" + str(score).encode(), hashlib.sha256).digest()
        code = int.from_bytes(digest[:4], "big") & 0x7FFFFFFF
        query = urllib.parse.urlencode({"action": "submit", "name": name, "score": score, "version": "2.0.1",
                                        "level": level, "code": code, "best": best})
        with urllib.request.urlopen(self.url + "/games/vividura/highscore.php?" + query, timeout=10) as answer:
            if answer.status != 200:
                raise Failure("the service refused %r: %d" % (name, answer.status))

    def table(self):
        with urllib.request.urlopen(self.url + "/games/vividura/highscore.php?action=get", timeout=10) as answer:
            fields = answer.read().decode("latin-1").split("/")
        rows = []
        for i in range(0, len(fields) - 3, 4):
            rows.append({"name": fields[i], "best": int(fields[i + 1]), "level": int(fields[i + 2]),
                         "score": int(fields[i + 3])})
        return rows

    def stop(self):
        end_process(self.process)
        self._log.close()

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()
        return False


class GameRun:
    """One run of the game executable in a fresh working directory on its own display.

    record_audio=True makes ALSA write what the game plays to <workdir>/out.raw (unsigned 16-bit
    stereo at 44100 Hz); otherwise sound goes to ALSA's null device.
    """

    def __init__(self, config=None, raw_config=None, record_audio=False, keep_data=True, name="run",
                 shipped_config=None, screen="1024x768x24"):
        if not GAME_DIR or not os.path.isdir(GAME_DIR):
            raise Failure("VIVIDURA_GAME_DIR does not name the built game directory")
        self.name = name
        self.screen = screen
        self.workdir = tempfile.mkdtemp(prefix="vividura-e2e-")
        if keep_data:
            os.mkdir(os.path.join(self.workdir, "data"))
            for entry in os.listdir(os.path.join(GAME_DIR, "data")):
                if entry.startswith(".") or entry == "hsc":
                    continue
                os.symlink(os.path.join(GAME_DIR, "data", entry), os.path.join(self.workdir, "data", entry))
        if shipped_config is not None:
            # The config.ini the game ships with (comments and all), with some keys changed.
            shutil.copy(SHIPPED_CONFIG, os.path.join(self.workdir, "config.ini"))
            edit_config(os.path.join(self.workdir, "config.ini"), shipped_config)
        elif raw_config is not None or config is not False:
            write_config(os.path.join(self.workdir, "config.ini"), config or {}, raw_config)
        self.audio_path = os.path.join(self.workdir, "out.raw")
        alsa = os.path.join(self.workdir, "asound.conf")
        with open(alsa, "w") as out:
            if record_audio:
                out.write('pcm.!default { type file slave.pcm "null" file "%s" format "raw" }\n'
                          'pcm.null { type null }\n' % self.audio_path)
            else:
                out.write("pcm.!default { type null }\n")
        self.alsa_config = alsa
        self.display = None
        self.process = None
        self.window = None
        self.stdout_path = os.path.join(self.workdir, "stdout.txt")

    # --- process -------------------------------------------------------------------------------

    def start(self, wait_window=True, executable=None):
        self.display = Display(self.screen)
        empty_bin = os.path.join(self.workdir, "bin")
        os.makedirs(empty_bin, exist_ok=True)
        env = {
            "HOME": self.workdir,
            "DISPLAY": self.display.name,
            "ALSA_CONFIG_PATH": self.alsa_config,
            # No xmessage on the PATH: Allegro's messages go to standard output instead of a dialog.
            "PATH": empty_bin,
            "LANG": "C",
        }
        self._stdout = open(self.stdout_path, "wb")
        self.process = subprocess.Popen([executable or os.path.join(GAME_DIR, "vividura")], cwd=self.workdir,
                                        env=env, stdout=self._stdout, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL)
        if wait_window:
            self.window = wait_for(self._find_window, 60, "the game window")
        return self

    def _find_window(self):
        if self.process.poll() is not None:
            raise Failure("the game ended before its window appeared: %s" % self.stdout())
        found = self.xdotool("search", "--name", "Vividura", check=False)
        ids = found.split()
        return ids[0] if ids else None

    def exited(self):
        return self.process is not None and self.process.poll() is not None

    def wait_exit(self, timeout=60):
        wait_for(self.exited, timeout, "the game to exit")
        return self.process.returncode

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.display:
            self.display.stop()
        if getattr(self, "_stdout", None):
            self._stdout.close()

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        # A failed test leaves the last picture the game showed beside its other screenshots.
        if kind is not None and ARTIFACT_DIR and not self.exited():
            try:
                self.screenshot("failed")
            except Exception:
                pass
        self.cleanup()
        return False

    # --- files ---------------------------------------------------------------------------------

    def path(self, name):
        return os.path.join(self.workdir, name)

    def read(self, name, mode="r"):
        try:
            with open(self.path(name), mode) as f:
                return f.read()
        except FileNotFoundError:
            return b"" if "b" in mode else ""

    def log(self):
        return self.read("log")

    def stdout(self):
        self._stdout.flush() if getattr(self, "_stdout", None) else None
        return self.read("stdout.txt")

    def wait_log(self, text, timeout=60):
        return wait_for(lambda: text in self.log(), timeout, "%r in the log" % text)

    # --- input ---------------------------------------------------------------------------------

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool"] + list(args), env={"DISPLAY": self.display.name},
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        if check and result.returncode != 0:
            raise Failure("xdotool %s failed: %s" % (" ".join(args), result.stderr.decode()))
        return result.stdout.decode()

    def move(self, x, y):
        self.xdotool("mousemove", "--window", self.window, str(int(x)), str(int(y)))

    def sweep(self, points, pause=0.03):
        for x, y in points:
            self.move(x, y)
            time.sleep(pause)

    def click(self, x=None, y=None, button=1, hold=0.15):
        if x is not None:
            self.move(x, y)
            time.sleep(0.1)
        self.xdotool("mousedown", str(button))
        time.sleep(hold)
        self.xdotool("mouseup", str(button))

    def hold_key(self, name, hold=0.3):
        # The game may end while the key is held (Esc does that): its window is gone then.
        self.xdotool("keydown", "--window", self.window, name, check=not self.exited())
        time.sleep(hold)
        result = self.xdotool("keyup", "--window", self.window, name, check=False)
        return result

    def type_text(self, text):
        # Typed characters reach the game's key buffer however short the press; a long press risks
        # the keyboard's own repeat (a quarter of a second) when a busy machine delivers the release late.
        for char in text:
            self.hold_key(char if char != " " else "space", hold=0.04)
            time.sleep(0.08)

    # --- screen --------------------------------------------------------------------------------

    def _import(self, target):
        if self.exited():
            raise Failure("the game has ended (status %s): no window to capture" % self.process.returncode)
        result = subprocess.run(["import", "-display", self.display.name, "-window", self.window, "-depth", "8",
                                 target],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        if result.returncode != 0:
            raise Failure("import failed: %s" % result.stderr.decode(errors="replace"))
        return result.stdout

    def frame(self):
        """The window's current picture as a Frame."""
        return Frame(*parse_ppm(self._import("ppm:-")))

    def wait_frame(self, condition, timeout, what, interval=0.2):
        """Captures the window until condition(frame) holds; returns that frame."""
        def check():
            frame = self.frame()
            return frame if condition(frame) else None
        return wait_for(check, timeout, what, interval)

    def screenshot(self, name):
        """Saves the 640 x 480 game area as PNG and returns its path (kept as an artefact when asked)."""
        path = self.path(name + ".png")
        self._import(path)
        if ARTIFACT_DIR:
            os.makedirs(ARTIFACT_DIR, exist_ok=True)
            shutil.copy(path, os.path.join(ARTIFACT_DIR, "%s-%s.png" % (self.name, name)))
        return path

    def pixels(self, name="probe", region=None):
        """Raw RGB bytes of the window (or region x, y, w, h) and its size."""
        path = self.screenshot(name)
        crop = []
        if region:
            x, y, w, h = region
            crop = ["-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage"]
        result = subprocess.run(["convert", path] + crop + ["-depth", "8", "rgb:-"], check=True,
                                stdout=subprocess.PIPE, timeout=60)
        size = subprocess.run(["identify", "-format", "%w %h", path], check=True, stdout=subprocess.PIPE,
                              timeout=60).stdout.decode().split()
        return result.stdout, (int(size[0]), int(size[1])) if not region else (region[2], region[3])

    def mean_brightness(self, region=None):
        data, _ = self.pixels("brightness", region)
        return sum(data) / max(1, len(data))

    def distinct_colours(self, region=None):
        data, _ = self.pixels("colours", region)
        return len({data[i:i + 3] for i in range(0, len(data), 3)})

    # --- sound ---------------------------------------------------------------------------------

    def audio_bytes(self):
        try:
            return os.path.getsize(self.audio_path)
        except OSError:
            return 0

    def audio_stats(self, path=None):
        """sox's statistics of what was recorded so far (RMS amplitude and friends)."""
        path = path or self.audio_path
        if not os.path.exists(path) or os.path.getsize(path) < 4:
            return {}
        result = subprocess.run(["sox", "-t", "raw", "-r", "44100", "-e", "unsigned", "-b", "16", "-c", "2",
                                 path, "-n", "stat"], stderr=subprocess.PIPE, stdout=subprocess.PIPE,
                                timeout=120)
        stats = {}
        for line in result.stderr.decode().splitlines():
            if ":" in line:
                key, _, value = line.partition(":")
                try:
                    stats[key.strip()] = float(value.split()[0])
                except (ValueError, IndexError):
                    pass
        return stats


def run_tests(tests):
    """Runs test functions in order; prints one line each and the plain closing count."""
    passed = failed = 0
    for test in tests:
        started = time.monotonic()
        try:
            test()
            passed += 1
            print("PASS %s (%.1fs)" % (test.__name__, time.monotonic() - started), flush=True)
        except Exception as error:  # every failure is reported, the rest still run
            failed += 1
            print("FAIL %s: %s" % (test.__name__, error), flush=True)
    print("%d passed, %d failed" % (passed, failed))
    raise SystemExit(1 if failed else 0)


# --- what the screen shows ---------------------------------------------------------------------
# The game writes no log line for its screens at debug level 0, so tests tell them apart by colours
# that only one screen has. The board's Help button has a light-blue outline at (441, 411)..(629, 469):
# plain during play, darkened by the chooser's veil (150/255) and more by the game-over veil (184/255).

HELP_OUTLINE = (135, 206, 250)
CHOOSER_OUTLINE = (56, 84, 102)
GAME_OVER_OUTLINE = (38, 57, 70)

# The centre of the board piece in column i, row j on a board of n x n: the board picture sits in
# its panel at (25, 25), 365 pixels square, and the pieces are laid out on a grid of n + 2 cells.
BOARD_LEFT = 25
BOARD_SIZE = 365


def piece_centre(i, j, n=5):
    cell = BOARD_SIZE // (n + 2)
    gap = (BOARD_SIZE - n * cell) // (n + 1)
    return (BOARD_LEFT + gap + i * (gap + cell) + cell // 2, BOARD_LEFT + gap + j * (gap + cell) + cell // 2)


def is_title(frame):
    """The title's framed water (also shown over a paused game): a teal frame left of the water."""
    r, g, b = frame.mean_rgb(52, 200, 6, 100)
    return g > 1.5 * r and b > 1.5 * r and g > 60


def outline_pixels(frame, colour):
    return frame.count_near(colour, 445, 411, 180, 1, 10)


def is_playing(frame):
    return outline_pixels(frame, HELP_OUTLINE) > 150


def is_chooser(frame):
    return outline_pixels(frame, CHOOSER_OUTLINE) > 150


def is_game_over(frame):
    return outline_pixels(frame, GAME_OVER_OUTLINE) > 150


def is_splash_logo(frame):
    # A dark card with the bright logo in its middle.
    return frame.brightness(0, 0, 640, 60) < 40 and frame.brightness(160, 200, 320, 150) > frame.brightness(0, 0, 640, 60)


def is_splash_picture(frame):
    # The second picture carries the web address on a light band along its top.
    return frame.brightness(100, 0, 440, 10) > 100 and not is_title(frame)


def goal_reached(frame):
    """The goal bar under the board turns blue once the level's goal is reached."""
    return frame.count_near((0, 0, 255), 15, 425, 390, 40, 70) > 1000


def time_bar_fill(frame):
    """Pixels of the red time bar filled in (its panel spans 420..630 at y 160..185)."""
    row = frame.region(420, 172, 210, 1)
    return sum(1 for i in range(0, len(row), 3) if row[i] > 90 and row[i] > 2 * row[i + 1] + 20)


def floating_pieces(frame, n=5):
    """Board cells whose piece is up and green (sunk pieces show grey through the water)."""
    found = []
    for j in range(n):
        for i in range(n):
            x, y = piece_centre(i, j, n)
            r, g, b = frame.mean_rgb(x - 8, y - 8, 16, 16)
            if g > 110 and g > r + 40 and g > b + 30:
                found.append((i, j))
    return found


def knob_at(frame, x, y):
    """A slider's grey knob centred near (x, y)."""
    return frame.count_near((200, 200, 200), x - 5, y - 5, 11, 11, 20) > 30


def at_rest(run, region, interval=0.3, tolerance=1.0):
    """The region shows the same picture twice in a row: a widget that has finished flying in."""
    first = run.frame()
    time.sleep(interval)
    second = run.frame()
    return second if second.difference(first, *region) < tolerance else None


# --- steps a player takes ----------------------------------------------------------------------

def park_pointer(run):
    """Off the board, off the Help button and off every title entry."""
    run.move(600, 20)


def skip_splash(run, on_logo=None, on_picture=None):
    """Esc through the splash pictures (each seen first) and wait for the title."""
    frame = run.wait_frame(lambda f: is_splash_logo(f) or is_splash_picture(f) or is_title(f), 60,
                           "the splash screen")
    if is_splash_logo(frame):
        if on_logo:
            on_logo()
        run.hold_key("Escape")
        frame = run.wait_frame(lambda f: is_splash_picture(f) or is_title(f), 60, "the splash's second picture")
    if is_splash_picture(frame):
        if on_picture:
            on_picture()
        run.hold_key("Escape")
    return run.wait_frame(is_title, 60, "the title after the splash")


def click_until(run, x, y, condition, timeout, what, settle=3.0):
    """Clicks at (x, y) until condition(frame) holds; a click may fall before the game listens."""
    deadline = time.monotonic() + timeout
    while True:
        run.click(x, y)
        try:
            return run.wait_frame(condition, settle, what)
        except Failure:
            if time.monotonic() > deadline:
                if ARTIFACT_DIR and not run.exited():
                    run.screenshot("failed-click")
                raise Failure("timed out after %ss clicking (%d, %d) for %s" % (timeout, x, y, what))


NEW_GAME_CLICK = (255, 145)


def new_game(run):
    """New Game from the main menu; returns a frame of the board once its pieces have settled."""
    click_until(run, NEW_GAME_CLICK[0], NEW_GAME_CLICK[1], is_playing, 90, "the play screen after New Game")
    park_pointer(run)
    return settled_board(run)


def settled_board(run, n=5, timeout=20):
    """A frame whose floating pieces are the same as in the two frames before it.

    A level begins with about a fifth of its pieces going under: for a moment they still show green.
    A test that touched one of them after it had sunk would pay the penalty and lose its points."""
    history = []

    def steady():
        frame = run.frame()
        history.append((floating_pieces(frame, n), frame))
        del history[:-3]
        if len(history) == 3 and history[0][0] and all(cells == history[0][0] for cells, _ in history):
            return frame
        time.sleep(0.3)
        return None
    return wait_for(steady, timeout, "the board's pieces to settle")


def touch_pieces(run, cells, n=5, pause=0.08):
    run.sweep([piece_centre(i, j, n) for i, j in cells], pause)
    park_pointer(run)


def level_won(frame):
    """The goal bar has turned blue, or the whole board went under and the chooser is already up."""
    return goal_reached(frame) or is_chooser(frame)


def play_to_goal(run, n=5, rounds=20, won=None):
    """Sweeps the pointer over every floating piece until the goal bar completes (or won(frame) holds:
    a picture scaled into a larger window finds its screens by other marks)."""
    won = won or level_won
    for round_number in range(rounds):
        frame = run.frame()
        if won(frame):
            return frame
        cells = floating_pieces(frame, n)
        if not cells:
            # Nothing green to be seen (pieces still fading in, or a slow frame): look again rather
            # than sweep blindly, since entering a sunk piece raises it again.
            time.sleep(0.5)
            continue
        # A busy machine can starve the game so that it runs several ticks in a row and sees only the
        # last pointer position: each round rests longer on the pieces still floating.
        touch_pieces(run, cells, n, pause=min(0.4, 0.08 * (1 + round_number)))
        try:
            return run.wait_frame(won, 2.0, "the goal bar")
        except Failure:
            pass
    if ARTIFACT_DIR:
        run.screenshot("goal-not-reached")
    raise Failure("the goal bar did not complete after %d sweeps" % rounds)


def read_scores(path):
    """The local score file: 32-byte records of name, score, version and level."""
    import struct
    with open(path, "rb") as f:
        data = f.read()
    rows = []
    for offset in range(0, len(data) - len(data) % 32, 32):
        name, score, version, level = struct.unpack_from("<20sifi", data, offset)
        rows.append({"name": name.split(b"\0", 1)[0].decode("latin-1"), "score": score,
                     "version": version, "level": level})
    return rows, len(data)


def wait_scores(run, timeout=60, holds=None):
    """The rows of data/hsc once it is there (and, given holds(rows), once that is true)."""
    def ready():
        if not run.read("data/hsc", "rb"):
            return None
        rows, size = read_scores(run.path("data/hsc"))
        return (rows, size) if holds is None or holds(rows) else None
    try:
        return wait_for(ready, timeout, "data/hsc" if holds is None else "the row in data/hsc")
    except Failure as failure:
        rows = read_scores(run.path("data/hsc"))[0] if run.read("data/hsc", "rb") else []
        raise Failure("%s; data/hsc holds %r" % (failure, [row for row in rows if row["score"]]))


def lose_with_name(run, name, cells=((0, 0), (1, 0), (2, 0))):
    """A new game that scores a few points, is lost by waiting, and ends with a typed name and Enter."""
    frame = new_game(run)
    # The New Game click lands on the board and may already have sunk the piece under it; entering a
    # sunk piece costs more than a few touches earn, so that piece is left alone.
    clicked = min(((i, j) for j in range(5) for i in range(5)),
                  key=lambda c: (piece_centre(*c)[0] - NEW_GAME_CLICK[0]) ** 2 + (piece_centre(*c)[1] - NEW_GAME_CLICK[1]) ** 2)
    # A few floating pieces so that the score earns a place in the table.
    up = [c for c in (floating_pieces(frame) or list(cells)) if c != clicked]
    touch_pieces(run, up[:3], pause=0.3)
    run.wait_frame(is_game_over, 150, "the game-over screen")
    # Backspace first: the game offers the name typed last time.
    for _ in range(20):
        run.hold_key("BackSpace", hold=0.1)
        time.sleep(0.03)
    run.type_text(name)
    return run.frame()


def press_enter_until_title(run):
    deadline = time.monotonic() + 60
    while True:
        run.hold_key("Return", hold=0.3)
        try:
            return run.wait_frame(is_title, 3, "the title after Enter")
        except Failure:
            if time.monotonic() > deadline:
                raise


def quit_from_title(run):
    """Quit on the main menu; the program ends with status 0."""
    deadline = time.monotonic() + 90
    while not run.exited():
        if time.monotonic() > deadline:
            raise Failure("the game did not end on Quit")
        run.move(240, 420)
        time.sleep(0.1)
        try:
            run.click(240, 420)
        except Failure:
            if not run.exited():
                raise
        try:
            wait_for(run.exited, 3, "the exit")
        except Failure:
            pass
    return run.wait_exit(30)


def table_row_has_text(frame, row):
    """A row of the title's high-score list (list at (70, 120), rows 32 pixels apart from 64) holds text."""
    y = 120 + 64 + 32 * row
    return frame.brightness(140, y, 200, 30) - frame.brightness(140, y + 3 * 32, 200, 30)


def wait_saved_config(run, before, timeout=30):
    """config.ini once the game has rewritten it (changed since before, and whole)."""
    def saved():
        try:
            if os.path.getmtime(run.path("config.ini")) == before:
                return None
            first = run.read("config.ini")
            time.sleep(0.2)
            second = run.read("config.ini")
        except OSError:
            return None
        values = read_config(run.path("config.ini"))
        return second if first == second and "debug" in values and "graphics" in values else None
    return wait_for(saved, timeout, "config.ini to be saved")
