#pragma once

#include <memory>
#include <vector>

#include "audio/PlayLog.h"
#include "audio/SoundSlots.h"

struct SAMPLE;
struct OggStream;

// Plays all sound of the game: the music playlist, streamed from memory, and twenty sound-effect
// slots bound to the samples of the effects datafile. Which song plays follows the game state:
// the game calls update every tick with the advance of its state and stop at every change.
class DJ
{
  public:
    static const int SlotCount = 20;

    // How long a song that gives way to another fades out.
    static const int FadeMilliseconds = 200;
    // Larger song files are refused: the whole file is held in memory while it plays.
    static const long long LargestSongBytes = 32LL * 1024 * 1024;

    // One song of the playlist, in the order added.
    struct PlaylistEntry {
        char path[32];
        // Not Ogg Vorbis or too large: never read again in this run.
        bool refused;
    };

    enum class LoadResult { Playing, Missing, Refused };

    DJ();
    // The game's DJ lives in the global game, which outlives Allegro (see ~Game): a song that
    // destroy() did not free is left to the system, since stopping its stream now would crash.
    ~DJ();
    DJ(const DJ &) = delete;
    DJ &operator=(const DJ &) = delete;

    void init(int musicVolume, int sfxVolume, int pan, int speed);
    void setSound(int slot, int objectIndex);
    // Binds the game's effect slots to their samples of the effects datafile.
    void bindGameSounds();
    void playSound(int slot);
    void playSoundAt(int slot, int frequency);
    void playSound(SoundSlot slot) { playSound(static_cast<int>(slot)); }
    void playSoundAt(SoundSlot slot, int frequency) { playSoundAt(static_cast<int>(slot), frequency); }
    void setLooping();
    void addSong(const char *path);
    void update(int advance);
    // Missing (also anything but a regular file) may appear later; a refused file is logged.
    LoadResult load(const char *path);
    void stop();
    void setMusicVolume(int value);
    void setSfxVolume(int value);
    // Stops and frees the songs and empties the playlist; before Allegro's sound goes.
    void destroy();
    int songCount() const { return static_cast<int>(playlist.size()); }
    // The playlist entry update last started, or null before the first.
    const PlaylistEntry *currentEntry() const { return current < 0 ? nullptr : &playlist[current]; }

    std::vector<PlaylistEntry> playlist;
    // Where in the playlist the song that plays stands, or -1.
    int current;
    int musicVolume;
    int sfxVolume;
    int pan;
    int speed;
    SAMPLE *sounds[SlotCount];
    // The song decodes from its bytes, so they are declared first and go last.
    std::unique_ptr<unsigned char[]> buffer;
    int bufferLength;
    std::unique_ptr<OggStream> song;
    bool loopSongs;
    // What was asked of the mixer lately, for the tests.
    PlayLog playLog;
    // The song that gave way, still fading out, and the bytes it decodes from.
    std::unique_ptr<unsigned char[]> fadingBuffer;
    std::unique_ptr<OggStream> fadingSong;

  private:
    // Closes the song first: it decodes from the buffer until then.
    void releaseSong();
    // A playing song fades out beside the next one instead of stopping at once.
    void retireSong();
    void releaseFaded(bool evenIfPlaying);
    void adjustSong();
};
