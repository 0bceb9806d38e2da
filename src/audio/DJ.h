#pragma once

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

    struct SongNode {
        char path[32];
        SongNode *next;
        // Not Ogg Vorbis or too large: never read again in this run.
        bool refused;
    };

    enum class LoadResult { Playing, Missing, Refused };

    DJ();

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
    void destroy();

    SongNode *head;
    SongNode *current;
    int songCount;
    int musicVolume;
    int sfxVolume;
    int pan;
    int speed;
    SAMPLE *sounds[SlotCount];
    unsigned char *buffer;
    int bufferLength;
    OggStream *song;
    bool loopSongs;
    // What was asked of the mixer lately, for the tests.
    PlayLog playLog;
    // The song that gave way, still fading out, and the bytes it decodes from.
    OggStream *fadingSong;
    unsigned char *fadingBuffer;

  private:
    // Closes the song first: it decodes from the buffer until then.
    void releaseSong();
    // A playing song fades out beside the next one instead of stopping at once.
    void retireSong();
    void releaseFaded(bool evenIfPlaying);
    // Where the node stands in the playlist, or -1.
    int playlistPlace(const SongNode *song) const;
    void adjustSong();
};
