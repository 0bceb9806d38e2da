/*
 * Plays the music list and the sound effects through Allegro. Music moves on in update: while no
 * song plays, it picks a node of the linked list and gives its path to load, which reads the whole
 * file into buffer and starts an OggStream on it. After stop, the next update counts from the head
 * of the list again; after a song that ended by itself, it counts from that song. The samples
 * belong to the datafile, so destroy leaves them alone.
 */
#include "audio/DJ.h"

#include <allegro.h>
#include <cstdio>
#include <cstring>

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

DJ::DJ()
    : head(nullptr), current(nullptr), songCount(0), musicVolume(0), sfxVolume(0), pan(0), speed(0), sounds{},
      buffer(nullptr), bufferLength(0), song(nullptr), loopSongs(false)
{
}

void DJ::init(int music, int sfx, int panValue, int speedValue)
{
    musicVolume = music;
    sfxVolume = sfx;
    pan = panValue;
    speed = speedValue;
    songCount = 0;
}

void DJ::setSound(int slot, int objectIndex)
{
    // A slot keeps the first sample bound to it; a later call for the same slot changes nothing.
    if (slot < 0 || slot >= SlotCount || sounds[slot])
        return;
    if (!game.sfxData || objectIndex < 0 || objectIndex >= datafileObjectCount(game.sfxData))
        return;
    sounds[slot] = static_cast<SAMPLE *>(game.sfxData[objectIndex].dat);
}

void DJ::playSound(int slot)
{
    playSoundAt(slot, NormalFrequency);
}

void DJ::playSoundAt(int slot, int frequency)
{
    if (slot < 0 || slot >= SlotCount || !sounds[slot])
        return;
    if (frequency < NormalFrequency)
        frequency = NormalFrequency;
    if (frequency > HighestFrequency)
        frequency = HighestFrequency;
    play_sample(sounds[slot], sfxVolume, CentrePan, frequency, 0);
}

void DJ::setLooping()
{
    loopSongs = true;
}

void DJ::addSong(const char *path)
{
    SongNode *node = new SongNode;
    // The field holds 31 characters and a terminator. strncpy writes no terminator when it cuts a
    // longer path, so the next line sets it.
    std::strncpy(node->path, path, sizeof(node->path) - 1);
    node->path[sizeof(node->path) - 1] = '\0';
    node->next = nullptr;
    if (!head) {
        head = node;
    } else {
        SongNode *last = head;
        while (last->next)
            last = last->next;
        last->next = node;
    }
    ++songCount;
}

void DJ::update(int advance)
{
    logWrite("DJ update() called!\n", 2);
    if (head && !(song && OggStream::isPlaying(song))) {
        // A stopped song moves on from where it was; without one the list starts again at its head.
        if (!song || !current)
            current = head;
        // The walk halts at the last song: with three songs, an advance of 5 from the head loads
        // the third, and 0 repeats the current one.
        for (int step = 0; step < advance && current->next; ++step)
            current = current->next;
        load(current->path);
    }
    logWrite("DJ update() DONE!\n", 3);
}

void DJ::load(const char *path)
{
    releaseSong();

    FILE *file = std::fopen(path, "rb");
    if (!file)
        return;
    uint64_t length = file_size_ex(path);
    // The upper bound keeps the length within an int, the type of bufferLength.
    if (length == 0 || length > 0x7fffffff) {
        std::fclose(file);
        return;
    }
    buffer = new unsigned char[length];
    // After a short read the decoder gets the count really read, not the file's length.
    bufferLength = static_cast<int>(std::fread(buffer, 1, length, file));
    std::fclose(file);

    song = OggStream::open(buffer, bufferLength);
    if (!song) {
        // Not Ogg Vorbis: stay silent and try again on the next tick, without keeping the bytes.
        releaseSong();
        return;
    }
    OggStream::play(song, StreamBufferBytes, musicVolume, pan, speed, loopSongs);
    OggStream::setAutoPoll(song, PollMilliseconds);
}

void DJ::stop()
{
    releaseSong();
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
    while (head) {
        SongNode *next = head->next;
        delete head;
        head = next;
    }
    // It pointed into the freed list; null makes a later update begin at a new head.
    current = nullptr;
    songCount = 0;
}

void DJ::releaseSong()
{
    OggStream::close(song);
    song = nullptr;
    delete[] buffer;
    buffer = nullptr;
    bufferLength = 0;
}

void DJ::adjustSong()
{
    // The song then plays to its end and update starts it again from the beginning.
    if (song && OggStream::isPlaying(song))
        OggStream::adjust(song, musicVolume, pan, speed, false);
}
