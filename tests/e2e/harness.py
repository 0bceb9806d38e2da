"""Drives the real game under Xvfb: its own display, working directory, ALSA device and process.

Every wait is for a condition with a generous bound, so the tests stay reliable on a busy 2-core
machine. Everything a run starts is stopped when it ends.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time

GAME_DIR = os.environ.get("VIVIDURA_GAME_DIR", "")
ARTIFACT_DIR = os.environ.get("VIVIDURA_ARTIFACTS", "")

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


class Display:
    """An Xvfb server of its own, on the first free display number it reports."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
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

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class GameRun:
    """One run of the game executable in a fresh working directory on its own display.

    record_audio=True makes ALSA write what the game plays to <workdir>/out.raw (unsigned 16-bit
    stereo at 44100 Hz); otherwise sound goes to ALSA's null device.
    """

    def __init__(self, config=None, raw_config=None, record_audio=False, keep_data=True, name="run"):
        if not GAME_DIR or not os.path.isdir(GAME_DIR):
            raise Failure("VIVIDURA_GAME_DIR does not name the built game directory")
        self.name = name
        self.workdir = tempfile.mkdtemp(prefix="vividura-e2e-")
        if keep_data:
            os.mkdir(os.path.join(self.workdir, "data"))
            for entry in os.listdir(os.path.join(GAME_DIR, "data")):
                if entry.startswith(".") or entry == "hsc":
                    continue
                os.symlink(os.path.join(GAME_DIR, "data", entry), os.path.join(self.workdir, "data", entry))
        if raw_config is not None or config is not False:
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
        self.display = Display()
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

    def __exit__(self, *exc):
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
        for char in text:
            self.hold_key(char if char != " " else "space", hold=0.12)
            time.sleep(0.05)

    # --- screen --------------------------------------------------------------------------------

    def screenshot(self, name):
        """Saves the 640 x 480 game area as PNG and returns its path (kept as an artefact when asked)."""
        path = self.path(name + ".png")
        subprocess.run(["import", "-display", self.display.name, "-window", self.window, path],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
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

    def audio_stats(self):
        """sox's statistics of what was recorded so far (RMS amplitude and friends)."""
        if not os.path.exists(self.audio_path) or os.path.getsize(self.audio_path) < 4:
            return {}
        result = subprocess.run(["sox", "-t", "raw", "-r", "44100", "-e", "unsigned", "-b", "16", "-c", "2",
                                 self.audio_path, "-n", "stat"], stderr=subprocess.PIPE, stdout=subprocess.PIPE,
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
