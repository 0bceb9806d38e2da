// Every single picture the Parts load exists with the size and frame layout its Part needs.
#include <allegro.h>
#include <gtest/gtest.h>
#include <string>

#include "DataTestSupport.h"
#include "HeadlessTest.h"

namespace
{

// Both ranges are inclusive, so equal limits pin an exact size: clock.pcx must be 12 * 32 = 384
// wide, while mouse.bmp may measure anything from 12 to 32.
struct Expected {
    const char *name;
    int minW, maxW, minH, maxH;
    bool masked; // has see-through (mask colour) pixels
};

// Sizes and frame layouts the game's loaders rely on.
const Expected pictures[] = {
    {"flonket8.pcx", 64, 64, 64, 64, true},
    {"flonket10.pcx", 64, 64, 64, 64, true},
    {"flonket3.pcx", 64, 64, 64, 64, false},
    {"flonket9.pcx", 64, 64, 64, 64, true},
    {"flonket_piece.pcx", 30, 51, 30, 52, true},
    {"border.pcx", 400, 800, 400, 800, false},
    {"vortec.pcx", 400, 800, 400, 800, true},
    {"back2.pcx", 32, 256, 32, 256, false},
    {"mouse.bmp", 12, 32, 12, 32, true},
    {"allegro.pcx", 640, 640, 480, 480, false},
    {"option.pcx", 60, 60, 60, 60, true},
    {"clock.pcx", 12 * 32, 12 * 32, 32, 32, true},
    {"bomb.pcx", 4 * 32, 4 * 32, 32, 32, true},
    {"bolt.pcx", 4 * 32, 4 * 32, 32, 32, true},
    {"percent.pcx", 8 * 32, 8 * 32, 32, 32, true},
    {"ultima.pcx", 8 * 32, 8 * 32, 32, 32, true},
    {"stars.pcx", 4 * 16, 4 * 16, 16, 16, true},
    {"fire.bmp", 4 * 16, 4 * 16, 16, 16, true},
    {"fluff.bmp", 8, 8, 8, 8, true},
    {"zip.bmp", 8, 8, 8, 8, true},
    {"maxed.pcx", 32, 32, 32, 32, true},
};

// Names without their extension; the test that reads them adds ".pcx". A strip listed here has to
// be exactly 256 by 32, so one with another frame count or file type doesn't belong in this list.
const char *eightFrameCards[] = {"time_dec",   "row_inc",       "percent_inc",   "time_dec_2",
                                 "time_dec_4", "percent_inc_2", "percent_inc_3", "row_inc_2",
                                 "time_inc",   "percent_dec",   "bonus_package", "question"};

class PicturesTest : public ::testing::Test
{
  protected:
    // load_bitmap() and makecol() both go by Allegro's current colour depth, so Allegro must be up
    // before a test body runs.
    void SetUp() override { ensureHeadlessAllegro(); }
};

// Stops at the first pixel in Allegro's mask colour, full red and blue without green. Only a
// picture without a single such pixel is scanned to the end.
bool hasMask(BITMAP *b)
{
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x)
            if (getpixel(b, x, y) == makecol(255, 0, 255))
                return true;
    return false;
}

// Every frame of a strip shows something (is not all mask colour).
void expectFramesDrawn(BITMAP *b, int frameW, const std::string &name)
{
    // The frame count comes from the picture's own width: 384 / 32 gives 12 frames. The division
    // drops a remainder, so a narrower strip at the end would not be looked at.
    for (int f = 0; f < b->w / frameW; ++f) {
        int drawn = 0;
        for (int y = 0; y < b->h; ++y)
            for (int x = f * frameW; x < (f + 1) * frameW; ++x)
                drawn += getpixel(b, x, y) != makecol(255, 0, 255);
        // More than an eighth of the frame must be drawn: for 32 by 32 that is over 128 of 1024
        // pixels, for 16 by 16 over 32 of 256. A few stray pixels therefore don't count as a
        // frame.
        EXPECT_GT(drawn, frameW * b->h / 8) << name << " frame " << f;
    }
}

TEST_F(PicturesTest, EveryPictureHasItsSizeAndMask)
{
    for (const Expected &e : pictures) {
        std::string path = dataPath(std::string("images/") + e.name);
        BITMAP *b = load_bitmap(path.c_str(), nullptr);
        // Has to be an ASSERT, since the checks below read through b. It ends the whole test, so
        // pictures later in the table are not checked after a failed load.
        ASSERT_NE(b, nullptr) << path;
        EXPECT_GE(b->w, e.minW) << e.name;
        EXPECT_LE(b->w, e.maxW) << e.name;
        EXPECT_GE(b->h, e.minH) << e.name;
        EXPECT_LE(b->h, e.maxH) << e.name;
        // Works both ways: a single mask pixel in a picture listed as solid fails just as a masked
        // picture without one does.
        EXPECT_EQ(hasMask(b), e.masked) << e.name;
        destroy_bitmap(b);
    }
}

TEST_F(PicturesTest, CardStripsHaveEightFramesOf32)
{
    for (const char *card : eightFrameCards) {
        std::string path = dataPath(std::string("images/") + card + ".pcx");
        BITMAP *b = load_bitmap(path.c_str(), nullptr);
        ASSERT_NE(b, nullptr) << path;
        // An EXPECT, so a strip of the wrong width still has its frames examined below, as many as
        // its real width holds.
        EXPECT_EQ(b->w, 8 * 32) << card;
        EXPECT_EQ(b->h, 32) << card;
        expectFramesDrawn(b, 32, card);
        destroy_bitmap(b);
    }
}

TEST_F(PicturesTest, AnimationFramesAreAllDrawnAndDiffer)
{
    const struct {
        const char *name;
        int frameW;
    } strips[] = {{"clock.pcx", 32},  {"bomb.pcx", 32},  {"bolt.pcx", 32}, {"percent.pcx", 32},
                  {"ultima.pcx", 32}, {"stars.pcx", 16}, {"fire.bmp", 16}};
    for (const auto &s : strips) {
        BITMAP *b = load_bitmap(dataPath(std::string("images/") + s.name).c_str(), nullptr);
        ASSERT_NE(b, nullptr) << s.name;
        expectFramesDrawn(b, s.frameW, s.name);
        // Compares frame 0 with frame 1 only, pixel by pixel: x = 5 of a 32 wide frame against x =
        // 37. At least five pixels must differ.
        int differing = 0;
        for (int y = 0; y < b->h; ++y)
            for (int x = 0; x < s.frameW; ++x)
                differing += getpixel(b, x, y) != getpixel(b, x + s.frameW, y);
        EXPECT_GT(differing, 4) << s.name << ": frames 0 and 1 are the same";
        destroy_bitmap(b);
    }
}

TEST_F(PicturesTest, PointerHotSpotIsTheTopLeftTip)
{
    BITMAP *b = load_bitmap(dataPath("images/mouse.bmp").c_str(), nullptr);
    ASSERT_NE(b, nullptr);
    // The tip is probed one pixel in from the corner and must be drawn; the top right corner must
    // be see-through, which a picture filling its whole square would fail.
    EXPECT_NE(getpixel(b, 1, 1), makecol(255, 0, 255));
    EXPECT_EQ(getpixel(b, b->w - 1, 0), makecol(255, 0, 255));
    destroy_bitmap(b);
}

TEST_F(PicturesTest, CausticsLeaveRoomBetweenTheHighlights)
{
    BITMAP *b = load_bitmap(dataPath("images/vortec.pcx").c_str(), nullptr);
    ASSERT_NE(b, nullptr);
    long masked = 0;
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x)
            masked += getpixel(b, x, y) == makecol(255, 0, 255);
    // The cast comes before the division, which would otherwise be a whole-number one and give 0.
    // For a 640 by 480 picture the limits mean more than 122880 and fewer than 291840 see-through
    // pixels.
    double share = double(masked) / (b->w * b->h);
    EXPECT_GT(share, 0.4);
    EXPECT_LT(share, 0.95);
    destroy_bitmap(b);
}

} // namespace
