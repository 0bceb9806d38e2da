#include "audio/OggStream.h"

#include <allegro.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

// The 16-bit stream takes unsigned samples; this is the middle, silence.
const unsigned short SilentWord = 0x8000;
const int MinimumBufferBytes = 4096;
const int NormalSpeed = 1000;
const int FadeGraceMs = 60;

void pollEntry(void *record)
{
    OggStream::poll(static_cast<OggStream *>(record));
}
END_OF_FUNCTION(pollEntry)

void stopHoldingGuard(OggStream *song)
{
    AUDIOSTREAM *stream = song->stream.load();
    if (!stream)
        return;
    // Once removed (Allegro takes its timer lock for that) the callback never starts again.
    if (song->autoPoll)
        remove_param_int(pollEntry, song);
    stop_audio_stream(stream);
    song->stream = nullptr;
}

// One refill; the caller holds the record's guard.
int refill(OggStream *song)
{
    AUDIOSTREAM *stream = song->stream.load();
    if (!stream)
        return -1;
    if (song->fading && std::chrono::steady_clock::now() >= song->fadeEnds) {
        stopHoldingGuard(song);
        return 1;
    }
    void *buffer = get_audio_stream_buffer(stream);
    if (!buffer)
        return 0;

    unsigned short *words = static_cast<unsigned short *>(buffer);
    std::fill(words, words + song->bufferBytes / 2, SilentWord);

    // After the last data, one more silent buffer lets the tail of the song play out.
    if (!song->loop && song->endCountdown >= 1) {
        free_audio_stream_buffer(stream);
        if (--song->endCountdown == 0) {
            stopHoldingGuard(song);
            return 1;
        }
        return 0;
    }

    int rc = OggStream::decode(song, static_cast<char *>(buffer), song->bufferBytes);
    free_audio_stream_buffer(stream);
    if (rc == -2) {
        stopHoldingGuard(song);
        return -2;
    }
    if (rc == 1)
        song->endCountdown = 2;
    return 0;
}

} // namespace

size_t OggStream::memRead(void *destination, size_t elementSize, size_t elementCount, void *source)
{
    OggStream *song = static_cast<OggStream *>(source);
    size_t available = static_cast<size_t>(song->data + song->size - song->pos);
    if (elementSize * elementCount > available) {
        elementCount = available / elementSize;
        if (elementCount < 1)
            return 0;
    }
    size_t bytes = elementSize * elementCount;
    std::memcpy(destination, song->pos, bytes);
    song->pos += bytes;
    return elementCount;
}

int OggStream::memSeek(void *source, ogg_int64_t offset, int whence)
{
    OggStream *song = static_cast<OggStream *>(source);
    ogg_int64_t base;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = song->pos - song->data;
        break;
    case SEEK_END:
        base = song->size;
        break;
    default:
        return -1;
    }
    // Checked as offsets, so that a wild offset never forms a pointer outside the block.
    if (offset < -base || offset > song->size - base)
        return -1;
    song->pos = song->data + (base + offset);
    return 0;
}

int OggStream::memClose(void *source)
{
    OggStream *song = static_cast<OggStream *>(source);
    song->pos = song->data;
    return 0;
}

long OggStream::memTell(void *source)
{
    const OggStream *song = static_cast<const OggStream *>(source);
    return static_cast<long>(song->pos - song->data);
}

std::unique_ptr<OggStream> OggStream::open(const unsigned char *data, int size)
{
    std::unique_ptr<OggStream> song = std::make_unique<OggStream>();
    song->data = song->pos = data;
    song->size = size;
    std::memset(&song->decoder, 0, sizeof(song->decoder));
    song->section = -1;
    song->stream = nullptr;
    song->bufferBytes = 0;
    song->stereo = false;
    song->rate = 0;
    song->loop = false;
    song->autoPoll = false;
    song->pollMs = 0;
    song->endCountdown = 0;
    song->fading = false;

    ov_callbacks callbacks = {memRead, memSeek, memClose, memTell};
    if (!data || size <= 0 || ov_open_callbacks(song.get(), &song->decoder, nullptr, 0, callbacks) < 0)
        return nullptr;
    song->decoderOpen = true;
    vorbis_info *info = ov_info(&song->decoder, -1);
    song->stereo = info->channels > 1;
    song->rate = static_cast<int>(info->rate);
    return song;
}

int OggStream::play(OggStream *song, int bufferBytes, int volume, int pan, int speed, bool loop)
{
    std::lock_guard<std::mutex> lock(song->guard);
    if (song->stream.load())
        return 0;
    if (bufferBytes < MinimumBufferBytes)
        return -1;
    // The stream carries one or two channels, whatever the file holds.
    int channels = song->stereo ? 2 : 1;
    int samples = bufferBytes / channels / 2;
    AUDIOSTREAM *stream = play_audio_stream(samples, 16, song->stereo, song->rate, volume, pan);
    if (!stream)
        return -1;
    song->bufferBytes = channels * samples * 2;
    if (speed != NormalSpeed)
        adjust_sample(stream->samp, volume, pan, speed, TRUE);
    song->loop = loop;
    song->endCountdown = 0;
    song->stream = stream;
    if (song->autoPoll)
        install_param_int(pollEntry, song, song->pollMs);
    return 0;
}

int OggStream::poll(OggStream *song)
{
    // On the timer thread Allegro holds its timer lock around this call, and the game's thread may
    // hold the guard while it waits for that lock; so the timer never waits for the guard: when the
    // stream is being changed, this refill is left to the next poll.
    std::unique_lock<std::mutex> lock(song->guard, std::try_to_lock);
    if (!lock.owns_lock())
        return 0;
    return refill(song);
}

int OggStream::decode(OggStream *song, char *out, int bytes)
{
    int remaining = bytes;
    // A looping song that meets its end twice without a sample in between has nothing to play;
    // going round again would spin the timer thread forever.
    bool rewoundWithoutData = false;
    while (remaining > 0) {
        long rc = ov_read(&song->decoder, out, remaining, 0, 2, 0, &song->section);
        if (rc == OV_HOLE)
            continue;
        if (rc < 0 || (rc == 0 && rewoundWithoutData)) {
            ov_raw_seek(&song->decoder, 0);
            return -2;
        }
        if (rc == 0) {
            ov_raw_seek(&song->decoder, 0);
            if (!song->loop)
                return 1;
            rewoundWithoutData = true;
            continue;
        }
        rewoundWithoutData = false;
        out += rc;
        remaining -= static_cast<int>(rc);
    }
    return 0;
}

bool OggStream::isPlaying(const OggStream *song)
{
    return song->stream.load() != nullptr;
}

void OggStream::adjust(OggStream *song, int volume, int pan, int speed, bool loop)
{
    std::lock_guard<std::mutex> lock(song->guard);
    AUDIOSTREAM *stream = song->stream.load();
    if (!stream)
        return;
    adjust_sample(stream->samp, volume, pan, speed, TRUE);
    song->loop = loop;
}

void OggStream::stop(OggStream *song)
{
    // The guard waits for a poll in progress; a poll that ended the song has already removed the
    // callback, and removing it here waits for any other that Allegro is running.
    std::lock_guard<std::mutex> lock(song->guard);
    stopHoldingGuard(song);
}

void OggStream::fadeOut(OggStream *song, int milliseconds)
{
    std::lock_guard<std::mutex> lock(song->guard);
    AUDIOSTREAM *stream = song->stream.load();
    if (!stream || song->fading)
        return;
    voice_ramp_volume(stream->voice, milliseconds, 0);
    song->fading = true;
    // The mixer works ahead of what is heard; a little grace lets the ramp reach silence there.
    song->fadeEnds = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds + FadeGraceMs);
}

void OggStream::setAutoPoll(OggStream *song, int milliseconds)
{
    std::lock_guard<std::mutex> lock(song->guard);
    if (song->autoPoll)
        return;
    song->pollMs = milliseconds;
    song->autoPoll = true;
    if (song->stream.load())
        install_param_int(pollEntry, song, milliseconds);
}

OggStream::~OggStream()
{
    stop(this);
    if (decoderOpen)
        ov_clear(&decoder);
}
