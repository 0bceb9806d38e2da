"""What the game plays, recorded through ALSA into a file: the title song, the play song, effects.

ALSA's null device consumes samples faster than real time, so nothing here is timed by the length
of the recording; only whether it grows and how loud it is.
"""

import os
import shutil
import time

from harness import (GameRun, Failure, wait_for, run_tests, skip_splash, park_pointer, new_game,
                     floating_pieces, touch_pieces, is_playing)

SILENCE = 0.002
AUDIBLE = 0.01


def rms(run, path=None):
    return run.audio_stats(path).get("RMS     amplitude", 0.0)


def peak(run, path=None):
    """The loudest sample: a short effect in a long recording still shows, where its RMS would not."""
    stats = run.audio_stats(path)
    return max(abs(stats.get("Maximum amplitude", 0.0)), abs(stats.get("Minimum amplitude", 0.0)))


def recording_since(run, offset, name):
    """A copy of what was recorded after offset bytes (kept on a 4-byte frame boundary)."""
    offset -= offset % 4
    part = run.path(name)
    with open(run.audio_path, "rb") as source, open(part, "wb") as out:
        source.seek(offset)
        shutil.copyfileobj(source, out)
    return part


def wait_growth(run, offset, amount, what):
    return wait_for(lambda: run.audio_bytes() >= offset + amount, 60, what)


def test_title_song_then_play_song():
    with GameRun(name="audio", shipped_config={}, record_audio=True) as run:
        run.start()
        skip_splash(run)
        park_pointer(run)
        start = run.audio_bytes()
        # Five seconds of sound at 44100 Hz, 16-bit stereo.
        wait_growth(run, start, 5 * 44100 * 4, "the title's recording to grow")
        title = rms(run, recording_since(run, start, "title.raw"))
        if title < AUDIBLE:
            raise Failure("the title is silent: RMS %.5f" % title)

        new_game(run)
        played = run.audio_bytes()
        wait_growth(run, played, 5 * 44100 * 4, "the recording to go on after New Game")
        play = rms(run, recording_since(run, played, "play.raw"))
        if play < AUDIBLE:
            raise Failure("the play screen is silent: RMS %.5f" % play)
        run.hold_key("Escape")
        if run.wait_exit(60) != 0:
            raise Failure("exit status %d" % run.process.returncode)


def test_effects_sound_with_the_music_off():
    with GameRun(name="effects", shipped_config={"audio": {"music": "0", "sfx": "255"}}, record_audio=True) as run:
        run.start()
        skip_splash(run)
        park_pointer(run)
        frame = new_game(run)
        # The click on New Game lands on the board; a piece it touched as the level began may still be in
        # the mixer's buffer. Some seconds of recording let it through before the quiet part is measured.
        settle = run.audio_bytes()
        wait_growth(run, settle, 4 * 44100 * 4, "the recording to go on after New Game")
        quiet = run.audio_bytes()
        wait_growth(run, quiet, 2 * 44100 * 4, "the recording of the untouched board")
        silent = rms(run, recording_since(run, quiet, "quiet.raw"))
        if silent > SILENCE:
            raise Failure("with the music at 0 the untouched board is not silent: RMS %.5f" % silent)
        touched = run.audio_bytes()
        cells = floating_pieces(frame) or [(i, j) for j in range(5) for i in range(5)]
        touch_pieces(run, cells)
        wait_growth(run, touched, 2 * 44100 * 4, "the recording of the touches")
        effects = peak(run, recording_since(run, touched, "touches.raw"))
        if effects < 5 * AUDIBLE:
            raise Failure("touching pieces made no sound: peak %.5f" % effects)
        run.hold_key("Escape")
        run.wait_exit(60)


if __name__ == "__main__":
    run_tests([test_title_song_then_play_song, test_effects_sound_with_the_music_off])
