#include "audio/DJ.h"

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

void DJ::setSound(int, int) {}
void DJ::playSound(int) {}
void DJ::playSoundAt(int, int) {}
void DJ::setLooping() { loopSongs = true; }
void DJ::addSong(const char *) {}
void DJ::update(int) {}
void DJ::load(const char *) {}
void DJ::stop() {}
void DJ::setMusicVolume(int value) { musicVolume = value; }
void DJ::setSfxVolume(int value) { sfxVolume = value; }
void DJ::destroy() {}
