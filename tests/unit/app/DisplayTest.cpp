/*
 * Checks the placing of the game's frame in an output of any size, the conversion of points
 * between the two, and the drawn pixels. In each test layout() comes first, since it sets the
 * picture's rectangle and the factor that the conversions and presentTo() work from. A factor of 1
 * or more means whole-number enlargement with a border around it; 0 means that the output is
 * smaller than the frame, which is then shrunk to fit. The drawing tests use memory bitmaps, so
 * the result can be read back pixel by pixel.
 */
#include <allegro.h>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <gtest/gtest.h>

#include "HeadlessTest.h"
#include "app/Display.h"

namespace
{

struct LayoutCase {
    int outputWidth, outputHeight;
    int x, y, width, height, factor;
};

TEST(DisplayLayout, WholeFactorsWhenTheyFitOtherwiseTheLargestPictureCentred)
{
    // 2000 by 1500 holds three times 640 by 480, leaving 80 and 60 over, half of it on each side.
    // 600 by 200 is limited by its height: 200 * 640 / 480 gives 266, and (600 - 266) / 2 gives
    // 167. 9000 by 9000 would hold 14 times the width, but the factor stops at 8. Odd remainders
    // round down, as 639 / 2 does to 319.
    const LayoutCase cases[] = {
        {640, 480, 0, 0, 640, 480, 1},           {1280, 960, 0, 0, 1280, 960, 2},
        {1920, 1440, 0, 0, 1920, 1440, 3},       {2000, 1500, 40, 30, 1920, 1440, 3},
        {800, 600, 80, 60, 640, 480, 1},         {1279, 959, 319, 239, 640, 480, 1},
        {320, 240, 0, 0, 320, 240, 0},           {400, 300, 0, 0, 400, 300, 0},
        {600, 200, 167, 0, 266, 200, 0},         {300, 400, 0, 87, 300, 225, 0},
        {9000, 9000, 1940, 2580, 5120, 3840, 8},
    };
    for (const LayoutCase &c : cases) {
        Display display;
        display.layout(c.outputWidth, c.outputHeight);
        EXPECT_EQ(display.pictureX, c.x) << c.outputWidth << " x " << c.outputHeight;
        EXPECT_EQ(display.pictureY, c.y) << c.outputWidth << " x " << c.outputHeight;
        EXPECT_EQ(display.pictureWidth, c.width) << c.outputWidth << " x " << c.outputHeight;
        EXPECT_EQ(display.pictureHeight, c.height) << c.outputWidth << " x " << c.outputHeight;
        EXPECT_EQ(display.factor, c.factor) << c.outputWidth << " x " << c.outputHeight;
    }
}

TEST(DisplayLayout, AutoScaleLeavesRoomForAPanel)
{
    // A factor that just fits is not enough: 1440 is exactly three times 480, yet 2 is expected,
    // and 1280 by 1024 stays at 1 although twice the frame would fit. An unknown size of 0 still
    // gives 1.
    const int cases[][3] = {
        {1024, 768, 1},  {1366, 768, 1},  {1280, 1024, 1}, {1920, 1080, 2},
        {2560, 1440, 2}, {3840, 2160, 4}, {0, 0, 1},       {100000, 100000, Display::MaxScale},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Display::autoScale(c[0], c[1]), c[2]) << c[0] << " x " << c[1];
}

TEST(DisplayPointer, EveryFramePixelMapsBackToItselfAndTheBorderIsHeldToTheFrame)
{
    const int outputs[][2] = {{640, 480}, {1280, 960}, {1920, 1440}, {800, 600}, {320, 240}, {1000, 700}, {400, 300}};
    for (const auto &output : outputs) {
        Display display;
        display.layout(output[0], output[1]);
        // Counted rather than asserted for each pixel, so a wrong mapping gives one failure per
        // output and not up to 307,200.
        int wrong = 0;
        for (int y = 0; y < Display::FrameHeight; ++y)
            for (int x = 0; x < Display::FrameWidth; ++x) {
                int sx = 0, sy = 0;
                // The round trip starts from the frame because several screen pixels can share one
                // frame pixel, so the other direction would not return to its start.
                display.toScreen(static_cast<float>(x), static_cast<float>(y), sx, sy);
                float fx = 0, fy = 0;
                display.toFrame(sx, sy, fx, fy);
                // A picture smaller than the frame shows only some pixels: the neighbour is as near.
                const int slack = display.factor == 0 ? 1 : 0;
                if (std::abs(static_cast<int>(fx) - x) > slack || std::abs(static_cast<int>(fy) - y) > slack)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << output[0] << " x " << output[1];
        // Starts outside the valid range, so a call that leaves the values untouched is noticed.
        float fx = -1, fy = -1;
        display.toFrame(-50, -50, fx, fy);
        EXPECT_EQ(fx, 0.0f);
        EXPECT_EQ(fy, 0.0f);
        display.toFrame(output[0] + 50, output[1] + 50, fx, fy);
        EXPECT_EQ(fx, Display::FrameWidth - 1.0f);
        EXPECT_EQ(fy, Display::FrameHeight - 1.0f);
    }
}

class DisplayPresent : public HeadlessTest
{
  protected:
    // A frame whose every pixel differs from its neighbours.
    static BITMAP *patternFrame()
    {
        // The caller owns the bitmap and must destroy it. Red holds the column and green the row,
        // each modulo 256, so a shown pixel tells where it came from: column 300 gives red 44.
        BITMAP *frame = create_bitmap_ex(32, Display::FrameWidth, Display::FrameHeight);
        for (int y = 0; y < frame->h; ++y)
            for (int x = 0; x < frame->w; ++x)
                putpixel(frame, x, y, makecol32(x & 255, y & 255, (x * 7 + y * 13) & 255));
        return frame;
    }
};

TEST_F(DisplayPresent, ScaledPictureRepeatsEachPixelAndLeavesTheBorder)
{
    BITMAP *frame = patternFrame();
    const int outputs[][2] = {{640, 480}, {1280, 960}, {1920, 1440}, {2600, 1960}, {900, 700}};
    for (const auto &output : outputs) {
        Display display;
        display.layout(output[0], output[1]);
        BITMAP *target = create_bitmap_ex(32, output[0], output[1]);
        // Fills the whole target beforehand, so a write outside the picture shows up as a changed
        // border pixel.
        const int border = makecol32(1, 2, 3);
        clear_to_color(target, border);
        display.presentTo(frame, target);
        const int k = display.factor;
        // The loops below divide by the factor, so a shrunk picture with factor 0 must not get
        // that far.
        ASSERT_GE(k, 1);
        int wrong = 0, borderHit = 0;
        for (int y = 0; y < target->h; ++y)
            for (int x = 0; x < target->w; ++x) {
                // Relative to the picture's corner, dividing by the factor finds the source pixel:
                // at factor 3, columns 3, 4 and 5 all show frame column 1.
                const int px = x - display.pictureX, py = y - display.pictureY;
                const int shown = getpixel(target, x, y);
                if (px < 0 || py < 0 || px >= display.pictureWidth || py >= display.pictureHeight)
                    borderHit += shown != border;
                else
                    wrong += shown != getpixel(frame, px / k, py / k);
            }
        EXPECT_EQ(wrong, 0) << output[0] << " x " << output[1];
        EXPECT_EQ(borderHit, 0) << output[0] << " x " << output[1];
        destroy_bitmap(target);
    }
    destroy_bitmap(frame);
}

TEST_F(DisplayPresent, FittedPictureShowsTheWholeFrame)
{
    BITMAP *frame = patternFrame();
    Display display;
    display.layout(320, 240);
    BITMAP *target = create_bitmap_ex(32, 320, 240);
    clear_to_color(target, 0);
    display.presentTo(frame, target);
    // Half size: each shown pixel is one of the frame's from the same place, corners included.
    for (const auto &p : {std::pair<int, int>{0, 0}, {319, 0}, {0, 239}, {319, 239}, {160, 120}}) {
        const int shown = getpixel(target, p.first, p.second);
        // Column 319 comes from frame column 638, whose red is 638 & 255 = 126; the tolerance of 1
        // also accepts the neighbour, 639.
        EXPECT_NEAR(getr32(shown), (p.first * 2) & 255, 1) << p.first << "," << p.second;
        EXPECT_NEAR(getg32(shown), (p.second * 2) & 255, 1) << p.first << "," << p.second;
    }
    destroy_bitmap(target);
    destroy_bitmap(frame);
}

} // namespace
