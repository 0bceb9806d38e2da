#include <algorithm>
#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessTest.h"
#include "PixelPaths.h"
#include "app/Clock.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "water/Water.h"

namespace
{

const size_t GridBytes = sizeof(int16_t) * Water::GridSize * Water::GridSize;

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

    int16_t height(int grid, int x, int y) const { return water->heights(grid)[Water::cell(x, y)]; }
    int16_t &height(int grid, int x, int y) { return water->grid(grid)[Water::cell(x, y)]; }

    std::unique_ptr<Water> water;
    char savedLevel[32] = {};
    int savedSelfOptimize = 0;
    int savedLimit = 0;
};

// The step and the refraction against their models, on every version of the pixel loops.
using WaterOnEveryPath = OnEveryPixelPath<WaterTest>;
INSTANTIATE_ON_EVERY_PIXEL_PATH(WaterOnEveryPath);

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
        std::memset(water->grid(grid), 0, GridBytes);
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

// The step against a plain model of the wave equation, at sizes that leave odd row remainders: on
// random heights over the whole 16-bit range (sums overflow 16 bits and results wrap), on heights
// small enough for the 16-bit fast step, and on small heights with one large cell at the edge of what
// the step reads, which must send the whole step back to the widened arithmetic (the heights around
// it are chosen so that the 16-bit sum beside it would overflow).
TEST_P(WaterOnEveryPath, StepMatchesTheWaveEquationOnRandomHeights)
{
    struct Outlier {
        bool present;
        int grid; // 0 the newest, 1 the older
        int x, y, value;
    };
    struct Case {
        int width, height, damper;
        int low, high; // the newest grid's heights; the older grid's lie in [-high, -low]
        Outlier outlier;
    };
    const Case cases[] = {
        {400, 400, 4, -32768, 32767, {}},
        {100, 100, 6, -32768, 32767, {}},
        {397, 123, 0, -32768, 32767, {}},
        {57, 310, 3, -32768, 32767, {}},
        {30, 9, 33, -32768, 32767, {}},
        {400, 400, 4, -5461, 5461, {}},
        {397, 123, 0, -5461, 5461, {}},
        {57, 310, 17, -5461, 5461, {}},
        // Just past what the 16-bit step holds (six times 5462 overflows it), and near 8191.
        {400, 400, 4, 5462, 5462, {}},
        {397, 123, 2, 8100, 8191, {}},
        {400, 400, 4, 3000, 5461, {true, 0, 399, 200, 32767}},
        {400, 400, 4, 3000, 5461, {true, 0, 200, 385, 32767}},
        {400, 400, 4, 3000, 5461, {true, 0, 0, 17, 32767}},
        {400, 400, 4, 3000, 5461, {true, 1, 398, 384, -32768}},
        {57, 310, 3, 3000, 5461, {true, 1, 1, 1, -32768}},
    };
    std::srand(99);
    for (const Case &c : cases) {
        water->create(c.width, c.height, c.damper, 1, 100);
        const int newest = water->current ? 1 : 0;
        int16_t *grids[2] = {water->grid(newest), water->grid(1 - newest)};
        for (int grid = 0; grid < 2; ++grid)
            for (int i = 0; i < Water::GridSize * Water::GridSize; ++i) {
                const int h = c.low + std::rand() % (c.high - c.low + 1);
                grids[grid][i] = static_cast<int16_t>(grid == 0 ? h : -h);
            }
        if (c.outlier.present)
            grids[c.outlier.grid][Water::cell(c.outlier.x, c.outlier.y)] = static_cast<int16_t>(c.outlier.value);
        std::unique_ptr<int16_t[]> expected(new int16_t[Water::GridSize * Water::GridSize]);
        std::memcpy(expected.get(), water->heights(1 - newest), GridBytes);
        const int16_t *s = water->heights(newest);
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
            wrong += water->heights(1 - newest)[i] != expected[i];
        EXPECT_EQ(wrong, 0) << c.width << " x " << c.height << " damper " << c.damper << " heights " << c.low << ".."
                            << c.high << " outlier " << c.outlier.present << " at " << c.outlier.x << ", "
                            << c.outlier.y;
    }
}

// The water remembers how large its heights are to pick the 16-bit step. Over many ticks of drops,
// drops too strong for it, a simulated area shrunk and grown again and levels of other sizes, every
// step must still give what a plain model of the wave equation gives.
TEST_P(WaterOnEveryPath, ManyStepsWithDropsAndResizesMatchThePlainModel)
{
    const int cells = Water::GridSize * Water::GridSize;
    std::vector<int16_t> model[2] = {std::vector<int16_t>(cells, 0), std::vector<int16_t>(cells, 0)};
    for (int grid = 0; grid < 2; ++grid)
        std::memset(water->grid(grid), 0, GridBytes);
    water->current = false;
    int width = 400, height = 400, damper = 4;
    water->create(width, height, damper, 1, 100);
    std::srand(5);
    for (int step = 0; step < 240; ++step) {
        if (step % 60 == 59) {
            // A new level: other sizes, ripples carried over.
            width = 150 + std::rand() % 251;
            height = 150 + std::rand() % 251;
            damper = 2 + std::rand() % 5;
            water->create(width, height, damper, 1, 100);
        }
        if (step % 40 == 20)
            water->clipWidth = water->clipHeight = 120; // the game falling behind
        if (step % 40 == 30)
            water->clipWidth = water->clipHeight = 400; // and catching up
        struct Drop {
            int x, y, strength;
        };
        std::vector<Drop> drops;
        for (int drop = 0; drop < 3; ++drop)
            drops.push_back({std::rand() % width, std::rand() % height, 500 + std::rand() % 9000});
        // Pairs of drops whose sum no 16-bit step can hold: in the open, outside the shrunk area just
        // before it grows back, and on the edges beside the corner cell, which are never stepped (put
        // where the step is about to write, so that only the edge of that grid remembers them).
        const int newest = water->current ? 1 : 0;
        const struct {
            int step, x1, y1, x2, y2;
        } strong[] = {{10, 199, 100, 201, 100},
                      {24, 139, 300, 141, 300},
                      {(step == 200 || step == 201) && newest == 1 ? step : -1, 0, 1, 1, 0}};
        for (const auto &pair : strong)
            if (pair.step == step) {
                drops.push_back({pair.x1, pair.y1, -30000});
                drops.push_back({pair.x2, pair.y2, -30000});
            }
        for (const Drop &drop : drops) {
            water->disturb(drop.x, drop.y, drop.strength);
            model[0][Water::cell(drop.x, drop.y)] = static_cast<int16_t>(std::min(drop.strength, +Water::MaxStrength));
        }
        const int columns = std::min(width - 1, water->clipWidth), rows = std::min(height - 1, water->clipHeight);
        const std::vector<int16_t> &s = model[newest];
        std::vector<int16_t> &out = model[1 - newest];
        for (int x = 1; x < columns; ++x)
            for (int y = 1; y < rows; ++y) {
                const int i = Water::cell(x, y);
                const int v = (s[i - Water::GridSize] + s[i + Water::GridSize] + s[i - 1] + s[i + 1] - 2 * out[i]) / 2;
                out[i] = static_cast<int16_t>(v - (v >> damper));
            }

        tick();
        const int16_t *stepped = water->heights(1 - newest);
        int wrong = 0;
        for (int i = 0; i < cells; ++i)
            wrong += stepped[i] != out[i];
        ASSERT_EQ(wrong, 0) << "step " << step;
    }
}

TEST_F(WaterTest, BorderCellsAndCellsOutsideTheGridAreNeverStepped)
{
    water->create(50, 40, 4, 1, 100);
    for (int grid = 0; grid < 2; ++grid)
        std::memset(water->grid(grid), 0, GridBytes);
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
    std::memset(water->grid(0), 0, GridBytes);
    water->disturb(100, 5, 1000);
    water->disturb(5, 100, 1000);
    water->disturb(-1, 5, 1000);
    water->disturb(5, -1, 1000);
    for (int i = 0; i < Water::GridSize * Water::GridSize; ++i)
        ASSERT_EQ(water->heights(0)[i], 0) << "cell " << i;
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
            std::memset(water->grid(grid), 0, GridBytes);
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
TEST_P(WaterOnEveryPath, RefractionMatchesAPlainModelOnRandomSurfaces)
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
        std::memset(water->grid(grid), 0, GridBytes);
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
