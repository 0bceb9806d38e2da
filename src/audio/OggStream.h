#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>

#include <vorbis/vorbisfile.h>

struct AUDIOSTREAM;

// Plays one Ogg Vorbis file that lies whole in memory through an Allegro audio stream.
// A plain record with functions taking it; whoever opened it holds it and keeps the data alive
// until the record is gone.
//
// With automatic polling, poll runs on Allegro's timer thread. Every operation that touches the
// audio stream or the decoder holds `guard`; the timer's poll only tries it, since Allegro holds its
// own lock around the callback and the game's thread may wait for that lock while holding the
// guard. `stream` is atomic so that isPlaying can be asked without a lock.
struct OggStream {
    OggStream() = default;
    // Stops the stream first: after that no poll runs or starts, and the decoder can go.
    ~OggStream();
    OggStream(const OggStream &) = delete;
    OggStream &operator=(const OggStream &) = delete;

    const unsigned char *data;
    const unsigned char *pos;
    int size;
    OggVorbis_File decoder;
    bool decoderOpen = false;
    int section;
    std::atomic<AUDIOSTREAM *> stream{nullptr};
    int bufferBytes;
    bool stereo;
    int rate;
    std::atomic<bool> loop{false};
    std::atomic<bool> autoPoll{false};
    int pollMs;
    int endCountdown;
    // A song fading out stops by itself once its fade is over (checked by poll).
    bool fading;
    std::chrono::steady_clock::time_point fadeEnds;
    std::mutex guard;

    // The decoder reads the memory block through these; the record is their data source.
    static size_t memRead(void *destination, size_t elementSize, size_t elementCount, void *source);
    static int memSeek(void *source, ogg_int64_t offset, int whence);
    static int memClose(void *source);
    static long memTell(void *source);

    // Null when the data is not Ogg Vorbis.
    static std::unique_ptr<OggStream> open(const unsigned char *data, int size);
    // 0 when playing (also when it already was, unchanged), -1 when the buffer is too small or
    // Allegro refuses the stream.
    static int play(OggStream *song, int bufferBytes, int volume, int pan, int speed, bool loop);
    // -1 not playing, 0 refilled or nothing due, 1 the song has ended and stopped, -2 a decoding
    // error stopped it.
    static int poll(OggStream *song);
    // Decodes the next bytes of the song into out, as a refill does: holes are skipped, a looping
    // song goes on from its start. 0 when out is full, 1 when a song that does not loop has ended
    // (the rest of out is untouched), -2 on a decoding error (the decoder is rewound). Needs no
    // audio stream.
    static int decode(OggStream *song, char *out, int bytes);
    static bool isPlaying(const OggStream *song);
    static void adjust(OggStream *song, int volume, int pan, int speed, bool loop);
    static void stop(OggStream *song);
    // Lowers the volume to silence over the given time (the mixer ramps it, so the sound already
    // queued fades too), then stops the stream; isPlaying turns false when it has.
    static void fadeOut(OggStream *song, int milliseconds);
    static void setAutoPoll(OggStream *song, int milliseconds);
};
