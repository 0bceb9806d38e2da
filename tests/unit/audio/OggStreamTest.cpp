/*
 * Checks the song stream from two sides: its memory callbacks over a tiny block, and whole songs
 * opened from generated bytes and played into an Allegro audio stream. The expected sound comes
 * from decoding the same bytes separately, and is compared word for word with what the refills
 * deliver. A test opens a song, starts it with play, then either drives the refills itself or
 * hands them to a timer. The fixture owns the song bytes and the stream, and the stream goes
 * before the bytes do.
 */
#include <allegro.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <utility>

#include "AudioTest.h"
#include "audio/OggStream.h"

namespace
{

// A small stream buffer, so that the tests go through many refills in little time.
const int SmallBufferBytes = 4096;
// Allegro streams take unsigned samples, so silence is the midpoint of the range and not zero.
const uint16_t Silence = 0x8000;

// An empty vector counts as silent, which covers a song whose last word falls exactly on the end
// of a buffer.
bool allSilent(const std::vector<uint16_t> &words)
{
    for (uint16_t word : words)
        if (word != Silence)
            return false;
    return true;
}

// The memory callbacks over a ten-byte block.
class OggMemoryTest : public HeadlessTest
{
  protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        // The bytes run from 1 to 10, all different, so a read from the wrong place shows up in
        // the comparison.
        std::iota(block, block + sizeof(block), static_cast<unsigned char>(1));
        record.data = record.pos = block;
        record.size = sizeof(block);
    }

    unsigned char block[10];
    OggStream record{};
};

// As with fread, the returned value counts elements, not bytes; bytesLeft is measured back from
// the end of the block.
struct ReadCase {
    int bytesLeft;
    size_t elementSize;
    size_t elementCount;
    size_t returned;
};

TEST_F(OggMemoryTest, ReadGivesWholeElementsOnly)
{
    const ReadCase cases[] = {
        {6, 4, 10, 1},                // 6 bytes hold one element of 4
        {3, 4, 10, 0},                // not even one
        {0, 1, 1, 0},  {10, 2, 3, 3}, // all there
        {10, 5, 2, 2},                // exactly to the end
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytesLeft << " left, " << c.elementCount << " x " << c.elementSize);
        // With 6 bytes left the position is block + 4, where the first byte is 5.
        record.pos = block + sizeof(block) - c.bytesLeft;
        const unsigned char *start = record.pos;
        unsigned char out[64];
        // The filler 0xee does not occur in the block, so a byte copied too many cannot pass for
        // it. The largest case copies 10 bytes, well within the 64.
        std::memset(out, 0xee, sizeof(out));
        EXPECT_EQ(OggStream::memRead(out, c.elementSize, c.elementCount, &record), c.returned);
        const size_t bytes = c.returned * c.elementSize;
        // The position moves by whole elements: 6 bytes left and elements of 4 give one element,
        // the position goes from 4 to 8, and the last two bytes stay unread.
        EXPECT_EQ(record.pos, start + bytes);
        EXPECT_EQ(std::memcmp(out, start, bytes), 0);
        EXPECT_EQ(out[bytes], 0xee) << "wrote past the elements it returned";
    }
}

// A refused seek gives -1 and leaves the position alone, so in those cases endsAt equals startAt.
struct SeekCase {
    int startAt;
    long long offset;
    int whence;
    int result;
    int endsAt;
};

TEST_F(OggMemoryTest, SeekStaysInsideTheBlock)
{
    // Position 10, just past the last byte, is a valid place to stand. The offset 1LL << 40 must
    // be handled at full width: cut to 32 bits it would be 0, and the seek would appear to
    // succeed.
    const SeekCase cases[] = {
        {4, 10, SEEK_SET, 0, 10},  // exactly the end
        {4, 11, SEEK_SET, -1, 4},  // one further
        {4, -1, SEEK_SET, -1, 4},  // before the start
        {4, 0, SEEK_SET, 0, 0},    //
        {4, 6, SEEK_CUR, 0, 10},   //
        {4, 7, SEEK_CUR, -1, 4},   //
        {4, -4, SEEK_CUR, 0, 0},   //
        {4, -5, SEEK_CUR, -1, 4},  //
        {4, 0, SEEK_END, 0, 10},   //
        {4, 1, SEEK_END, -1, 4},   //
        {4, -10, SEEK_END, 0, 0},  //
        {4, -11, SEEK_END, -1, 4}, //
        {4, 0, 3, -1, 4},          // no such whence
        {4, 1LL << 40, SEEK_CUR, -1, 4},
    };
    for (const SeekCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.startAt << " by " << c.offset << " whence " << c.whence);
        // The position is set afresh because the case before may have moved it.
        record.pos = block + c.startAt;
        EXPECT_EQ(OggStream::memSeek(&record, c.offset, c.whence), c.result);
        EXPECT_EQ(OggStream::memTell(&record), c.endsAt);
    }
}

TEST_F(OggMemoryTest, CloseRewindsWithoutFreeing)
{
    // Starting away from the beginning makes the rewind visible. The block is an array inside the
    // fixture, so it must not be freed by the close.
    record.pos = block + 7;
    EXPECT_EQ(OggStream::memClose(&record), 0);
    EXPECT_EQ(record.pos, block);
    EXPECT_EQ(record.data, block);
}

class OggStreamTest : public AudioTest
{
  protected:
    // The stream is destroyed before the base class takes its own setup down, and the plain
    // pointer is cleared along with its owner.
    void TearDown() override
    {
        opened.reset();
        song = nullptr;
        AudioTest::TearDown();
    }

    // The song opened before is freed once the new one is open.
    OggStream *openSong(const Bytes &bytes)
    {
        // Holding the old bytes in a local keeps them alive until the function returns, after the
        // assignment to `opened` has destroyed the old stream.
        Bytes previous = std::move(data);
        data = bytes;
        opened = OggStream::open(data.data(), static_cast<int>(data.size()));
        // This is null when the open failed, so tests that go on to use the song assert on it
        // first.
        song = opened.get();
        return song;
    }

    // Polls refill after refill until the song stops or the count runs out; the words the stream
    // received are appended to `heard`.
    int playOut(int refills, std::vector<uint16_t> &heard)
    {
        // Zero means the song is still going. A final 0 therefore says that the refills ran out
        // first, and any other value is the poll result that ended the loop.
        int result = 0;
        for (int i = 0; i < refills && result == 0; ++i) {
            std::vector<uint16_t> words;
            result = pollRefill(song, &words);
            heard.insert(heard.end(), words.begin(), words.end());
        }
        return result;
    }

    // Declared before `opened`, so that it is also destroyed after it.
    Bytes data;
    std::unique_ptr<OggStream> opened;
    // The open song, held by `opened`.
    OggStream *song = nullptr;
};

TEST_F(OggStreamTest, OpensOnlyOggVorbis)
{
    EXPECT_EQ(openSong(Bytes{'n', 'o', 't', ' ', 'o', 'g', 'g'}), nullptr);
    EXPECT_EQ(openSong(Bytes(5000, 0)), nullptr);
    const Bytes good = generatedSong("FlonketMe.ogg");
    Bytes headerDamaged = good;
    // An Ogg page carries a checksum over its bytes, so flipping one byte of the first page is
    // enough to make it unusable.
    headerDamaged[40] ^= 0xff;
    EXPECT_EQ(openSong(headerDamaged), nullptr);

    ASSERT_NE(openSong(good), nullptr);
    EXPECT_TRUE(song->stereo);
    EXPECT_EQ(song->rate, SongRate);
    EXPECT_EQ(song->section, -1);
    EXPECT_FALSE(OggStream::isPlaying(song));
    // Polling a song that was not started reports -1, the same answer as after it has stopped.
    EXPECT_EQ(OggStream::poll(song), -1);
}

TEST_F(OggStreamTest, SongEndsWithOneSilentBufferThenStops)
{
    const Bytes cut = songCut(generatedSong("Right On!.ogg"), 0.3);
    const std::vector<uint16_t> whole = decodeAll(cut);
    ASSERT_FALSE(whole.empty());
    ASSERT_NE(openSong(cut), nullptr);
    ASSERT_EQ(OggStream::play(song, SmallBufferBytes, 255, 128, 1000, false), 0);

    std::vector<uint16_t> heard, words;
    int refills = 0;
    // The refill that meets the end still returns 0 and sets the countdown to 2. The next brings
    // it to 1, and the one after stops the stream and returns 1. The limit of 1000 turns a song
    // that never ends into a failure instead of a hang.
    while (song->endCountdown == 0 && refills++ < 1000) {
        ASSERT_EQ(pollRefill(song, &words), 0);
        heard.insert(heard.end(), words.begin(), words.end());
    }
    ASSERT_EQ(song->endCountdown, 2) << "the end was never met";
    // Every sample once, in order, then silence to the end of that buffer.
    ASSERT_GE(heard.size(), whole.size());
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), heard.begin()));
    EXPECT_TRUE(allSilent(std::vector<uint16_t>(heard.begin() + static_cast<long>(whole.size()), heard.end())));

    EXPECT_EQ(pollRefill(song, &words), 0);
    EXPECT_EQ(song->endCountdown, 1);
    EXPECT_TRUE(allSilent(words));
    EXPECT_TRUE(OggStream::isPlaying(song));

    // The third step of the countdown: this poll returns 1 and the song no longer counts as
    // playing.
    EXPECT_EQ(pollRefill(song), 1);
    EXPECT_FALSE(OggStream::isPlaying(song));
    EXPECT_EQ(OggStream::poll(song), -1);

    // Played again it starts from the beginning: the decoder was rewound at the end.
    ASSERT_EQ(OggStream::play(song, SmallBufferBytes, 255, 128, 1000, false), 0);
    ASSERT_EQ(pollRefill(song, &words), 0);
    ASSERT_LE(words.size(), whole.size());
    EXPECT_TRUE(std::equal(words.begin(), words.end(), whole.begin()));
}

TEST_F(OggStreamTest, LoopingSongGoesOnFromItsStartWithoutAGap)
{
    const Bytes cut = songCut(generatedSong("FlonketMe.ogg"), 0.2);
    const std::vector<uint16_t> whole = decodeAll(cut);
    ASSERT_FALSE(whole.empty());
    ASSERT_NE(openSong(cut), nullptr);
    ASSERT_EQ(OggStream::play(song, SmallBufferBytes, 255, 128, 1000, true), 0);

    std::vector<uint16_t> heard;
    // A word is two bytes, so a refill brings 2048 words. For a song of 20000 words, 40000 / 2048
    // gives 19, and 3 more make 22 refills or 45056 words: two full passes and the start of a
    // third.
    const size_t refills = 2 * whole.size() / (SmallBufferBytes / 2) + 3;
    ASSERT_EQ(playOut(static_cast<int>(refills), heard), 0);
    EXPECT_TRUE(OggStream::isPlaying(song));
    // The end was passed twice, yet a looping song does not start the countdown.
    EXPECT_EQ(song->endCountdown, 0);
    ASSERT_GT(heard.size(), 2 * whole.size());
    // The index wraps at the song's length, so one word lost or added at the join shifts all that
    // follows and fails here.
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], whole[i % whole.size()]) << "at word " << i << " of a song of " << whole.size();
}

TEST_F(OggStreamTest, PlayRefusesSmallBuffersAndKeepsAPlayingStreamAsItIs)
{
    ASSERT_NE(openSong(songCut(generatedSong("FlonketMe.ogg"), 1.0)), nullptr);
    // One byte below the 4096 that the other tests play with.
    EXPECT_EQ(OggStream::play(song, 4095, 200, 128, 1000, true), -1);
    EXPECT_FALSE(OggStream::isPlaying(song));

    ASSERT_EQ(OggStream::play(song, 8192, 200, 128, 1000, true), 0);
    AUDIOSTREAM *stream = song->stream;
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(song->bufferBytes, 8192);
    EXPECT_EQ(voice_get_volume(stream->voice), 200);

    // The second call reports success but takes nothing over: size, volume and loop flag all
    // differ from the first call, so a change to one of them would show below.
    EXPECT_EQ(OggStream::play(song, 16384, 40, 0, 2000, false), 0);
    EXPECT_EQ(song->stream, stream);
    EXPECT_EQ(song->bufferBytes, 8192);
    EXPECT_TRUE(song->loop);
    EXPECT_EQ(voice_get_volume(stream->voice), 200);
}

TEST_F(OggStreamTest, AdjustChangesOnlyAPlayingStream)
{
    ASSERT_NE(openSong(songCut(generatedSong("FlonketMe.ogg"), 1.0)), nullptr);
    ASSERT_EQ(OggStream::play(song, 8192, 200, 128, 1000, true), 0);
    OggStream::adjust(song, 90, 128, 1000, false);
    EXPECT_FALSE(song->loop);
    EXPECT_EQ(voice_get_volume(song->stream.load()->voice), 90);

    // The loop flag is turned on before the stop so that the later call, which asks for false, can
    // be seen to have no effect.
    OggStream::adjust(song, 90, 128, 1000, true);
    OggStream::stop(song);
    EXPECT_FALSE(OggStream::isPlaying(song));
    OggStream::adjust(song, 30, 128, 1000, false);
    EXPECT_TRUE(song->loop);
}

// Damaged songs: each plays what it can and ends, never stopping on an error or hanging.
TEST_F(OggStreamTest, DamagedSongsPlayUpToOrPastTheDamage)
{
    const Bytes cut = songCut(generatedSong("Right On!.ogg"), 3.0);
    const std::vector<OggPage> pages = oggPages(cut);
    // Six pages put the middle one at index 3 or later, leaving pages with sound on both sides of
    // the damage.
    ASSERT_GE(pages.size(), 6u);
    const std::vector<uint16_t> whole = decodeAll(cut);

    const OggPage &middle = pages[pages.size() / 2];
    Bytes corrupt = cut;
    // For a page at offset 20000 of length 4000, bytes 22000 to 22015 change, while the truncated
    // copy ends after 22000 bytes. The altered page fails its checksum.
    for (size_t i = middle.offset + middle.length / 2; i < middle.offset + middle.length / 2 + 16; ++i)
        corrupt[i] ^= 0x5a;
    Bytes truncated(cut.begin(), cut.begin() + static_cast<long>(middle.offset + middle.length / 2));

    const struct {
        const char *name;
        const Bytes &bytes;
    } cases[] = {{"corrupt page", corrupt}, {"truncated", truncated}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(openSong(c.bytes), nullptr);
        ASSERT_EQ(OggStream::play(song, SmallBufferBytes, 255, 128, 1000, false), 0);
        std::vector<uint16_t> heard;
        // The result 1 is the ordinary end of a song; 0 would mean it was still going after 1000
        // refills.
        EXPECT_EQ(playOut(1000, heard), 1);
        size_t sound = 0;
        while (sound < heard.size() && sound < whole.size() && heard[sound] == whole[sound])
            ++sound;
        // Everything before the damaged page comes out as it is in the whole song.
        EXPECT_GT(sound, whole.size() / 4);
        // The match must also break off somewhere, which proves that the damage reached the
        // decoder.
        EXPECT_LT(sound, whole.size());
    }
}

TEST_F(OggStreamTest, LoopingSongWithoutSoundStopsInsteadOfSpinning)
{
    const Bytes whole = generatedSong("FlonketMe.ogg");
    std::vector<OggPage> pages = oggPages(whole);
    size_t headerEnd = 0;
    // Header pages have a granule position of 0, so the first page above 0 marks the beginning of
    // the sound, and everything before it is kept.
    for (const OggPage &page : pages) {
        if (page.granule > 0)
            break;
        headerEnd = page.offset + page.length;
    }
    ASSERT_GT(headerEnd, 0u);
    if (!openSong(Bytes(whole.begin(), whole.begin() + static_cast<long>(headerEnd))))
        GTEST_SKIP() << "the decoder does not open a song of headers only";
    ASSERT_EQ(OggStream::play(song, SmallBufferBytes, 255, 128, 1000, true), 0);
    // Rewinding brings no sound here, so the refill has to give up with -2 rather than rewind for
    // ever inside one call.
    EXPECT_EQ(pollRefill(song), -2);
    EXPECT_FALSE(OggStream::isPlaying(song));
}

TEST_F(OggStreamTest, AutomaticPollingPlaysTheSongToItsEnd)
{
    ASSERT_NE(openSong(songCut(generatedSong("Right On!.ogg"), 0.5)), nullptr);
    OggStream::setAutoPoll(song, 5);
    ASSERT_EQ(OggStream::play(song, SmallBufferBytes, 255, 128, 1000, false), 0);
    // The test does no polling of its own and just waits; the bound keeps a song that never stops
    // from hanging it.
    for (int waited = 0; OggStream::isPlaying(song) && waited < 10000; waited += 5)
        rest(5);
    EXPECT_FALSE(OggStream::isPlaying(song));

    // Played again, looping, and closed while the timer polls it.
    ASSERT_EQ(OggStream::play(song, SmallBufferBytes, 255, 128, 1000, true), 0);
    rest(300);
    EXPECT_TRUE(OggStream::isPlaying(song));
    // Destroying the stream in the middle of playing has to end the timer's polls too.
    opened.reset();
    song = nullptr;
}

// The refill's decoding on its own, as the fuzzer drives it: a looping song runs round from its
// start in one call; a song that does not loop reports its end and leaves the rest untouched.
TEST_F(OggStreamTest, DecodeFillsAcrossTheEndOfALoopingSong)
{
    const Bytes cut = songCut(generatedSong("FlonketMe.ogg"), 0.2);
    const std::vector<uint16_t> whole = decodeAll(cut);
    ASSERT_FALSE(whole.empty());
    ASSERT_NE(openSong(cut), nullptr);

    song->loop = true;
    // Twice the length plus 100 words makes a single call cross the end of the song two times.
    std::vector<uint16_t> words(whole.size() * 2 + 100);
    ASSERT_EQ(OggStream::decode(song, reinterpret_cast<char *>(words.data()), static_cast<int>(words.size() * 2)), 0);
    for (size_t i = 0; i < words.size(); ++i)
        ASSERT_EQ(words[i], whole[i % whole.size()]) << "at word " << i;

    song->loop = false;
    // The looping call left the decoder 100 words into its third pass, so it is rewound by hand.
    ov_raw_seek(&song->decoder, 0);
    // The filler shows what decode left alone: the song ends 100 words before the end of the
    // buffer, and the last word must still be 0x1234.
    std::vector<uint16_t> once(whole.size() + 100, 0x1234);
    ASSERT_EQ(OggStream::decode(song, reinterpret_cast<char *>(once.data()), static_cast<int>(once.size() * 2)), 1);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), once.begin()));
    EXPECT_EQ(once.back(), 0x1234);
}

// A fade ramps the voice down and then the stream stops by itself, from the timer's poll; a fade
// asked of a stopped stream changes nothing.
TEST_F(OggStreamTest, FadeOutLowersTheVolumeThenStops)
{
    ASSERT_NE(openSong(generatedSong("FlonketMe.ogg")), nullptr);
    OggStream::fadeOut(song, 200);
    EXPECT_FALSE(song->fading);

    OggStream::setAutoPoll(song, 5);
    ASSERT_EQ(OggStream::play(song, SmallBufferBytes, 200, 128, 1000, true), 0);
    rest(100);
    OggStream::fadeOut(song, 200);
    EXPECT_TRUE(song->fading);
    int lowest = 255;
    for (int waited = 0; OggStream::isPlaying(song) && waited < 20000; waited += 2) {
        {
            // The timer's poll may stop the stream at any moment, so fetching the pointer and
            // reading its voice happen under one lock. The inner block releases it before the
            // rest.
            std::lock_guard<std::mutex> lock(song->guard);
            if (AUDIOSTREAM *stream = song->stream.load())
                lowest = std::min(lowest, voice_get_volume(stream->voice));
        }
        rest(2);
    }
    EXPECT_FALSE(OggStream::isPlaying(song)) << "a faded song plays on";
    // Playing began at volume 200, so a reading below 50 shows a ramp and not a plain stop.
    EXPECT_LT(lowest, 50);
    EXPECT_EQ(OggStream::poll(song), -1);
}

} // namespace
