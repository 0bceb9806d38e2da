#include <algorithm>
#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "HeadlessTest.h"
#include "app/Clock.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "water/Water.h"

namespace
{

// A Water made from the game's own textures, with the detail level and self-optimisation under the
// test's control; the shared settings are put back afterwards.
class WaterTest : public HeadlessTest
{
  protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        std::strcpy(savedLevel, settings->level);
        savedSelfOptimize = settings->self_optimize;
        savedLimit = settings->self_optimize_limit;
        setLevel("HIGH");
        settings->self_optimize = 0;
        water = std::make_unique<Water>("./data/images/border.pcx", "./data/images/vortec.pcx");
        tickCount = 1000;
    }

    void TearDown() override
    {
        water.reset();
        std::strcpy(settings->level, savedLevel);
        settings->self_optimize = savedSelfOptimize;
        settings->self_optimize_limit = savedLimit;
        framesPerSecond = 0;
        HeadlessTest::TearDown();
    }

    static void setLevel(const char *level) { std::strcpy(settings->level, level); }

    // One logic tick of the water.
    void tick()
    {
        ++tickCount;
        water->update();
    }

    int16_t height(int grid, int x, int y) const { return water->heightGrid[grid][Water::cell(x, y)]; }
    int16_t &height(int grid, int x, int y) { return water->heightGrid[grid][Water::cell(x, y)]; }

    std::unique_ptr<Water> water;
    char savedLevel[32] = {};
    int savedSelfOptimize = 0;
    int savedLimit = 0;
};

TEST_F(WaterTest, RefractionTableBendsWithTheSlopeWhateverItsSign)
{
    struct Row {
        int slope;
        int entry;
    };
    const Row rows[] = {{0, 0},  {1, 0},    {7, 0},    {9, 1},    {16, 2},   {32, 4},
                        {64, 9}, {100, 14}, {128, 18}, {200, 28}, {250, 36}, {255, 36}};
    for (const Row &row : rows) {
        EXPECT_EQ(water->refractionTable[row.slope + 256], row.entry) << "slope " << row.slope;
        EXPECT_EQ(water->refractionTable[-row.slope + 256], row.entry) << "slope " << -row.slope;
    }
    EXPECT_EQ(water->refractionTable[0], 36) << "slope -256";
}

TEST_F(WaterTest, SingleDropSpreadsToItsNeighboursThenSwingsBack)
{
    water->create(100, 100, 6, 1, 100);
    for (int grid = 0; grid < 2; ++grid)
        std::memset(water->heightGrid[grid], 0, sizeof(water->heightGrid[grid]));
    water->current = false;
    water->disturb(10, 10, 1000);

    tick();
    EXPECT_TRUE(water->current);
    EXPECT_EQ(height(1, 9, 10), 493);
    EXPECT_EQ(height(1, 11, 10), 493);
    EXPECT_EQ(height(1, 10, 9), 493);
    EXPECT_EQ(height(1, 10, 11), 493);
    EXPECT_EQ(height(1, 10, 10), 0);

    tick();
    EXPECT_FALSE(water->current);
    EXPECT_EQ(height(0, 10, 10), -13);
}

// The step against a plain model of the wave equation, on random heights over the whole 16-bit range
// (so that sums overflow 16 bits and results wrap), at sizes that leave odd row remainders.
TEST_F(WaterTest, StepMatchesTheWaveEquationOnRandomHeights)
{
    struct Case {
        int width, height, damper;
    };
    const Case cases[] = {{400, 400, 4}, {100, 100, 6}, {397, 123, 0}, {57, 310, 3}, {30, 9, 33}};
    std::srand(99);
    for (const Case &c : cases) {
        water->create(c.width, c.height, c.damper, 1, 100);
        for (int grid = 0; grid < 2; ++grid)
            for (int i = 0; i < Water::GridSize * Water::GridSize; ++i)
                water->heightGrid[grid][i] = static_cast<int16_t>(std::rand() & 0xFFFF);
        const int newest = water->current ? 1 : 0;
        std::unique_ptr<int16_t[]> expected(new int16_t[Water::GridSize * Water::GridSize]);
        std::memcpy(expected.get(), water->heightGrid[1 - newest], sizeof(water->heightGrid[0]));
        const int16_t *s = water->heightGrid[newest];
        for (int x = 1; x < c.width - 1; ++x)
            for (int y = 1; y < c.height - 1; ++y) {
                const int i = Water::cell(x, y);
                const int sum = s[i - Water::GridSize] + s[i + Water::GridSize] + s[i - 1] + s[i + 1] - 2 * expected[i];
                const int v = sum / 2;
                expected[i] = static_cast<int16_t>(v - (v >> (c.damper % 32)));
            }

        tick();
        ASSERT_EQ(water->current ? 1 : 0, 1 - newest);
        int wrong = 0;
        for (int i = 0; i < Water::GridSize * Water::GridSize; ++i)
            wrong += water->heightGrid[1 - newest][i] != expected[i];
        EXPECT_EQ(wrong, 0) << c.width << " x " << c.height << " damper " << c.damper;
    }
}

TEST_F(WaterTest, BorderCellsAndCellsOutsideTheGridAreNeverStepped)
{
    water->create(50, 40, 4, 1, 100);
    for (int grid = 0; grid < 2; ++grid)
        std::memset(water->heightGrid[grid], 0, sizeof(water->heightGrid[grid]));
    for (int grid = 0; grid < 2; ++grid) {
        height(grid, 0, 20) = 3000;
        height(grid, 49, 20) = 3000;
        height(grid, 25, 0) = 3000;
        height(grid, 25, 39) = 3000;
        height(grid, 50, 20) = 3000;
        height(grid, 25, 40) = 3000;
    }
    for (int i = 0; i < 30; ++i)
        tick();
    for (int grid = 0; grid < 2; ++grid) {
        EXPECT_EQ(height(grid, 0, 20), 3000);
        EXPECT_EQ(height(grid, 49, 20), 3000);
        EXPECT_EQ(height(grid, 25, 0), 3000);
        EXPECT_EQ(height(grid, 25, 39), 3000);
        EXPECT_EQ(height(grid, 50, 20), 3000);
        EXPECT_EQ(height(grid, 25, 40), 3000);
    }
    // The ripples from the border did reach the inside.
    EXPECT_NE(height(water->current ? 1 : 0, 1, 20), 0);
}

TEST_F(WaterTest, AtMostOneStepPerTick)
{
    water->create(100, 100, 6, 1, 100);
    FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    FILE *savedFile = logFile;
    const int savedLevel = logLevel;
    logFile = log;
    logLevel = 3;

    tick();
    const bool afterFirst = water->current;
    water->update();
    EXPECT_EQ(water->current, afterFirst);

    logFile = savedFile;
    logLevel = savedLevel;
    std::rewind(log);
    char text[256] = {};
    const size_t length = std::fread(text, 1, sizeof(text) - 1, log);
    std::fclose(log);
    EXPECT_EQ(std::string(text, length), "WATER update() called!\nWATER update() DONE!\nWATER update() called!\n");
}

TEST_F(WaterTest, DisturbanceStrengthByDetailLevel)
{
    struct Case {
        const char *level;
        int strength;
        int planted;
    };
    const Case cases[] = {{"HIGH", 1000, 1000},  {"HIGH", 100000, 5000},  {"HIGH", -7000, -7000},
                          {"MEDIUM", 1000, 500}, {"MEDIUM", 50000, 5000}, {"MEDIUM", -3001, -1500}};
    for (const Case &c : cases) {
        setLevel(c.level);
        water->create(100, 100, 6, 1, 100);
        water->current = true;
        water->disturb(30, 40, c.strength);
        EXPECT_EQ(height(0, 30, 40), c.planted) << c.level << " " << c.strength;
    }
}

TEST_F(WaterTest, DisturbanceOutsideTheGridIsIgnored)
{
    water->create(100, 100, 6, 1, 100);
    std::memset(water->heightGrid[0], 0, sizeof(water->heightGrid[0]));
    water->disturb(100, 5, 1000);
    water->disturb(5, 100, 1000);
    water->disturb(-1, 5, 1000);
    water->disturb(5, -1, 1000);
    for (int i = 0; i < Water::GridSize * Water::GridSize; ++i)
        ASSERT_EQ(water->heightGrid[0][i], 0) << "cell " << i;
}

TEST_F(WaterTest, MediumAlwaysUsesTheSmallGrid)
{
    setLevel("MEDIUM");
    water->create(400, 400, 6, 1, 100);
    EXPECT_EQ(water->width, 100);
    EXPECT_EQ(water->height, 100);
    EXPECT_EQ(water->workBitmap->w, 100);

    // The small picture is stretched over the whole target.
    BITMAP *target = create_bitmap(400, 400);
    water->draw(target);
    for (int y = 0; y < 100; y += 33)
        for (int x = 0; x < 100; x += 33)
            EXPECT_EQ(getpixel(target, 4 * x + 2, 4 * y + 2), getpixel(water->outputBitmap, x, y));
    destroy_bitmap(target);

    setLevel("HIGH");
    water->create(400, 400, 6, 1, 100);
    EXPECT_EQ(water->width, 400);
    EXPECT_EQ(water->clipHeight, 400);
}

TEST_F(WaterTest, LowDetailLeavesTheWaterAlone)
{
    water->create(100, 100, 6, 1, 100);
    water->disturb(20, 20, 1000);
    setLevel("LOW");
    const bool before = water->current;
    tick();
    EXPECT_EQ(water->current, before);

    water->disturb(30, 30, 1000);
    EXPECT_EQ(height(0, 30, 30), 0);

    BITMAP *sprite = create_bitmap(10, 10);
    clear_to_color(sprite, makecol(10, 200, 30));
    water->stamp(sprite, 5, 5, 10, 10);
    EXPECT_EQ(getpixel(water->boardLayer, 8, 8), makecol(255, 0, 255));

    BITMAP *target = create_bitmap(400, 400);
    clear_to_color(target, makecol(1, 2, 3));
    water->draw(target);
    EXPECT_EQ(getpixel(target, 200, 200), makecol(1, 2, 3));
    destroy_bitmap(target);
    destroy_bitmap(sprite);
}

TEST_F(WaterTest, SlowFramesShrinkTheSimulatedArea)
{
    water->create(100, 100, 6, 1, 100);
    settings->self_optimize = 1;
    settings->self_optimize_limit = 30;
    framesPerSecond = 0; // the first second has not been measured yet: counts as slow
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(water->clipWidth, 95);
    EXPECT_EQ(water->clipHeight, 95);

    framesPerSecond = 30;
    tick();
    EXPECT_EQ(water->clipWidth, 95);

    // Outside the clip nothing moves any more.
    framesPerSecond = 29;
    water->disturb(97, 50, 4000);
    water->current = false;
    tick();
    EXPECT_EQ(water->clipWidth, 94);
    EXPECT_EQ(height(1, 96, 50), 0);
    EXPECT_EQ(height(1, 98, 50), 0);

    settings->self_optimize = 0;
    water->create(100, 100, 6, 1, 100);
    EXPECT_EQ(water->clipWidth, 100);
}

// Refraction samples the cached picture at an offset given by the slopes towards the right and lower
// neighbours; a pixel with either slope flat keeps its own colour.
class RefractionTest : public WaterTest
{
  protected:
    void SetUp() override
    {
        WaterTest::SetUp();
        water->create(100, 100, 6, 0, 100);
        for (int grid = 0; grid < 2; ++grid)
            std::memset(water->heightGrid[grid], 0, sizeof(water->heightGrid[grid]));
        water->current = false;
        // A distinct colour for every cell of the cache, so that a pixel tells where it was taken from.
        for (int x = 0; x < 100; ++x)
            for (int y = 0; y < 100; ++y)
                water->colourGrid[Water::cell(x, y)] = static_cast<uint32_t>(makecol(x, y, 77));
    }

    uint32_t pixel(int x, int y) const { return static_cast<uint32_t>(getpixel(water->workBitmap, x, y)); }
    uint32_t cached(int x, int y) const { return water->colourGrid[Water::cell(x, y)]; }
};

TEST_F(RefractionTest, SlopesChooseTheSourcePixel)
{
    struct Case {
        int right, below; // heights of the neighbours of cell (50, 50), which is 0
        int sourceX, sourceY;
    };
    const Case cases[] = {{64, -32, 59, 46}, {-100, 16, 36, 52}, {1000, -9, 86, 49}, {-30000, 30000, 14, 86}};
    for (const Case &c : cases) {
        height(0, 51, 50) = static_cast<int16_t>(c.right);
        height(0, 50, 51) = static_cast<int16_t>(c.below);
        water->refract();
        EXPECT_EQ(pixel(50, 50), cached(c.sourceX, c.sourceY)) << c.right << ", " << c.below;
    }
}

TEST_F(RefractionTest, FlatSlopeInEitherDirectionLeavesThePixel)
{
    water->refract();
    const uint32_t still = pixel(50, 50);
    height(0, 51, 50) = 200;
    water->refract();
    EXPECT_EQ(pixel(50, 50), still);
    height(0, 51, 50) = 0;
    height(0, 50, 51) = 200;
    water->refract();
    EXPECT_EQ(pixel(50, 50), still);
}

TEST_F(RefractionTest, SmoothingWeakensAndSourcesStayInsideTheGrid)
{
    water->smooth = 2;
    height(0, 51, 50) = 64; // 9 >> 2 = 2
    height(0, 50, 51) = 64;
    water->refract();
    EXPECT_EQ(pixel(50, 50), cached(52, 52));

    // Near the corner the source is clamped to the grid.
    water->smooth = 0;
    height(0, 98, 97) = 5000;
    height(0, 97, 98) = 5000;
    water->refract();
    EXPECT_EQ(pixel(97, 97), cached(99, 99));

    // One past the last column in use the surface reads as flat, whatever the grid holds there.
    height(0, 99, 40) = -5000;
    height(0, 100, 40) = -5000;
    water->refract();
    EXPECT_EQ(pixel(99, 40), cached(99, 76));
}

// The whole picture against a pixel-by-pixel model, on random surfaces of several sizes and clips.
TEST_F(WaterTest, RefractionMatchesAPlainModelOnRandomSurfaces)
{
    struct Case {
        int size, clip, smooth, range;
    };
    const Case cases[] = {{400, 400, 1, 600}, {100, 100, 0, 80}, {400, 250, 2, 3000}, {100, 67, 1, 70000}};
    std::srand(4321);
    for (const Case &c : cases) {
        water->create(c.size, c.size, 6, c.smooth, 100);
        water->clipWidth = water->clipHeight = c.clip;
        int16_t *grid = water->newestGrid();
        for (int i = 0; i < Water::GridSize * Water::GridSize; ++i)
            grid[i] = static_cast<int16_t>(std::rand() % c.range - c.range / 2);

        water->compose();
        BITMAP *expected = create_bitmap(c.size, c.size);
        blit(water->workBitmap, expected, 0, 0, 0, 0, c.size, c.size);
        auto heightAt = [&](int x, int y) { return x < c.size && y < c.size ? grid[Water::cell(x, y)] : 0; };
        for (int y = 1; y < c.clip && y < c.size; ++y)
            for (int x = 1; x < c.clip && x < c.size; ++x) {
                int dx = static_cast<int16_t>(heightAt(x + 1, y) - heightAt(x, y));
                int dy = static_cast<int16_t>(heightAt(x, y + 1) - heightAt(x, y));
                if (dx == 0 || dy == 0)
                    continue;
                dx = std::max(-256, std::min(255, dx));
                dy = std::max(-256, std::min(255, dy));
                const int px = water->refractionTable[dx + 256] >> c.smooth;
                const int py = water->refractionTable[dy + 256] >> c.smooth;
                if (px == 0 || py == 0)
                    continue;
                const int sx = std::max(0, std::min(c.size - 1, dx < 0 ? x - px : x + px));
                const int sy = std::max(0, std::min(c.size - 1, dy < 0 ? y - py : y + py));
                putpixel(expected, x, y, static_cast<int>(water->colourGrid[Water::cell(sx, sy)]));
            }

        water->refract();
        int wrong = 0;
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x)
                wrong += getpixel(water->workBitmap, x, y) != getpixel(expected, x, y);
        EXPECT_EQ(wrong, 0) << "size " << c.size << " clip " << c.clip << " smooth " << c.smooth;
        destroy_bitmap(expected);
    }
}

TEST_F(WaterTest, StampReachesTheCacheOnlyAtTheNextRefresh)
{
    water->create(100, 100, 6, 1, 100);
    water->setSurfaceAlpha(0);
    BITMAP *sprite = create_bitmap(8, 8);
    clear_to_color(sprite, makecol(250, 10, 20));
    const uint32_t before = water->colourGrid[Water::cell(12, 12)];
    // Stretched from 8 x 8 to 16 x 16 at (10, 10); partly outside the grid at the far corner.
    water->stamp(sprite, 10, 10, 16, 16);
    water->stamp(sprite, 95, 95, 10, 10);
    EXPECT_EQ(getpixel(water->boardLayer, 12, 12), makecol(250, 10, 20));
    EXPECT_EQ(getpixel(water->boardLayer, 25, 25), makecol(250, 10, 20));
    EXPECT_EQ(getpixel(water->boardLayer, 26, 26), makecol(255, 0, 255));
    EXPECT_EQ(water->colourGrid[Water::cell(12, 12)], before);

    water->refresh();
    EXPECT_EQ(water->colourGrid[Water::cell(12, 12)], static_cast<uint32_t>(makecol(250, 10, 20)));
    EXPECT_EQ(water->colourGrid[Water::cell(99, 99)], static_cast<uint32_t>(makecol(250, 10, 20)));

    water->clearLayer();
    EXPECT_EQ(water->colourGrid[Water::cell(12, 12)], before);
    destroy_bitmap(sprite);
}

TEST_F(WaterTest, SurfaceAlphaIsClamped)
{
    water->create(100, 100, 6, 1, 100);
    water->setSurfaceAlpha(300);
    EXPECT_EQ(water->surfaceAlpha, 255);
    water->setSurfaceAlpha(-4);
    EXPECT_EQ(water->surfaceAlpha, 0);
}

TEST_F(WaterTest, StillWaterShowsItsPictureAfterTheTrailSettles)
{
    water->create(400, 400, 6, 1, 128);
    water->setSurfaceAlpha(60);
    for (int grid = 0; grid < 2; ++grid)
        std::memset(water->heightGrid[grid], 0, sizeof(water->heightGrid[grid]));
    BITMAP *target = create_bitmap(400, 400);
    for (int i = 0; i < 12; ++i)
        water->draw(target);
    int far = 0;
    for (int y = 0; y < 400; y += 7)
        for (int x = 0; x < 400; x += 7) {
            const int a = getpixel(target, x, y), b = static_cast<int>(water->colourGrid[Water::cell(x, y)]);
            far +=
                std::abs(getr(a) - getr(b)) > 2 || std::abs(getg(a) - getg(b)) > 2 || std::abs(getb(a) - getb(b)) > 2;
        }
    EXPECT_EQ(far, 0);
    destroy_bitmap(target);
}

} // namespace
