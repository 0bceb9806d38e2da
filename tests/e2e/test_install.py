"""The installed game: `cmake --install` into a fresh prefix, the launcher under Xvfb with a home of
its own, the desktop files, and the Debian package built by CPack."""

import os
import shutil
import stat
import subprocess
import tempfile
import time

from harness import Display, Failure, end_process, wait_for, run_tests

BUILD_DIR = os.environ.get("VIVIDURA_BUILD_DIR", "")
GAME_DIR = os.environ.get("VIVIDURA_GAME_DIR", "")
SOURCE_DIR = os.environ.get("VIVIDURA_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))

# The only programs the launcher may need besides the shell's built-ins. The PATH holds links to
# them alone, so Allegro finds no xmessage and prints its messages where the test can read them.
LAUNCHER_TOOLS = ("sh", "mkdir", "cp", "chmod", "mv", "rm", "ln")


def run(command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600, **kwargs)
    if result.returncode != 0:
        raise Failure("%s failed (%d): %s" % (" ".join(command), result.returncode, result.stdout.decode()))
    return result.stdout.decode()


def tree(root):
    """Every entry below root with what identifies its content: kind, size, mtime, link target."""
    entries = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            relative = os.path.relpath(path, root)
            if stat.S_ISLNK(info.st_mode):
                entries[relative] = ("link", os.readlink(path))
            elif stat.S_ISDIR(info.st_mode):
                entries[relative] = ("dir",)
            else:
                entries[relative] = ("file", info.st_size, info.st_mtime_ns, stat.S_IMODE(info.st_mode))
    return entries


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def png_size(path):
    header = read(path, "rb")[:24]
    if header[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("%s is not a PNG" % path)
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


class Install:
    """One `cmake --install` of the build into a temporary prefix whose path has a space in it."""

    def __init__(self):
        if not BUILD_DIR or not os.path.isdir(BUILD_DIR):
            raise Failure("VIVIDURA_BUILD_DIR does not name the build directory")
        self.root = tempfile.mkdtemp(prefix="vividura-install-")
        self.prefix = os.path.join(self.root, "game prefix")
        run(["cmake", "--install", BUILD_DIR, "--prefix", self.prefix])
        self.launcher = os.path.join(self.prefix, "bin", "vividura")
        self.executable = os.path.join(self.prefix, "libexec", "vividura", "vividura")
        self.data = os.path.join(self.prefix, "share", "vividura", "data")
        self.default_config = os.path.join(self.prefix, "share", "vividura", "config.ini")

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()
        return False


class LauncherRun:
    """The launcher started on its own display from a start directory of its own, as a player would."""

    def __init__(self, install, home, extra_env=None):
        self.install = install
        self.home = home
        self.scratch = tempfile.mkdtemp(prefix="vividura-launch-")
        self.start_dir = os.path.join(self.scratch, "started here")
        os.mkdir(self.start_dir)
        tools = os.path.join(self.scratch, "bin")
        os.mkdir(tools)
        for tool in LAUNCHER_TOOLS:
            os.symlink(shutil.which(tool), os.path.join(tools, tool))
        alsa = os.path.join(self.scratch, "asound.conf")
        with open(alsa, "w") as out:
            out.write("pcm.!default { type null }\n")
        self.env = {"HOME": home, "PATH": tools, "ALSA_CONFIG_PATH": alsa, "LANG": "C"}
        self.env.update(extra_env or {})
        self.output_path = os.path.join(self.scratch, "output.txt")
        self.display = None
        self.process = None
        self.window = None

    def start(self):
        self.display = Display()
        self.env["DISPLAY"] = self.display.name
        self._output = open(self.output_path, "wb")
        self.process = subprocess.Popen([self.install.launcher], cwd=self.start_dir, env=self.env,
                                        stdout=self._output, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.window = wait_for(self._find_window, 90, "the game window")
        return self

    def output(self):
        self._output.flush()
        return read(self.output_path)

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool"] + list(args), env={"DISPLAY": self.display.name},
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        if check and result.returncode != 0:
            raise Failure("xdotool %s failed: %s" % (" ".join(args), result.stderr.decode()))
        return result.stdout.decode()

    def _find_window(self):
        if self.process.poll() is not None:
            raise Failure("the launcher ended (%d) before a window appeared: %s"
                          % (self.process.returncode, self.output()))
        ids = self.xdotool("search", "--name", "Vividura", check=False).split()
        return ids[0] if ids else None

    def quit_with_escape(self, timeout=120):
        """Esc skips the splash pictures and, once the title runs, ends the game."""
        deadline = time.monotonic() + timeout
        while self.process.poll() is None:
            if time.monotonic() > deadline:
                raise Failure("the game did not end on Esc: %s" % self.output())
            self.xdotool("keydown", "--window", self.window, "Escape", check=False)
            time.sleep(0.4)
            self.xdotool("keyup", "--window", self.window, "Escape", check=False)
            time.sleep(0.3)
        return self.process.wait(30)

    def stop(self):
        end_process(self.process)
        if self.display:
            self.display.stop()
        if getattr(self, "_output", None):
            self._output.close()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False


def play_once(install, home, extra_env=None, wait_log=None):
    """Starts the launcher, waits for the window (and a line in the log), quits with Esc; returns the log."""
    with LauncherRun(install, home, extra_env) as launch:
        launch.start()
        title = launch.xdotool("getwindowname", launch.window).rstrip("\n")
        if title != " Vividura":
            raise Failure("window title is %r" % title)
        user_dir = os.path.join(extra_env["XDG_DATA_HOME"] if extra_env and "XDG_DATA_HOME" in extra_env
                                else os.path.join(home, ".local", "share"), "vividura")
        log_path = os.path.join(user_dir, "log")
        if wait_log:
            # The log is buffered: only a chatty one shows lines while the game runs.
            wait_for(lambda: os.path.exists(log_path) and wait_log in read(log_path), 120, "%r in the log" % wait_log)
        status = launch.quit_with_escape()
        if status != 0:
            raise Failure("the game ended with status %d: %s" % (status, launch.output()))
        log = read(log_path)
        if "Mapped keyboard!\n" not in log or not log.endswith("Program shutting down!\n"):
            raise Failure("the game did not start up and shut down: log %r, output %s" % (log[-300:], launch.output()))
        if os.listdir(launch.start_dir):
            raise Failure("the game wrote into the directory it was started from: %s" % os.listdir(launch.start_dir))
        return log


def check_user_dir(install, user_dir):
    """The player's directory: own settings, own writable data/ folder linking every installed entry."""
    data = os.path.join(user_dir, "data")
    if os.path.islink(data) or not os.path.isdir(data) or not os.access(data, os.W_OK):
        raise Failure("%s is not a writable directory of the player's own" % data)
    for entry in os.listdir(install.data):
        link = os.path.join(data, entry)
        if not os.path.islink(link) or os.path.realpath(link) != os.path.realpath(os.path.join(install.data, entry)):
            raise Failure("data/%s does not lead to the installed entry" % entry)
    score_file = os.path.join(data, "hsc")
    if os.path.lexists(score_file) and (os.path.islink(score_file) or not os.path.isfile(score_file)):
        raise Failure("data/hsc is not a file of the player's own")
    config = os.path.join(user_dir, "config.ini")
    if os.path.islink(config) or not os.access(config, os.W_OK):
        raise Failure("config.ini is not a writable file of the player's own")
    if not read(os.path.join(user_dir, "log")).endswith("Program shutting down!\n"):
        raise Failure("the log does not end with the shutdown: %r" % read(os.path.join(user_dir, "log")))


def only_changed_below(before, after, allowed, parents=()):
    """Entries that appeared, changed or vanished outside `allowed` (a relative path) and its parents."""
    stray = []
    for path in set(before) | set(after):
        if before.get(path) == after.get(path):
            continue
        if path == allowed or path.startswith(allowed + os.sep) or path in parents:
            continue
        stray.append(path)
    return sorted(stray)


def test_installed_files_and_desktop_metadata():
    with Install() as install:
        for path in (install.launcher, install.executable):
            if not os.access(path, os.X_OK):
                raise Failure("%s is not installed executable" % path)
        if not read(install.launcher).startswith("#!/bin/sh\n"):
            raise Failure("the launcher is not a POSIX shell script")
        run(["sh", "-n", install.launcher])
        if read(install.default_config) != read(os.path.join(SOURCE_DIR, "content", "config.ini")):
            raise Failure("the installed default config.ini differs from content/config.ini")

        # The data exactly as the generator made it, less the score table.
        generated = tree(os.path.join(GAME_DIR, "data"))
        expected = {path for path in generated
                    if path.split(os.sep)[0] not in ("hsc", "hsc.new") and not path.startswith(".")}
        installed = set(tree(install.data))
        if not expected:
            raise Failure("the build has no generated data")
        if installed != expected:
            raise Failure("installed data differs: missing %s, extra %s"
                          % (sorted(expected - installed)[:10], sorted(installed - expected)[:10]))

        desktop = install.path("share", "applications", "vividura.desktop")
        run(["desktop-file-validate", desktop])
        lines = read(desktop).splitlines()
        if "Exec=vividura" not in lines or "Icon=vividura" not in lines:
            raise Failure("the desktop entry does not start the launcher with its icon: %s" % lines)

        metainfo = install.path("share", "metainfo", "io.example.Vividura.metainfo.xml")
        run(["appstreamcli", "validate", "--no-net", metainfo])
        if "<launchable type=\"desktop-id\">vividura.desktop</launchable>" not in read(metainfo):
            raise Failure("the AppStream data does not name the desktop entry")

        sizes = []
        hicolor = install.path("share", "icons", "hicolor")
        for folder in sorted(os.listdir(hicolor)):
            icon = os.path.join(hicolor, folder, "apps", "vividura.png")
            width, height = png_size(icon)
            if folder != "%dx%d" % (width, height):
                raise Failure("%s holds a %dx%d picture" % (folder, width, height))
            sizes.append(width)
        if len(sizes) < 4 or min(sizes) > 16 or max(sizes) < 256:
            raise Failure("icon sizes %s do not span 16 to 256" % sizes)

        manual = install.path("share", "man", "man6", "vividura.6.gz")
        page = subprocess.run(["man", "--warnings", "-l", manual], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=dict(os.environ, MANPAGER="cat", MANWIDTH="80", LC_ALL="C.UTF-8"), timeout=60)
        text = page.stdout.decode()
        if page.returncode != 0 or page.stderr.strip() or "~/.local/share/vividura" not in text:
            raise Failure("manual page: status %d, %s %s" % (page.returncode, page.stderr.decode(), text[:400]))


def test_launcher_plays_in_the_players_own_directory():
    with Install() as install, tempfile.TemporaryDirectory(prefix="vividura-home-") as homes:
        home = os.path.join(homes, "first player")
        os.makedirs(os.path.join(home, "Documents"))
        with open(os.path.join(home, "Documents", "notes.txt"), "w") as out:
            out.write("kept\n")
        installed_before = tree(install.prefix)
        home_before = tree(home)

        play_once(install, home)

        user_dir = os.path.join(home, ".local", "share", "vividura")
        relative = os.path.join(".local", "share", "vividura")
        stray = only_changed_below(home_before, tree(home), relative, (".local", os.path.join(".local", "share")))
        if stray:
            raise Failure("the game wrote outside its directory in HOME: %s" % stray)
        if tree(install.prefix) != installed_before:
            raise Failure("the game changed its installation")
        check_user_dir(install, user_dir)
        if read(os.path.join(user_dir, "config.ini")) != read(install.default_config):
            raise Failure("the first run's config.ini is not the default")


def test_settings_are_kept_and_players_are_apart():
    with Install() as install, tempfile.TemporaryDirectory(prefix="vividura-home-") as homes:
        first_home = os.path.join(homes, "first player")
        first_dir = os.path.join(first_home, ".local", "share", "vividura")
        play_once(install, first_home)

        # The player's own choice (a chatty log) must survive the next start and be what the game reads.
        config_path = os.path.join(first_dir, "config.ini")
        edited = read(config_path).replace("debug_level = 0", "debug_level = 5")
        if edited == read(config_path):
            raise Failure("the default config.ini has no 'debug_level = 0' line to change")
        with open(config_path, "w") as out:
            out.write(edited)
        # An upgrade that dropped an entry leaves a dead link; one that added one must be followed.
        os.symlink(os.path.join(install.data, "dropped.dat"), os.path.join(first_dir, "data", "dropped.dat"))
        with open(os.path.join(install.data, "added.dat"), "w") as out:
            out.write("new\n")
        with open(os.path.join(first_dir, "data", "mine.txt"), "w") as out:
            out.write("the player's own\n")

        log = play_once(install, first_home, wait_log="******** GAME drawing complete *********\n")
        if read(config_path) != edited:
            raise Failure("the player's config.ini was not kept")
        if "******** GAME updating *********\n" not in log:
            raise Failure("the game did not read the player's config.ini: %r" % log[:300])
        if os.path.lexists(os.path.join(first_dir, "data", "dropped.dat")):
            raise Failure("a link to a dropped data entry was kept")
        if read(os.path.join(first_dir, "data", "mine.txt")) != "the player's own\n":
            raise Failure("a file of the player's in data/ was touched")
        check_user_dir(install, first_dir)
        first_after = tree(first_dir)

        # A second player, with XDG_DATA_HOME set, on the same installation.
        second_home = os.path.join(homes, "second player")
        second_data_home = os.path.join(homes, "second player's data")
        os.makedirs(second_home)
        play_once(install, second_home, {"XDG_DATA_HOME": second_data_home})
        second_dir = os.path.join(second_data_home, "vividura")
        check_user_dir(install, second_dir)
        if read(os.path.join(second_dir, "config.ini")) != read(install.default_config):
            raise Failure("the second player did not start from the default settings")
        if os.listdir(second_home):
            raise Failure("with XDG_DATA_HOME set the game wrote into HOME: %s" % os.listdir(second_home))
        if tree(first_dir) != first_after:
            raise Failure("the second player's run changed the first player's files")


def test_debian_package_holds_the_install():
    with Install() as install, tempfile.TemporaryDirectory(prefix="vividura-deb-") as work:
        run(["cpack", "-G", "DEB", "-B", work, "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake")])
        packages = [name for name in os.listdir(work) if name.endswith(".deb")]
        if len(packages) != 1:
            raise Failure("cpack made %s" % packages)
        package = os.path.join(work, packages[0])

        fields = {name: run(["dpkg-deb", "-f", package, name]).strip()
                  for name in ("Package", "Section", "Depends")}
        if fields["Package"] != "vividura" or fields["Section"] != "games":
            raise Failure("package fields %s" % fields)
        depends = {item.split()[0] for item in fields["Depends"].split(",")}
        for library in ("liballegro4.4", "libcurl4", "libvorbisfile3", "libc6"):
            if library not in depends:
                raise Failure("the package does not depend on %s: %s" % (library, fields["Depends"]))

        listed = set()
        for line in run(["dpkg-deb", "-c", package]).splitlines():
            name = line.split(None, 5)[5].split(" -> ")[0]
            if not name.endswith("/"):
                listed.add(os.path.normpath(name.replace("./usr/", "", 1)))
        installed = {path for path, kind in tree(install.prefix).items() if kind[0] != "dir"}
        if listed != installed:
            raise Failure("package and install differ: only packaged %s, only installed %s"
                          % (sorted(listed - installed)[:10], sorted(installed - listed)[:10]))

        # The packaged launcher names the packaged paths, not the directory the package was staged in.
        unpacked = os.path.join(work, "unpacked")
        run(["dpkg-deb", "-x", package, unpacked])
        launcher = read(os.path.join(unpacked, "usr", "bin", "vividura"))
        if "game='/usr/libexec/vividura/vividura'" not in launcher or work in launcher:
            raise Failure("the packaged launcher does not start /usr/libexec/vividura/vividura")
        control = os.path.join(work, "control")
        run(["dpkg-deb", "-e", package, control])
        scripts = set(os.listdir(control)) & {"preinst", "postinst", "prerm", "postrm"}
        if scripts:
            raise Failure("the package runs maintainer scripts %s" % sorted(scripts))
        # The build always makes the service, so the package must carry it with its example unit.
        if not os.path.exists(os.path.join(unpacked, "usr", "bin", "vividura-server")):
            raise Failure("the package does not hold the high-score service /usr/bin/vividura-server")
        unit = os.path.join(unpacked, "usr", "share", "doc", "vividura", "examples", "vividura-server.service")
        if not os.path.exists(unit):
            raise Failure("the package does not hold the service's example unit")
        if 'ExecStart="/usr/bin/vividura-server"' not in read(unit):
            raise Failure("the example unit does not start the packaged service")
        if any("systemd" in path for path in listed if not path.startswith("share/doc/")):
            raise Failure("the package installs a live systemd unit")


if __name__ == "__main__":
    run_tests([test_installed_files_and_desktop_metadata, test_launcher_plays_in_the_players_own_directory,
               test_settings_are_kept_and_players_are_apart, test_debian_package_holds_the_install])
