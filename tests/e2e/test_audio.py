"""What the game plays, recorded through ALSA into a file: the title song, the play song, effects.

ALSA's null device consumes samples faster than real time, so nothing here is timed by the wall
clock; what is measured is counted in recorded samples (the mixer ramps a fade over samples too).
"""

import array
import math
import os
import shutil
import time

from harness import (GameRun, Failure, wait_for, run_tests, skip_splash, park_pointer, new_game,
                     floating_pieces, touch_pieces, is_title, is_playing)

SILENCE = 0.002
AUDIBLE = 0.01
RATE = 44100
FRAME_BYTES = 4
# One stretch of sound: 10 ms.
WINDOW = 441


def rms(run, path=None):
    return run.audio_stats(path).get("RMS     amplitude", 0.0)


def peak(run, path=None):
    """The loudest sample: a short effect in a long recording still shows, where its RMS would not."""
    stats = run.audio_stats(path)
    return max(abs(stats.get("Maximum amplitude", 0.0)), abs(stats.get("Minimum amplitude", 0.0)))


def recording_since(run, offset, name, end=None):
    """A copy of what was recorded after offset bytes (kept on a 4-byte frame boundary)."""
    offset -= offset % FRAME_BYTES
    part = run.path(name)
    with open(run.audio_path, "rb") as source, open(part, "wb") as out:
        source.seek(offset)
        if end is None:
            shutil.copyfileobj(source, out)
        else:
            out.write(source.read(end - offset))
    return part


def wait_growth(run, offset, amount, what):
    return wait_for(lambda: run.audio_bytes() >= offset + amount, 60, what)


def left_channel(path, start=0, end=None):
    """The left channel of a recording as floats in -1..1, frames start..end."""
    words = array.array("H")
    with open(path, "rb") as source:
        source.seek(start * FRAME_BYTES)
        data = source.read(None if end is None else (end - start) * FRAME_BYTES)
    words.frombytes(data[:len(data) - len(data) % FRAME_BYTES])
    return [(w - 32768) / 32768.0 for w in words[0::2]]


def window_levels(samples, window=WINDOW):
    """RMS of each stretch of `window` samples."""
    levels = []
    for start in range(0, len(samples) - window + 1, window):
        part = samples[start:start + window]
        levels.append(math.sqrt(sum(v * v for v in part) / window))
    return levels


def clipped_samples(path):
    """Samples at either end of the 16-bit range, in both channels."""
    words = array.array("H")
    with open(path, "rb") as source:
        words.frombytes(source.read())
    return sum(1 for w in words if w == 0 or w == 65535)


def decibels(ratio):
    return 20 * math.log10(max(ratio, 1e-9))


def songs_dir(run, keep):
    """A data/music of the run's own, holding only the songs named in keep (linked from the build)."""
    music = os.path.join(run.workdir, "data", "music")
    built = os.path.realpath(music)
    os.unlink(music)
    os.mkdir(music)
    for name in keep:
        os.symlink(os.path.join(built, name), os.path.join(music, name))
    return music


def test_title_song_then_play_song():
    """Both songs sound at comparable levels, nothing clips, and the change of song has no click."""
    with GameRun(name="audio", shipped_config={"audio": {"sfx": "0"}}, record_audio=True) as run:
        run.start()
        skip_splash(run)
        park_pointer(run)
        start = run.audio_bytes()
        # Five seconds of sound at 44100 Hz, 16-bit stereo.
        wait_growth(run, start, 5 * RATE * FRAME_BYTES, "the title's recording to grow")
        title = rms(run, recording_since(run, start, "title.raw"))
        if title < AUDIBLE:
            raise Failure("the title is silent: RMS %.5f" % title)

        changed = run.audio_bytes()
        new_game(run)
        played = run.audio_bytes()
        wait_growth(run, played, 8 * RATE * FRAME_BYTES, "the recording to go on after New Game")
        # The play song opens quietly: its level is taken a few seconds in.
        play = rms(run, recording_since(run, played + 3 * RATE * FRAME_BYTES, "play.raw"))
        if play < AUDIBLE:
            raise Failure("the play screen is silent: RMS %.5f" % play)
        difference = decibels(play / title)
        print("title RMS %.4f, play RMS %.4f: %.1f dB apart" % (title, play, difference))
        if abs(difference) > 6:
            raise Failure("the songs are %.1f dB apart in the game" % difference)

        run.hold_key("Escape")
        if run.wait_exit(60) != 0:
            raise Failure("exit status %d" % run.process.returncode)
        clipped = clipped_samples(run.audio_path)
        if clipped:
            raise Failure("%d samples clip" % clipped)

        # No click where the songs change: no step from one sample to the next near the change is
        # larger than the songs' own steps (the title song before it, the play song once it is going).
        def steps(start_frame, end_frame):
            samples = left_channel(run.audio_path, start_frame, end_frame)
            return max(abs(b - a) for a, b in zip(samples, samples[1:]))
        near, after = changed // FRAME_BYTES, played // FRAME_BYTES
        usual = max(steps(start // FRAME_BYTES, near - RATE // 2), steps(after + 3 * RATE, after + 8 * RATE))
        largest = steps(near - RATE // 2, after + RATE)
        print("largest step: %.4f near the change, %.4f in the songs" % (largest, usual))
        # (A quarter more: the largest steps are the play song's drums, and it starts inside the span.)
        if largest > usual * 1.25:
            raise Failure("a click at the change of song: a step of %.4f, the songs' own at most %.4f"
                          % (largest, usual))


def test_change_of_song_fades_out():
    """New Game fades the title song out over at most 0.3 s of sound instead of cutting it.

    The play song is left out, so that the title song's fade is heard alone before the silence.
    """
    with GameRun(name="fade", shipped_config={"audio": {"sfx": "0"}}, record_audio=True) as run:
        songs_dir(run, ["FlonketMe.ogg"])
        run.start()
        skip_splash(run)
        park_pointer(run)
        start = run.audio_bytes()
        wait_growth(run, start, 4 * RATE * FRAME_BYTES, "the title's recording to grow")
        new_game(run)
        played = run.audio_bytes()
        wait_growth(run, played, 3 * RATE * FRAME_BYTES, "the recording to go on after New Game")
        run.hold_key("Escape")
        run.wait_exit(60)

        levels = window_levels(left_channel(run.audio_path, start // FRAME_BYTES))
        # The silence after the title song: the first half second without sound once it played.
        quiet = 0.0005
        silent_run = 50
        end = None
        for i in range(100, len(levels) - silent_run):
            if all(level < quiet for level in levels[i:i + silent_run]):
                end = i
                break
        if end is None or end < 150:
            raise Failure("the title song never went silent after New Game")
        before = sorted(levels[end - 130:end - 50])
        level = before[len(before) // 2]
        if level < AUDIBLE / 2:
            raise Failure("the title song was not playing before New Game: RMS %.5f" % level)
        last = max(levels[end - 2:end])
        # The fade is a straight ramp: from the last stretch at more than half the song's level to
        # the silence is half of it.
        loud = max(i for i in range(end - 130, end) if levels[i] >= level * 0.5)
        fade_ms = 2 * (end - loud - 1) * WINDOW * 1000.0 / RATE
        print("title level %.4f; fade about %.0f ms of sound; last 20 ms at %.0f %%"
              % (level, fade_ms, 100 * last / level))
        if last > level * 0.35:
            raise Failure("the title song was cut, not faded: its last 20 ms at %.0f %% of its level"
                          % (100 * last / level))
        # A 0.3 s ramp, with room for the music's own rise and fall.
        if fade_ms > 340:
            raise Failure("the fade took about %.0f ms of sound" % fade_ms)


def test_music_about_as_loud_as_the_effects():
    """At the shipped volumes the effects stand out from the music without drowning it."""
    with GameRun(name="balance", shipped_config={}, record_audio=True) as run:
        run.start()
        skip_splash(run)
        park_pointer(run)
        frame = new_game(run)
        settle = run.audio_bytes()
        wait_growth(run, settle, 6 * RATE * FRAME_BYTES, "the play song to settle in")
        music_start = run.audio_bytes()
        wait_growth(run, music_start, 3 * RATE * FRAME_BYTES, "the recording of the play song")
        music = rms(run, recording_since(run, music_start, "music.raw"))
        touched = run.audio_bytes()
        cells = floating_pieces(frame) or [(i, j) for j in range(5) for i in range(5)]
        touch_pieces(run, cells)
        wait_growth(run, touched, 3 * RATE * FRAME_BYTES, "the recording of the touches")
        run.hold_key("Escape")
        run.wait_exit(60)
        # The loudest 100 ms of the touches, the music under them included.
        levels = window_levels(left_channel(run.audio_path, touched // FRAME_BYTES), 4410)
        effects = max(levels) if levels else 0.0
        difference = decibels(effects / max(music, 1e-9))
        print("music RMS %.4f, loudest 100 ms of effects %.4f: %.1f dB" % (music, effects, difference))
        if music < AUDIBLE:
            raise Failure("the play song is silent: RMS %.5f" % music)
        if difference < 1 or difference > 14:
            raise Failure("effects %.1f dB above the music" % difference)
        clipped = clipped_samples(run.audio_path)
        if clipped:
            raise Failure("%d samples clip" % clipped)


def test_effects_sound_with_the_music_off():
    with GameRun(name="effects", shipped_config={"audio": {"music": "0", "sfx": "255"}}, record_audio=True) as run:
        run.start()
        skip_splash(run)
        park_pointer(run)
        frame = new_game(run)
        # The click on New Game lands on the board; a piece it touched as the level began may still be in
        # the mixer's buffer. Some seconds of recording let it through before the quiet part is measured.
        settle = run.audio_bytes()
        wait_growth(run, settle, 4 * RATE * FRAME_BYTES, "the recording to go on after New Game")
        quiet = run.audio_bytes()
        wait_growth(run, quiet, 2 * RATE * FRAME_BYTES, "the recording of the untouched board")
        silent = rms(run, recording_since(run, quiet, "quiet.raw"))
        if silent > SILENCE:
            raise Failure("with the music at 0 the untouched board is not silent: RMS %.5f" % silent)
        touched = run.audio_bytes()
        cells = floating_pieces(frame) or [(i, j) for j in range(5) for i in range(5)]
        touch_pieces(run, cells)
        wait_growth(run, touched, 2 * RATE * FRAME_BYTES, "the recording of the touches")
        effects = peak(run, recording_since(run, touched, "touches.raw"))
        if effects < 5 * AUDIBLE:
            raise Failure("touching pieces made no sound: peak %.5f" % effects)
        run.hold_key("Escape")
        run.wait_exit(60)


def test_bad_songs_are_given_up_and_the_game_answers():
    """A title song of 40 MB of noise is refused once (one log line) and a FIFO in place of the play
    song counts as missing: the title, a new game and Esc all work, never blocked."""
    with GameRun(name="badsongs", shipped_config={}, record_audio=True) as run:
        music = songs_dir(run, [])
        with open(os.path.join(music, "FlonketMe.ogg"), "wb") as noise:
            chunk = os.urandom(1 << 20)
            for _ in range(40):
                noise.write(chunk)
        os.mkfifo(os.path.join(music, "Right On!.ogg"))
        run.start()
        skip_splash(run)
        park_pointer(run)
        new_game(run)
        run.hold_key("q")
        run.wait_frame(is_title, 60, "the title after Q")
        run.hold_key("Escape")
        if run.wait_exit(60) != 0:
            raise Failure("exit status %d" % run.process.returncode)
        log = run.log()
        lines = [line for line in log.splitlines() if "FlonketMe.ogg" in line]
        if len(lines) != 1:
            raise Failure("expected one log line about the noise song, got %d: %r" % (len(lines), lines))
        if any("Right On!" in line for line in log.splitlines()):
            raise Failure("the FIFO was taken for a bad song rather than a missing one")


if __name__ == "__main__":
    run_tests([test_title_song_then_play_song, test_change_of_song_fades_out, test_music_about_as_loud_as_the_effects,
               test_effects_sound_with_the_music_off, test_bad_songs_are_given_up_and_the_game_answers])
