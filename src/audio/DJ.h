#pragma once

struct SAMPLE;
struct OggStream;

// Plays all sound of the game: the music playlist, streamed from memory, and twenty sound-effect
// slots bound to the samples of the effects datafile. Which song plays follows the game state:
// the game calls update every tick with the advance of its state and stop at every change.
class DJ
{
  public:
    static const int SlotCount = 20;

    struct SongNode {
        char path[32];
        SongNode *next;
    };

    DJ();

    void init(int musicVolume, int sfxVolume, int pan, int speed);
    void setSound(int slot, int objectIndex);
    void playSound(int slot);
    void playSoundAt(int slot, int frequency);
    void setLooping();
    void addSong(const char *path);
    void update(int advance);
    void load(const char *path);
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

  private:
    // Closes the song first: it decodes from the buffer until then.
    void releaseSong();
    void adjustSong();
};
