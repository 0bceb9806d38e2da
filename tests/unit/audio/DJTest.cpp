#include <algorithm>
#include <allegro.h>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "AudioTest.h"
#include "app/Game.h"
#include "app/Log.h"
#include "audio/DJ.h"
#include "audio/OggStream.h"

namespace
{

const char *const PlaySong = "./data/music/Right On!.ogg";
const char *const MenuSong = "./data/music/FlonketMe.ogg";
// Allegro's count of virtual voices.
const int VoiceCount = 256;

std::string readText(const char *path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares sample pointers, so it finds the voice of this very effect whatever else is sounding.
// The result for none is -1, as voice 0 is a valid one.
int voicePlaying(const SAMPLE *sample)
{
    for (int voice = 0; voice < VoiceCount; ++voice)
        if (voice_check(voice) == sample)
            return voice;
    return -1;
}

bool anyVoicePlaying()
{
    for (int voice = 0; voice < VoiceCount; ++voice)
        if (voice_check(voice))
            return true;
    return false;
}

class DJTest : public AudioTest
{
  protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        // The datafile sits in a global and is loaded by the first test that needs it; later tests
        // reuse it. The path is relative, so the base SetUp has to prepare the working directory
        // first.
        if (!game.sfxData)
            game.sfxData = load_datafile("./data/sfx/s.dat");
        ASSERT_NE(game.sfxData, nullptr);
        // Music volume, effects volume, pan and frequency, in that order. A frequency of 1000 is
        // the sample's own speed.
        dj.init(160, 200, 128, 1000);
    }

    void TearDown() override
    {
        dj.stop();
        dj.destroy();
        // Effects may still be sounding when a test ends and would be found by the next test's
        // voice search. The song is already gone here, so the sweep does not take a voice from
        // under a live stream.
        for (int voice = 0; voice < VoiceCount; ++voice)
            if (voice_check(voice))
                deallocate_voice(voice);
        AudioTest::TearDown();
    }

    bool songPlaying() const { return dj.song && OggStream::isPlaying(dj.song.get()); }

    // Waits, within a generous bound, until the song has stopped by itself.
    bool waitForSongEnd()
    {
        for (int waited = 0; songPlaying() && waited < 20000; waited += 5)
            rest(5);
        return !songPlaying();
    }

    // The volume of the song's voice, or -1 once it has stopped.
    int songVolume()
    {
        // The guard keeps a timer poll from ending the stream between loading the pointer and
        // reading its voice. A song must exist, since dj.song is not tested for null.
        std::lock_guard<std::mutex> lock(dj.song->guard);
        AUDIOSTREAM *stream = dj.song->stream.load();
        return stream ? voice_get_volume(stream->voice) : -1;
    }

    // How far the decoder has got; the timer's poll decodes under the same guard.
    long playedFrames()
    {
        std::lock_guard<std::mutex> lock(dj.song->guard);
        // Counts sample frames, not words, so SongRate stands for one second. The decoder fills
        // buffers ahead, which puts it in front of what is audible.
        return static_cast<long>(ov_pcm_tell(&dj.song->decoder));
    }

    DJ dj;
};

TEST_F(DJTest, SlotsBindOnceToTheEffectsDatafile)
{
    // A bound slot ignores a second binding, so slot 1 keeps entry 9. Slot 19 is the last one, and
    // 20 and -1 lie just outside the range.
    dj.setSound(1, 9);
    dj.setSound(1, 2);
    dj.setSound(19, 0);
    dj.setSound(20, 0);
    dj.setSound(-1, 0);
    EXPECT_EQ(dj.sounds[1], game.sfxData[9].dat);
    EXPECT_EQ(dj.sounds[19], game.sfxData[0].dat);
    for (int slot = 0; slot < DJ::SlotCount; ++slot) {
        if (slot != 1 && slot != 19) {
            EXPECT_EQ(dj.sounds[slot], nullptr) << "slot " << slot;
        }
    }
}

TEST_F(DJTest, EffectsPlayCentredAtTheClampedFrequency)
{
    // The music's pan is off centre, so that effects taking it would be heard.
    dj.init(160, 200, 40, 1000);
    dj.setSound(7, 7);
    const SAMPLE *sample = dj.sounds[7];
    ASSERT_NE(sample, nullptr);
    const struct {
        int asked;
        int played;
    } cases[] = {{500, 1000}, {999, 1000}, {1000, 1000}, {1500, 1500}, {3000, 3000}, {5000, 3000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        dj.playSoundAt(7, c.asked);
        int voice = voicePlaying(sample);
        ASSERT_GE(voice, 0);
        EXPECT_EQ(voice_get_frequency(voice), sample->freq * c.played / 1000);
        EXPECT_EQ(voice_get_volume(voice), 200);
        EXPECT_EQ(voice_get_pan(voice), 128);
        // The play record that the game's sound checks read says the same.
        ASSERT_FALSE(dj.playLog.sounds().empty());
        const PlayEntry played = dj.playLog.sounds().back();
        EXPECT_EQ(played.slot, 7);
        EXPECT_EQ(played.frequency, c.played);
        EXPECT_EQ(played.volume, 200);
        EXPECT_EQ(played.pan, 128);
        stop_sample(sample);
    }
    dj.playSound(7);
    int voice = voicePlaying(sample);
    ASSERT_GE(voice, 0);
    EXPECT_EQ(voice_get_frequency(voice), sample->freq);
    stop_sample(sample);
}

TEST_F(DJTest, SlotsOutOfRangeOrUnboundPlayNothing)
{
    dj.setSound(7, 7);
    stop_sample(dj.sounds[7]);
    // Slots 0, 8 and 19 are in range but unbound; -1, 20 and 1000 are outside it. Slot 7 is bound
    // so that a wrong neighbour would be heard.
    for (int slot : {-1, 0, 8, 19, 20, 1000}) {
        dj.playSound(slot);
        dj.playSoundAt(slot, 1500);
        EXPECT_FALSE(anyVoicePlaying()) << "slot " << slot;
    }
}

TEST_F(DJTest, LongPathsAreCutTo31Characters)
{
    const std::string path = "./data/music/012345678901234567890123456";
    ASSERT_EQ(path.size(), 40u);
    dj.addSong(PlaySong);
    dj.addSong(path.c_str());
    ASSERT_EQ(dj.songCount(), 2);
    EXPECT_STREQ(dj.playlist[0].path, PlaySong);
    EXPECT_EQ(std::string(dj.playlist[1].path), path.substr(0, 31));
}

// The title and the paused menu advance one song at each end, the play screen none; a stop starts
// again at the head of the list. A third song shows that an end moves on from the current one.
TEST_F(DJTest, SongFollowsTheStateOfTheGame)
{
    writeBytes("third.ogg", readBytes(PlaySong));
    dj.addSong(PlaySong);
    dj.addSong(MenuSong);
    dj.addSong("./third.ogg");
    dj.setLooping();

    const struct {
        int advance;
        const char *first;
        const char *afterEnds[2];
    } cases[] = {
        {1, MenuSong, {"./third.ogg", "./third.ogg"}},
        {0, PlaySong, {PlaySong, PlaySong}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.advance);
        dj.stop();
        dj.update(c.advance);
        ASSERT_TRUE(songPlaying());
        EXPECT_STREQ(dj.currentEntry()->path, c.first);
        EXPECT_TRUE(dj.song->loop);
        for (const char *next : c.afterEnds) {
            // The song ends as a decoding error or a volume change would end it.
            OggStream::stop(dj.song.get());
            dj.update(c.advance);
            ASSERT_TRUE(songPlaying());
            EXPECT_STREQ(dj.currentEntry()->path, next);
        }
    }
}

TEST_F(DJTest, StopRestartsTheSongOfTheNewStateFromItsBeginning)
{
    dj.addSong(PlaySong);
    dj.addSong(MenuSong);
    dj.setLooping();
    dj.update(1);
    ASSERT_TRUE(songPlaying());
    rest(500);
    EXPECT_GT(playedFrames(), SongRate / 10);

    dj.stop();
    EXPECT_EQ(dj.song, nullptr);
    EXPECT_EQ(dj.buffer, nullptr);
    dj.update(0);
    ASSERT_TRUE(songPlaying());
    EXPECT_STREQ(dj.currentEntry()->path, PlaySong);
    // At most the first refills have been decoded.
    EXPECT_LT(playedFrames(), SongRate);
    dj.update(0);
    EXPECT_STREQ(dj.currentEntry()->path, PlaySong);
}

// After a volume change the song plays to its end instead of looping, then starts again.
TEST_F(DJTest, VolumeChangeLetsTheSongEndOnceAndRestart)
{
    writeBytes("short.ogg", songCut(readBytes(MenuSong), 0.5));
    const struct {
        const char *name;
        void (DJ::*set)(int);
        int music;
        int sfx;
    } cases[] = {{"music", &DJ::setMusicVolume, 90, 200}, {"effects", &DJ::setSfxVolume, 160, 90}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dj.destroy();
        // Restores both volumes, since the former case changed one of them and the expected pairs
        // assume 160 and 200.
        dj.init(160, 200, 128, 1000);
        dj.addSong("./short.ogg");
        dj.setLooping();
        dj.update(1);
        ASSERT_TRUE(songPlaying());
        // Waits well past the half-second cut, so a song still playing afterwards must have gone
        // round.
        rest(1500);
        ASSERT_TRUE(songPlaying()) << "a looping song ended";

        (dj.*c.set)(90);
        EXPECT_EQ(dj.musicVolume, c.music);
        EXPECT_EQ(dj.sfxVolume, c.sfx);
        EXPECT_FALSE(dj.song->loop);
        ASSERT_TRUE(waitForSongEnd());

        dj.update(1);
        ASSERT_TRUE(songPlaying());
        EXPECT_TRUE(dj.song->loop);
        EXPECT_LT(playedFrames(), SongRate);
        // The restarted voice takes the music volume: 90 after the music change, but still 160
        // after the effects change, which must not reach the song.
        EXPECT_EQ(songVolume(), c.music);
    }
}

TEST_F(DJTest, VolumeChangeWithoutASongOnlyStoresIt)
{
    dj.setMusicVolume(10);
    dj.setSfxVolume(20);
    EXPECT_EQ(dj.musicVolume, 10);
    EXPECT_EQ(dj.sfxVolume, 20);
    EXPECT_EQ(dj.song, nullptr);
}

// Bad song files: the game keeps running, silent or playing what the file holds. A missing file
// (or anything that is not a regular file, such as a FIFO, which would block a plain open) is
// looked for again on every tick, so a file that appears is picked up on the next one; a file
// that is not Ogg Vorbis, or too large to hold, is given up for the run with one line in the log.
TEST_F(DJTest, BadSongFilesLeaveTheGameRunning)
{
    const Bytes good = songCut(readBytes(PlaySong), 3.0);
    const std::vector<OggPage> pages = oggPages(good);
    ASSERT_GE(pages.size(), 6u);
    const OggPage &middle = pages[pages.size() / 2];
    Bytes corrupt = good;
    for (size_t i = middle.offset + 40; i < middle.offset + 60; ++i)
        corrupt[i] ^= 0xa5;
    const Bytes truncated(good.begin(), good.begin() + static_cast<long>(middle.offset + middle.length / 2));
    const std::string text = "this is not a song";
    Bytes noise(1 << 20);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);

    enum class Kind { Missing, Fifo, Bytes, Oversized };
    const struct {
        const char *name;
        Kind kind;
        Bytes bytes;
        bool plays;
        bool givenUp;
    } cases[] = {
        {"missing", Kind::Missing, {}, false, false},
        {"a FIFO", Kind::Fifo, {}, false, false},
        {"not Ogg Vorbis", Kind::Bytes, Bytes(text.begin(), text.end()), false, true},
        {"noise", Kind::Bytes, noise, false, true},
        {"empty", Kind::Bytes, {}, false, true},
        {"larger than 32 MB", Kind::Oversized, {}, false, true},
        {"truncated", Kind::Bytes, truncated, true, false},
        {"corrupt page", Kind::Bytes, corrupt, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dj.destroy();
        unlink("./song.ogg");
        unlink("./log");
        ASSERT_TRUE(logOpen("./log"));
        logLevel = 0;
        if (c.kind == Kind::Fifo) {
            ASSERT_EQ(mkfifo("./song.ogg", 0600), 0);
        }
        if (c.kind == Kind::Bytes)
            writeBytes("song.ogg", c.bytes);
        if (c.kind == Kind::Oversized) {
            // A sparse file: its size, without writing 33 MB.
            writeBytes("song.ogg", good);
            ASSERT_EQ(truncate("./song.ogg", DJ::LargestSongBytes + 1), 0);
        }
        dj.addSong("./song.ogg");
        dj.setLooping();
        for (int tick = 0; tick < 60; ++tick) {
            dj.update(1);
            ASSERT_EQ(songPlaying(), c.plays) << "tick " << tick;
            if (!c.plays) {
                EXPECT_EQ(dj.buffer, nullptr) << "the bytes of a file that did not open are kept";
            }
            rest(2);
        }
        logClose();
        const std::string log = readText("./log");
        size_t lines = 0;
        for (size_t at = log.find("./song.ogg"); at != std::string::npos; at = log.find("./song.ogg", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.givenUp ? 1u : 0u) << log;

        // A good song in its place now: picked up unless the file was given up.
        unlink("./song.ogg");
        writeBytes("song.ogg", good);
        dj.update(1);
        EXPECT_EQ(songPlaying(), !c.givenUp);
    }
}

// A song that gives way to another fades out beside it: the next one starts at once, the old one
// goes quiet through the mixer's ramp and then stops by itself, and its bytes are freed once it
// has stopped.
TEST_F(DJTest, ChangeOfSongFadesTheOldOneWithoutDelayingTheNew)
{
    dj.addSong(PlaySong);
    dj.addSong(MenuSong);
    dj.setLooping();
    dj.update(1);
    ASSERT_TRUE(songPlaying());
    OggStream *old = dj.song.get();
    const unsigned char *oldBytes = dj.buffer.get();

    dj.stop();
    EXPECT_EQ(dj.song, nullptr);
    ASSERT_EQ(dj.fadingSong.get(), old);
    EXPECT_EQ(dj.fadingBuffer.get(), oldBytes);
    dj.update(0);
    ASSERT_TRUE(songPlaying()) << "the new song waits for the fade";
    EXPECT_STREQ(dj.currentEntry()->path, PlaySong);
    EXPECT_NE(dj.song.get(), old);
    EXPECT_EQ(songVolume(), 160) << "the new song starts below its volume";

    // The old voice heads for silence, then the stream stops.
    int lowest = 255;
    for (int waited = 0; OggStream::isPlaying(old) && waited < 20000; waited += 2) {
        {
            std::lock_guard<std::mutex> lock(old->guard);
            if (AUDIOSTREAM *stream = old->stream.load())
                lowest = std::min(lowest, voice_get_volume(stream->voice));
        }
        rest(2);
    }
    ASSERT_FALSE(OggStream::isPlaying(old)) << "the faded song never stopped";
    EXPECT_LT(lowest, 60) << "it stopped before it was quiet";
    EXPECT_EQ(dj.fadingSong.get(), old) << "freed before the next tick";
    dj.update(0);
    EXPECT_EQ(dj.fadingSong, nullptr);
    EXPECT_EQ(dj.fadingBuffer, nullptr);
    EXPECT_TRUE(songPlaying());
}

// Two changes in a row: the older fade is cut short, never leaked; destroy ends a fade at once.
TEST_F(DJTest, QuickChangesAndDestroyReleaseEveryFade)
{
    dj.addSong(PlaySong);
    dj.addSong(MenuSong);
    dj.setLooping();
    dj.update(1);
    dj.stop();
    dj.update(0);
    OggStream *second = dj.song.get();
    ASSERT_TRUE(songPlaying());
    dj.stop();
    EXPECT_EQ(dj.fadingSong.get(), second);
    dj.update(1);
    ASSERT_TRUE(songPlaying());
    dj.destroy();
    EXPECT_EQ(dj.fadingSong, nullptr);
    EXPECT_EQ(dj.fadingBuffer, nullptr);
    EXPECT_EQ(dj.song, nullptr);
}

} // namespace
