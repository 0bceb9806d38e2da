#pragma once

#include <vector>

// One thing the DJ asked the mixer for.
struct PlayEntry {
    enum class Kind { Sound, SongStart, SongStop };
    Kind kind;
    int slot;      // sounds: the effect slot
    int volume;    // sounds and songs
    int pan;       // sounds and songs
    int frequency; // sounds: 1000 is normal; songs: the music speed
    int song;      // song starts: the place in the playlist of the song asked for
};

// What the DJ asked the mixer for: each effect with its slot, volume, pan and frequency, and apart
// from them each song it set out to start and each stop (a song that cannot start is asked for again
// every tick, which must not push the effects out). Two short rings, so that it costs nothing in play; a test
// reads them to see which sound or song an event started.
class PlayLog
{
  public:
    static const int Capacity = 64;

    void recordSound(int slot, int volume, int pan, int frequency);
    void recordSongStart(int song, int volume, int pan, int speed);
    void recordSongStop();
    void clear();

    // The effects since the last clear, oldest first (the last Capacity of them).
    std::vector<PlayEntry> sounds() const { return effects.list(); }
    // The song starts and stops since the last clear, oldest first (the last Capacity of them).
    std::vector<PlayEntry> songs() const { return music.list(); }

  private:
    struct Ring {
        PlayEntry entries[Capacity] = {};
        long total = 0;
        void add(const PlayEntry &entry);
        std::vector<PlayEntry> list() const;
    };

    Ring effects, music;
};
