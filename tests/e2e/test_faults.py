"""The real executable with its data damaged: every file it needs, missing in turn, ends the game with
the message that names it and exit status 0, and the game writes neither config.ini nor data/hsc."""

import os
import time
from concurrent.futures import ThreadPoolExecutor

from harness import (GAME_DIR, GameRun, Failure, click_until, is_title, park_pointer, run_tests, skip_splash,
                     wait_for)

# Below this RMS amplitude (of full scale) a recording counts as silence.
SILENCE = 0.002

# Files the game can do without: the pointer picture is only drawn with the game's own pointer, a
# song that cannot be read leaves the music silent, and without help pages the help is empty.
# The checksum list of the datafiles is used when it is there: without it the datafiles are still
# walked object by object before they are loaded.
OPTIONAL = {"images/mouse.bmp", "music/FlonketMe.ogg", "music/Right On!.ogg", "pf_help.dat", "datafiles.crc"}

# The bonus items' pictures are loaded when an item first turns up in play; the headless test
# tests/unit/reliability/MissingBonusPictureTest.cpp ends the game that way for each of them.
IN_PLAY = {"images/clock.pcx", "images/bomb.pcx", "images/bolt.pcx", "images/percent.pcx", "images/ultima.pcx",
           # The changer's mark is loaded when the first changer paints, from level 8 on.
           "images/flonket_changer.pcx"}

# The messages of the datafiles use the names the player knows them by.
DATAFILE_MESSAGES = {
    "images/m.dat": "ERROR:  Couldn't open dat3.dat file.",
    "sfx/s.dat": "ERROR:  Couldn't open dat2.dat file.",
    "images/bp.dat": "ERROR:  Couldn't open dat4.dat file.",
    "fonts.dat": "Couldn't open dat file.",
}


def data_files():
    root = os.path.join(GAME_DIR, "data")
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            relative = os.path.relpath(os.path.join(folder, name), root)
            if relative != "hsc" and not name.startswith("."):
                found.append(relative)
    return sorted(found)


def expected_message(relative):
    if relative in DATAFILE_MESSAGES:
        return DATAFILE_MESSAGES[relative]
    return "ERROR:  Could not find/open './data/%s'" % relative


def link_data_without(run, missing):
    """Replaces the run's data/ with real folders of links to every generated file but one."""
    data = run.path("data")
    for entry in os.listdir(data):
        os.unlink(os.path.join(data, entry))
    for relative in data_files():
        if relative == missing:
            continue
        target = os.path.join(data, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        os.symlink(os.path.join(GAME_DIR, "data", relative), target)


def check_missing(relative):
    """Runs the game without one file; returns a problem description or None."""
    # Unpaced frames: the splash before the missing file is reached then takes a moment, not seconds.
    with GameRun(config={"graphics": {"max_fps": "0"}}, name="missing-" + relative.replace("/", "-")) as run:
        link_data_without(run, relative)
        config = run.read("config.ini")
        config_time = os.stat(run.path("config.ini")).st_mtime_ns
        run.start(wait_window=False)
        try:
            status = run.wait_exit(120)
        except Failure:
            return "%s: the game went on without it" % relative
        problems = []
        if status != 0:
            problems.append("exit status %s" % status)
        message = expected_message(relative)
        if message not in run.stdout():
            problems.append("no %r in %r" % (message, run.stdout()[-300:]))
        if run.read("config.ini") != config or os.stat(run.path("config.ini")).st_mtime_ns != config_time:
            problems.append("config.ini was written")
        if os.path.exists(run.path("data/hsc")):
            problems.append("data/hsc was written")
        return "%s: %s" % (relative, "; ".join(problems)) if problems else None


def test_each_missing_data_file_ends_the_game_naming_it():
    # A taken card's large picture is loaded when it is taken, like the bonus items' pictures.
    needed = [relative for relative in data_files()
              if relative not in OPTIONAL and relative not in IN_PLAY and not relative.endswith("_large.pcx")]
    if len(needed) < 35:
        raise Failure("only %d data files found in %s" % (len(needed), GAME_DIR))
    # Two at a time: each run has its own display and working directory.
    with ThreadPoolExecutor(max_workers=2) as pool:
        problems = [problem for problem in pool.map(check_missing, needed) if problem]
    if problems:
        raise Failure("\n".join(problems))


def dark_faces(frame):
    """Pixels of the dark faces of widgets and text boxes over the title's pool."""
    return frame.count_near((17, 17, 35), 80, 110, 480, 330, tolerance=35)


def test_missing_optional_files_still_start_the_game():
    """Without the pointer picture, the songs and the help pages the title still comes up and runs,
    the music is silent and the help pages are empty."""
    with GameRun(name="missing-optional", record_audio=True) as run:
        data = run.path("data")
        for entry in os.listdir(data):
            os.unlink(os.path.join(data, entry))
        for relative in data_files():
            if relative in OPTIONAL:
                continue
            target = os.path.join(data, relative)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            os.symlink(os.path.join(GAME_DIR, "data", relative), target)
        run.start()
        skip_splash(run)
        park_pointer(run)
        # The main menu's entries fly in over the pool.
        run.wait_frame(lambda f: is_title(f) and dark_faces(f) > 20000, 60, "the main menu")
        run.screenshot("missing-optional-title")

        # Two seconds of sound with the pointer parked (ALSA's null device takes it faster than real
        # time): no song plays and no effect sounds.
        start = run.audio_bytes()
        start -= start % 4
        wait_for(lambda: run.audio_bytes() >= start + 2 * 44100 * 4, 60, "the recording to grow")
        part = run.path("parked.raw")
        with open(run.audio_path, "rb") as source, open(part, "wb") as out:
            source.seek(start)
            out.write(source.read())
        stats = run.audio_stats(part)
        if "RMS     amplitude" not in stats or stats["RMS     amplitude"] > SILENCE:
            raise Failure("music plays without its files: %s" % stats)

        # Help opens a page with nothing on it: no text box and no links; the game goes on.
        click_until(run, 240, 365, lambda f: is_title(f) and dark_faces(f) < 15000, 60, "an empty help page")
        time.sleep(2)
        page = run.frame()
        run.screenshot("missing-optional-help")
        if not is_title(page) or dark_faces(page) > 15000:
            raise Failure("the help page shows something without the help file")
        if run.exited():
            raise Failure("the game ended: %s" % run.stdout()[-300:])


if __name__ == "__main__":
    run_tests([test_each_missing_data_file_ends_the_game_naming_it, test_missing_optional_files_still_start_the_game])
