/*
 * Streams a song from memory, with the previous one fading out beside it, and plays effects from
 * samples bound to slots. Each update frees a faded song that has gone quiet and, when no song
 * plays, picks a playlist entry for load, which reads the whole file, opens it as Ogg Vorbis and
 * starts it. A song and its bytes move together from the playing pair to the fading pair, and the
 * song is closed before its bytes are freed. Binding needs the effects datafile in place first.
 */
#include "audio/DJ.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "app/Game.h"
#include "app/Log.h"
#include "audio/OggStream.h"

namespace
{

const int StreamBufferBytes = 65536;
const int PollMilliseconds = 25;
const int CentrePan = 128;
const int NormalFrequency = 1000;
const int HighestFrequency = 3000;

int datafileObjectCount(const DATAFILE *data)
{
    int count = 0;
    while (data[count].type != DAT_END)
        ++count;
    return count;
}

} // namespace

DJ::DJ() : current(-1), musicVolume(0), sfxVolume(0), pan(0), speed(0), sounds{}, bufferLength(0), loopSongs(false) {}

// release() gives up the pointers without running any destructor; the bytes stay allocated too, as
// a stream may still decode from them.
DJ::~DJ()
{
    (void)song.release();
    (void)buffer.release();
    (void)fadingSong.release();
    (void)fadingBuffer.release();
}

void DJ::init(int music, int sfx, int panValue, int speedValue)
{
    musicVolume = music;
    sfxVolume = sfx;
    pan = panValue;
    speed = speedValue;
}

void DJ::setSound(int slot, int objectIndex)
{
    // The first binding of a slot stays; a later call does not replace it.
    if (slot < 0 || slot >= SlotCount || sounds[slot])
        return;
    if (!game.sfxData || objectIndex < 0 || objectIndex >= datafileObjectCount(game.sfxData))
        return;
    sounds[slot] = static_cast<SAMPLE *>(game.sfxData[objectIndex].dat);
}

void DJ::bindGameSounds()
{
    // Pairs of slot and object index: slot 9 gets object 8. Slots 0, 8 and 16 to 19 get nothing
    // here, and playing an empty slot does nothing.
    static const int slotObjects[][2] = {{1, 9}, {2, 2},  {3, 3},  {4, 4},   {5, 5},   {6, 6},   {7, 7},
                                         {9, 8}, {10, 0}, {11, 1}, {12, 10}, {13, 11}, {14, 12}, {15, 13}};
    for (const auto &binding : slotObjects)
        setSound(binding[0], binding[1]);
}

void DJ::playSound(int slot)
{
    playSoundAt(slot, NormalFrequency);
}

void DJ::playSoundAt(int slot, int frequency)
{
    if (slot < 0 || slot >= SlotCount || !sounds[slot])
        return;
    // Allegro plays 1000 at the recorded pitch, so effects run from normal to three times as fast:
    // 500 becomes 1000, 5000 becomes 3000.
    if (frequency < NormalFrequency)
        frequency = NormalFrequency;
    if (frequency > HighestFrequency)
        frequency = HighestFrequency;
    playLog.recordSound(slot, sfxVolume, CentrePan, frequency);
    play_sample(sounds[slot], sfxVolume, CentrePan, frequency, 0);
}

void DJ::setLooping()
{
    // Takes effect when load starts a song; one already playing is not changed.
    loopSongs = true;
}

void DJ::addSong(const char *path)
{
    PlaylistEntry entry;
    // Keeps at most 31 characters; strncpy adds no terminator to a longer path, so the next line
    // does.
    std::strncpy(entry.path, path, sizeof(entry.path) - 1);
    entry.path[sizeof(entry.path) - 1] = '\0';
    entry.refused = false;
    playlist.push_back(entry);
}

void DJ::update(int advance)
{
    logWrite("DJ update() called!\n", 2);
    releaseFaded(false);
    if (!playlist.empty() && !(song && OggStream::isPlaying(song.get()))) {
        // A stopped song moves on from where it was; without one the list starts again at its head.
        if (!song || current < 0)
            current = 0;
        // With three songs and none held, advance 1 picks entry 1 and advance 5 stops at entry 2,
        // the last. After a song that ended at entry 1, advance 0 plays it again.
        for (int step = 0; step < advance && current + 1 < songCount(); ++step)
            ++current;
        PlaylistEntry &entry = playlist[current];
        if (entry.refused) {
            // With the ended song gone, the next update counts from the head of the list again.
            releaseSong();
        } else {
            playLog.recordSongStart(current, musicVolume, pan, speed);
            if (load(entry.path) == LoadResult::Refused)
                entry.refused = true;
        }
    }
    logWrite("DJ update() DONE!\n", 3);
}

namespace
{

// Opens only a regular file, and without waiting: a FIFO or a device in a song's place would
// block the game. -1 when there is no such file.
int openRegularFile(const char *path, long long &size)
{
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    // Asks the open descriptor, not the path, so type and size belong to the file that is read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = static_cast<long long>(info.st_size);
    return fd;
}

bool readWhole(int fd, unsigned char *into, int length)
{
    int done = 0;
    while (done < length) {
        ssize_t got = ::read(fd, into + done, static_cast<size_t>(length - done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before length bytes came.
        if (got <= 0)
            return false;
        done += static_cast<int>(got);
    }
    return true;
}

void logRefusal(const char *path, const char *why)
{
    std::string line = std::string("DJ: song ") + path + " " + why + "; not tried again\n";
    logWrite(line.c_str(), 0);
}

} // namespace

DJ::LoadResult DJ::load(const char *path)
{
    // Comes before the file is opened, so even a missing or refused song ends the one before it.
    retireSong();

    long long length = 0;
    int fd = openRegularFile(path, length);
    if (fd < 0)
        return LoadResult::Missing;
    // The limit also keeps the length within an int for the casts below.
    if (length > LargestSongBytes) {
        ::close(fd);
        logRefusal(path, "is larger than 32 MB");
        return LoadResult::Refused;
    }
    if (length == 0) {
        ::close(fd);
        logRefusal(path, "is not Ogg Vorbis");
        return LoadResult::Refused;
    }
    buffer = std::make_unique<unsigned char[]>(static_cast<size_t>(length));
    bufferLength = static_cast<int>(length);
    bool whole = readWhole(fd, buffer.get(), bufferLength);
    ::close(fd);
    if (!whole) {
        // Shortened while being read: perhaps being written; the next tick looks again.
        releaseSong();
        return LoadResult::Missing;
    }

    song = OggStream::open(buffer.get(), bufferLength);
    if (!song) {
        releaseSong();
        logRefusal(path, "is not Ogg Vorbis");
        return LoadResult::Refused;
    }
    OggStream::play(song.get(), StreamBufferBytes, musicVolume, pan, speed, loopSongs);
    OggStream::setAutoPoll(song.get(), PollMilliseconds);
    return LoadResult::Playing;
}

void DJ::stop()
{
    playLog.recordSongStop();
    retireSong();
}

void DJ::setMusicVolume(int value)
{
    musicVolume = value;
    adjustSong();
}

void DJ::setSfxVolume(int value)
{
    sfxVolume = value;
    adjustSong();
}

void DJ::destroy()
{
    releaseSong();
    releaseFaded(true);
    playlist.clear();
    current = -1;
}

void DJ::releaseSong()
{
    song.reset();
    buffer.reset();
    bufferLength = 0;
}

void DJ::retireSong()
{
    if (!song || !OggStream::isPlaying(song.get())) {
        releaseSong();
        return;
    }
    // One song fades at a time: a second change within a fade cuts the older one short.
    releaseFaded(true);
    OggStream::fadeOut(song.get(), FadeMilliseconds);
    // The move leaves song null, so after a stop the next update starts from the head of the list.
    fadingSong = std::move(song);
    fadingBuffer = std::move(buffer);
    bufferLength = 0;
}

void DJ::releaseFaded(bool evenIfPlaying)
{
    if (!fadingSong || (!evenIfPlaying && OggStream::isPlaying(fadingSong.get())))
        return;
    fadingSong.reset();
    fadingBuffer.reset();
}

void DJ::adjustSong()
{
    // The song then plays to its end and update starts it again from the beginning.
    if (song && OggStream::isPlaying(song.get()))
        OggStream::adjust(song.get(), musicVolume, pan, speed, false);
}
