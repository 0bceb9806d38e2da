/*
 * Appends each request to one of two rings, effects apart from songs, and stores -1 or 0 in the
 * fields that do not apply.
 */
#include "audio/PlayLog.h"

void PlayLog::recordSound(int slot, int volume, int pan, int frequency)
{
    effects.add({PlayEntry::Kind::Sound, slot, volume, pan, frequency, -1});
}

void PlayLog::recordSongStart(int song, int volume, int pan, int speed)
{
    music.add({PlayEntry::Kind::SongStart, -1, volume, pan, speed, song});
}

void PlayLog::recordSongStop()
{
    music.add({PlayEntry::Kind::SongStop, -1, 0, 0, 0, -1});
}

void PlayLog::clear()
{
    effects.total = 0;
    music.total = 0;
}

void PlayLog::Ring::add(const PlayEntry &entry)
{
    entries[total % Capacity] = entry;
    ++total;
}

std::vector<PlayEntry> PlayLog::Ring::list() const
{
    std::vector<PlayEntry> list;
    // With 70 entries added, the ring still holds numbers 6 to 69, so the copy starts at 6.
    for (long i = total > Capacity ? total - Capacity : 0; i < total; ++i)
        list.push_back(entries[i % Capacity]);
    return list;
}
