"""The real executable with a damaged datafile (cut short, empty, or one byte changed) ends with the
message that names that datafile and exit status 0, inside a limit of 1 GB of address space, before
Allegro's loader ever sees the damage. A FIFO in the place of config.ini or the help file counts as
missing: the game starts all the same."""

import os
import signal
import stat
from concurrent.futures import ThreadPoolExecutor

from harness import GAME_DIR, GameRun, Failure, run_tests

# The messages of the datafiles use the names the player knows them by.
MESSAGES = {
    "images/m.dat": "ERROR:  Couldn't open dat3.dat file.",
    "sfx/s.dat": "ERROR:  Couldn't open dat2.dat file.",
    "images/bp.dat": "ERROR:  Couldn't open dat4.dat file.",
    "fonts.dat": "Couldn't open dat file.",
}
ADDRESS_SPACE_KB = 1024 * 1024


def truncated(data):
    return data[:len(data) // 2]


def emptied(data):
    return b""


def bit_flipped(data):
    # One bit in the middle: the structure stays whole, only the checksum tells.
    middle = len(data) // 2
    return data[:middle] + bytes([data[middle] ^ 0x10]) + data[middle + 1:]


def header_flipped(data):
    # The first object's size: Allegro's loader would read far past the end.
    return data[:40] + bytes([data[40] ^ 0x7F]) + data[41:]


DAMAGES = [truncated, emptied, bit_flipped, header_flipped]


def link_data_with(run, damaged, content):
    """The run's data/ as real folders of links to the generated files, one replaced by content."""
    data = run.path("data")
    for entry in os.listdir(data):
        os.unlink(os.path.join(data, entry))
    root = os.path.join(GAME_DIR, "data")
    for folder, _, names in os.walk(root):
        for name in names:
            relative = os.path.relpath(os.path.join(folder, name), root)
            if relative == "hsc" or name.startswith("."):
                continue
            target = os.path.join(data, relative)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if relative == damaged:
                with open(target, "wb") as out:
                    out.write(content)
            else:
                os.symlink(os.path.join(root, relative), target)


def check(case):
    relative, damage = case
    where = "%s %s" % (relative, damage.__name__)
    with open(os.path.join(GAME_DIR, "data", relative), "rb") as f:
        original = f.read()
    with GameRun(name="damaged-%s-%s" % (relative.replace("/", "-"), damage.__name__)) as run:
        link_data_with(run, relative, damage(original))
        # The game under a limit of address space, as a shell's ulimit sets it.
        wrapper = run.path("limited-game")
        with open(wrapper, "w") as out:
            out.write("#!/bin/sh\nulimit -v %d || exit 99\nexec '%s'\n" % (ADDRESS_SPACE_KB,
                                                                          os.path.join(GAME_DIR, "vividura")))
        os.chmod(wrapper, 0o755)
        run.start(wait_window=False, executable=wrapper)
        try:
            status = run.wait_exit(120)
        except Failure:
            return "%s: the game went on with it" % where
        problems = []
        if status != 0:
            problems.append("exit status %s" % status)
        if MESSAGES[relative] not in run.stdout():
            problems.append("no %r in %r" % (MESSAGES[relative], run.stdout()[-300:]))
        if "Refused ./data/%s" % relative not in run.log():
            problems.append("the log names no reason: %r" % run.log()[-300:])
        return "%s: %s" % (where, "; ".join(problems)) if problems else None


def test_damaged_datafiles_end_the_game_naming_them():
    cases = [(relative, damage) for relative in sorted(MESSAGES) for damage in DAMAGES]
    # Two at a time: each run has its own display and working directory.
    with ThreadPoolExecutor(max_workers=2) as pool:
        problems = [problem for problem in pool.map(check, cases) if problem]
    if problems:
        raise Failure("\n".join(problems))


def test_undamaged_data_starts_under_the_same_limit():
    with GameRun(name="undamaged-limited") as run:
        wrapper = run.path("limited-game")
        with open(wrapper, "w") as out:
            out.write("#!/bin/sh\nulimit -v %d || exit 99\nexec '%s'\n" % (ADDRESS_SPACE_KB,
                                                                          os.path.join(GAME_DIR, "vividura")))
        os.chmod(wrapper, 0o755)
        run.start(executable=wrapper)
        run.wait_log("Mapped keyboard!\n")
        if run.exited():
            raise Failure("the game ended at once under the limit: %r" % run.stdout()[-300:])


def test_fifos_in_place_of_config_and_help_start_the_game():
    with GameRun(name="fifos") as run:
        os.unlink(run.path("config.ini"))
        os.mkfifo(run.path("config.ini"))
        os.unlink(run.path("data/pf_help.dat"))
        os.mkfifo(run.path("data/pf_help.dat"))
        run.start()
        run.wait_log("Mapped keyboard!\n")
        # Nothing opened the FIFOs: a reader or writer there would still be waiting for the other end.
        if not stat.S_ISFIFO(os.lstat(run.path("config.ini")).st_mode):
            raise Failure("config.ini is no longer the FIFO")
        run.process.send_signal(signal.SIGTERM)
        status = run.wait_exit(60)
        if status != 0:
            raise Failure("exit status %s: %r" % (status, run.stdout()[-300:]))


if __name__ == "__main__":
    run_tests([test_undamaged_data_starts_under_the_same_limit, test_fifos_in_place_of_config_and_help_start_the_game,
               test_damaged_datafiles_end_the_game_naming_them])
