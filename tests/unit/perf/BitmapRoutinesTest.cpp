// The row routines against the library's own drawing (and the plain blend formula), pixel for pixel,
// on the same inputs: odd sizes, every clipping case, the mask colour, every level.

#include <allegro.h>
#include <cstdint>
#include <vector>

#include "HeadlessTest.h"
#include "PixelPaths.h"
#include "app/Resources.h"
#include "app/Settings.h"

namespace
{

class BitmapRoutines : public HeadlessTest
{
  protected:
    // Reads the row as 32-bit pixels and goes through line[] directly, so the bitmap must have
    // that depth. Neither bounds nor the clipping rectangle are checked.
    static uint32_t &at(BITMAP *bitmap, int x, int y) { return reinterpret_cast<uint32_t *>(bitmap->line[y])[x]; }

    // Pseudo-random colours with about one pixel in seven the mask colour.
    static void fillNoise(BITMAP *bitmap, uint32_t seed)
    {
        for (int y = 0; y < bitmap->h; ++y)
            for (int x = 0; x < bitmap->w; ++x) {
                // Unsigned arithmetic wraps, so the same seed and size give the same picture
                // again. From seed 3 the first state is 3310558080: shifted by 9 it leaves 5
                // modulo 7, so the pixel is not masked and becomes 0x5531B8.
                seed = seed * 1103515245u + 12345u;
                at(bitmap, x, y) = (seed >> 9) % 7 == 0 ? 0xFF00FFu : (seed >> 4) & 0xFFFFFFu;
            }
    }

    // Takes the size from expected alone, so actual must be at least as large. Failures are
    // non-fatal, which lets the calling test go on and release its bitmaps.
    static void expectSame(BITMAP *expected, BITMAP *actual, const char *what, int param)
    {
        // Counts every differing pixel, because the increment is reached only after the colours
        // are found unequal; just the first three are described, to keep the output short.
        int wrong = 0;
        for (int y = 0; y < expected->h; ++y)
            for (int x = 0; x < expected->w; ++x)
                if (at(expected, x, y) != at(actual, x, y) && wrong++ < 3)
                    ADD_FAILURE() << what << " " << param << ": pixel (" << x << ", " << y << ") is " << std::hex
                                  << at(actual, x, y) << ", the library gives " << at(expected, x, y);
        EXPECT_EQ(wrong, 0) << what << " " << param;
    }
};

using BitmapRoutinesTest = OnEveryPixelPath<BitmapRoutines>;

// A case's clipping rectangle on both bitmaps, or the whole bitmap where it gives none (-1).
template <typename Case> void clipBoth(BITMAP *expected, BITMAP *actual, const Case &c)
{
    for (BITMAP *b : {expected, actual}) {
        if (c.clipLeft < 0)
            set_clip_rect(b, 0, 0, b->w - 1, b->h - 1);
        else
            set_clip_rect(b, c.clipLeft, c.clipTop, c.clipRight, c.clipBottom);
    }
}

struct Placement {
    int x, y;
    // Asks for the inner clipping rectangle in the tests that read it, the masked and the
    // translucent one; the lit test takes only x and y.
    bool clip;
};

// Inside, over each edge, over a corner, wholly outside, and a clipping rectangle inside the target.
const Placement Placements[] = {{5, 7, false},   {-9, 3, false}, {40, 30, false}, {-6, -5, false}, {45, 38, false},
                                {200, 3, false}, {3, 4, true},   {-3, 20, true},  {30, -7, true}};

TEST_P(BitmapRoutinesTest, MaskedSpriteMatchesDrawSprite)
{
    BITMAP *sprite = create_bitmap(23, 17);
    BITMAP *expected = create_bitmap(53, 41);
    BITMAP *actual = create_bitmap(53, 41);
    fillNoise(sprite, 3);
    for (const Placement &p : Placements) {
        fillNoise(expected, 99);
        fillNoise(actual, 99);
        for (BITMAP *b : {expected, actual}) {
            if (p.clip)
                set_clip_rect(b, 6, 5, 40, 30);
            else
                set_clip_rect(b, 0, 0, b->w - 1, b->h - 1);
        }
        draw_sprite(expected, sprite, p.x, p.y);
        drawMaskedSprite(actual, sprite, p.x, p.y);
        expectSame(expected, actual, "placement x", p.x);
    }
    destroy_bitmap(sprite);
    destroy_bitmap(expected);
    destroy_bitmap(actual);
}

TEST_P(BitmapRoutinesTest, LitSpriteMatchesDrawLitSpriteAtEveryLevel)
{
    BITMAP *sprite = create_bitmap(38, 40);
    BITMAP *expected = create_bitmap(61, 45);
    BITMAP *actual = create_bitmap(61, 45);
    fillNoise(sprite, 5);
    const int colours[] = {0, makecol(0, 255, 0), makecol(217, 108, 217), makecol(255, 255, 255)};
    for (int colour : colours) {
        set_trans_blender(getr(colour), getg(colour), getb(colour), 0);
        for (int level = 0; level <= 255; ++level) {
            fillNoise(expected, 17);
            fillNoise(actual, 17);
            draw_lit_sprite(expected, sprite, 13, 3, level);
            drawLitSprite(actual, sprite, 13, 3, colour, level);
            expectSame(expected, actual, "level", level);
            if (HasFailure())
                break;
        }
    }
    // Clipped, and the whole picture lit onto itself as the darkening does.
    set_trans_blender(0, 0, 0, 0);
    for (const Placement &p : Placements) {
        fillNoise(expected, 23);
        fillNoise(actual, 23);
        draw_lit_sprite(expected, sprite, p.x, p.y, 150);
        drawLitSprite(actual, sprite, p.x, p.y, 0, 150);
        expectSame(expected, actual, "placement x", p.x);
        draw_lit_sprite(expected, expected, 0, 0, 150);
        drawLitSprite(actual, actual, 0, 0, 0, 150);
        expectSame(expected, actual, "in place after placement x", p.x);
    }
    destroy_bitmap(sprite);
    destroy_bitmap(expected);
    destroy_bitmap(actual);
}

TEST_P(BitmapRoutinesTest, TransSpriteMatchesDrawTransSpriteAtEveryLevel)
{
    BITMAP *sprite = create_bitmap(42, 44);
    BITMAP *expected = create_bitmap(61, 45);
    BITMAP *actual = create_bitmap(61, 45);
    fillNoise(sprite, 9);
    for (int level = 0; level <= 255; ++level) {
        set_trans_blender(0, 0, 0, level);
        fillNoise(expected, 31);
        fillNoise(actual, 31);
        draw_trans_sprite(expected, sprite, 11, 2);
        drawTransSprite(actual, sprite, 11, 2, level);
        expectSame(expected, actual, "level", level);
        if (HasFailure())
            break;
    }
    set_trans_blender(0, 0, 0, 77);
    for (const Placement &p : Placements) {
        fillNoise(expected, 37);
        fillNoise(actual, 37);
        for (BITMAP *b : {expected, actual})
            set_clip_rect(b, p.clip ? 6 : 0, p.clip ? 5 : 0, p.clip ? 40 : b->w - 1, p.clip ? 30 : b->h - 1);
        draw_trans_sprite(expected, sprite, p.x, p.y);
        drawTransSprite(actual, sprite, p.x, p.y, 77);
        expectSame(expected, actual, "placement x", p.x);
    }
    destroy_bitmap(sprite);
    destroy_bitmap(expected);
    destroy_bitmap(actual);
}

// The blend formula pixel by pixel, as the game's translucent copy is defined.
void plainTranslucentBlit(BITMAP *src, int sx, int sy, BITMAP *dst, int dx, int dy, int w, int h, uint32_t a)
{
    // There is no clipping: the caller must keep the rectangle inside both bitmaps.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const uint32_t s = reinterpret_cast<uint32_t *>(src->line[sy + r])[sx + c];
            uint32_t &d = reinterpret_cast<uint32_t *>(dst->line[dy + r])[dx + c];
            if (s == 0xFF00FFu)
                continue;
            if (a == 127 || a == 128) {
                // Averages the three channels at once, rounding down. The 0x7F7F7F masks drop bits
                // shifted in from the neighbouring channel, and the first term restores the one
                // lost when both values are odd: 3 and 5 give 1 + 1 + 2 = 4.
                d = (s & d & 0x010101u) + ((d >> 1) & 0x7F7F7Fu) + ((s >> 1) & 0x7F7F7Fu);
            } else {
                // Red and blue share one word. A negative difference wraps, but after the shift
                // the damage lies in bits 24 and above, which the final mask removes. Green going
                // from 200 towards 100 with a factor of 64 thus gives 175.
                const uint32_t rb = ((((s & 0xFF00FFu) - (d & 0xFF00FFu)) * a) >> 8) + (d & 0xFF00FFu);
                const uint32_t g = ((((s & 0xFF00u) - (d & 0xFF00u)) * a) >> 8) + (d & 0xFF00u);
                d = (rb & 0xFF00FFu) | (g & 0xFF00u);
            }
        }
}

TEST_P(BitmapRoutinesTest, TranslucentBlitMatchesTheFormulaForEveryAlpha)
{
    BITMAP *src = create_bitmap(49, 19);
    BITMAP *expected = create_bitmap(54, 24);
    BITMAP *actual = create_bitmap(54, 24);
    fillNoise(src, 7);
    // Past 255 too: the routine is defined for any factor, and the wide rows must agree there.
    std::vector<int> alphas;
    for (int a = 0; a < 300; ++a)
        alphas.push_back(a);
    alphas.insert(alphas.end(), {65535, 65536, 100000});
    for (int alpha : alphas) {
        fillNoise(expected, 41 + alpha);
        fillNoise(actual, 41 + alpha);
        // Odd offsets and a width that leaves a tail after the eight- and the four-pixel groups.
        plainTranslucentBlit(src, 1, 2, expected, 3, 4, 47, 17, static_cast<uint32_t>(alpha));
        translucentBlit(src, 1, 2, actual, 3, 4, 47, 17, alpha);
        expectSame(expected, actual, "alpha", alpha);
        if (HasFailure())
            break;
    }
    destroy_bitmap(src);
    destroy_bitmap(expected);
    destroy_bitmap(actual);
}

struct StretchCase {
    int spriteW, spriteH, targetW, targetH, x, y, w, h;
    int clipLeft, clipTop, clipRight, clipBottom; // -1: the whole target
};

// The game's own stretches (water onto board and title pool, the pool onto the title picture) and
// shrinking, growing, mixed, off every edge, wholly outside, degenerate, and clipped inside. The
// shrinks by about a fifth and a tenth put eight target columns just over and just within nine
// source pixels, and their last groups end at the sprite's right edge.
const StretchCase StretchCases[] = {
    {400, 60, 400, 100, 3, 2, 330, 50, -1, 0, 0, 0},
    {97, 40, 120, 60, 1, 1, 88, 30, -1, 0, 0, 0},
    {400, 400, 365, 365, 0, 0, 365, 365, -1, 0, 0, 0},
    {400, 400, 540, 350, 0, 0, 540, 350, -1, 0, 0, 0},
    {540, 350, 640, 480, 60, 110, 520, 330, -1, 0, 0, 0},
    {540, 350, 640, 480, 50, 100, 540, 350, -1, 0, 0, 0},
    {17, 13, 60, 50, 3, 5, 41, 29, -1, 0, 0, 0},
    {41, 29, 60, 50, 2, 1, 17, 13, -1, 0, 0, 0},
    {23, 9, 60, 50, 1, 2, 7, 40, -1, 0, 0, 0},
    {7, 31, 60, 50, 4, 4, 50, 3, -1, 0, 0, 0},
    {19, 21, 60, 50, -11, -7, 37, 33, -1, 0, 0, 0},
    {19, 21, 60, 50, 40, 30, 37, 33, -1, 0, 0, 0},
    {19, 21, 60, 50, 70, 5, 37, 33, -1, 0, 0, 0},
    {19, 21, 60, 50, 5, -40, 37, 33, -1, 0, 0, 0},
    {19, 21, 60, 50, 5, 5, 1, 1, -1, 0, 0, 0},
    {1, 1, 60, 50, 5, 5, 30, 20, -1, 0, 0, 0},
    {19, 21, 60, 50, 5, 5, 0, 10, -1, 0, 0, 0},
    {19, 21, 60, 50, -9, -3, 55, 47, 7, 6, 41, 33},
    {31, 27, 60, 50, 2, 3, 13, 11, 9, 8, 12, 10},
    {31, 27, 60, 50, 2, 3, 53, 44, 30, 20, 58, 49},
    {64, 64, 60, 50, -20, -20, 100, 90, 1, 1, 58, 48},
    {5, 400, 60, 50, 0, 0, 60, 50, -1, 0, 0, 0},
};

TEST_P(BitmapRoutinesTest, StretchedSpriteMatchesStretchSprite)
{
    for (const StretchCase &c : StretchCases) {
        BITMAP *sprite = create_bitmap(c.spriteW, c.spriteH);
        BITMAP *expected = create_bitmap(c.targetW, c.targetH);
        BITMAP *actual = create_bitmap(c.targetW, c.targetH);
        // Twice with other pixels: the second time the kept stepping is used.
        for (uint32_t round = 0; round < 2; ++round) {
            fillNoise(sprite, 11 + round);
            fillNoise(expected, 77 + round);
            fillNoise(actual, 77 + round);
            clipBoth(expected, actual, c);
            stretch_sprite(expected, sprite, c.x, c.y, c.w, c.h);
            stretchMaskedSprite(actual, sprite, c.x, c.y, c.w, c.h);
            expectSame(expected, actual, "stretch to width", c.w);
        }
        destroy_bitmap(sprite);
        destroy_bitmap(expected);
        destroy_bitmap(actual);
    }
}

// More geometries than the kept ones, over and over, into a sub-bitmap: entries are replaced and
// found again without mixing them up.
TEST_P(BitmapRoutinesTest, StretchedSpriteStaysExactAcrossManyGeometries)
{
    BITMAP *sprite = create_bitmap(37, 29);
    BITMAP *expectedParent = create_bitmap(90, 70);
    BITMAP *actualParent = create_bitmap(90, 70);
    BITMAP *expected = create_sub_bitmap(expectedParent, 7, 5, 70, 60);
    BITMAP *actual = create_sub_bitmap(actualParent, 7, 5, 70, 60);
    fillNoise(sprite, 5);
    for (int round = 0; round < 3; ++round)
        for (int g = 0; g < 40; ++g) {
            fillNoise(expectedParent, 300 + g);
            fillNoise(actualParent, 300 + g);
            const int x = (g * 5) % 40 - 10, y = 20 - (g * 3) % 30, w = 10 + (g * 7) % 60, h = 8 + (g * 11) % 55;
            stretch_sprite(expected, sprite, x, y, w, h);
            stretchMaskedSprite(actual, sprite, x, y, w, h);
            expectSame(expectedParent, actualParent, "geometry", g);
        }
    destroy_bitmap(expected);
    destroy_bitmap(actual);
    destroy_bitmap(expectedParent);
    destroy_bitmap(actualParent);
    destroy_bitmap(sprite);
}

struct RectCase {
    int x1, y1, x2, y2;
    int clipLeft, clipTop, clipRight, clipBottom; // -1: the whole target
};

// Inside, corners given the other way round, over every edge, wholly outside, a single pixel, widths
// that leave tails after four and eight pixels, and clipping rectangles inside the target.
const RectCase RectCases[] = {{3, 4, 40, 30, -1, 0, 0, 0},    {40, 30, 3, 4, -1, 0, 0, 0},
                              {-10, -5, 70, 60, -1, 0, 0, 0}, {60, 50, 90, 70, -1, 0, 0, 0},
                              {7, 7, 7, 7, -1, 0, 0, 0},      {1, 2, 12, 9, -1, 0, 0, 0},
                              {0, 0, 52, 40, 5, 6, 30, 33},   {-4, 10, 20, 90, 9, 0, 52, 12}};

// The game-over backdrop and the frame-rate box are translucent fills; over the mask colour too.
TEST_P(BitmapRoutinesTest, TranslucentRectMatchesRectfillInTransMode)
{
    BITMAP *expected = create_bitmap(53, 41);
    BITMAP *actual = create_bitmap(53, 41);
    const int colours[] = {0, makecol(0, 0, 139), makecol(255, 0, 255), makecol(255, 255, 255)};
    for (int colour : colours) {
        set_trans_blender(0, 0, 0, 0);
        for (int level = 0; level <= 255; ++level) {
            const RectCase &c = RectCases[level % (sizeof(RectCases) / sizeof(RectCases[0]))];
            fillNoise(expected, 31 + level);
            fillNoise(actual, 31 + level);
            clipBoth(expected, actual, c);
            set_trans_blender(0, 0, 0, level);
            drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
            rectfill(expected, c.x1, c.y1, c.x2, c.y2, colour);
            drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
            drawTranslucentRect(actual, c.x1, c.y1, c.x2, c.y2, colour, level);
            expectSame(expected, actual, "level", level);
            if (HasFailure())
                break;
        }
    }
    destroy_bitmap(expected);
    destroy_bitmap(actual);
}

// The title's jets are translucent lines: upright, leaning by a pixel, and any other slope, over
// the clipping rectangle's edges and wholly outside it, one pixel long, drawn either way round.
const RectCase LineCases[] = {
    {10, 3, 10, 30, -1, 0, 0, 0}, {11, 3, 10, 30, -1, 0, 0, 0},   {10, 30, 11, 3, -1, 0, 0, 0},
    {2, 2, 50, 38, -1, 0, 0, 0},  {50, 5, 3, 9, -1, 0, 0, 0},     {5, 20, 45, 20, -1, 0, 0, 0},
    {7, 7, 7, 7, -1, 0, 0, 0},    {-6, -9, 20, 60, -1, 0, 0, 0},  {12, -5, 13, 10, -1, 0, 0, 0},
    {0, 0, 52, 40, 5, 6, 30, 33}, {20, 2, 21, 38, 9, 10, 20, 30}, {60, 3, 70, 30, -1, 0, 0, 0}};

TEST_P(BitmapRoutinesTest, TranslucentLineMatchesLineInTransMode)
{
    BITMAP *expected = create_bitmap(53, 41);
    BITMAP *actual = create_bitmap(53, 41);
    const int colours[] = {makecol(140, 140, 155), makecol(189, 189, 254), makecol(255, 0, 255), 0};
    int round = 0;
    for (int colour : colours)
        for (int level : {0, 1, 20, 119, 254, 255})
            for (const RectCase &c : LineCases) {
                fillNoise(expected, 41 + round);
                fillNoise(actual, 41 + round);
                ++round;
                clipBoth(expected, actual, c);
                set_trans_blender(0, 0, 0, level);
                drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
                line(expected, c.x1, c.y1, c.x2, c.y2, colour);
                drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
                drawTranslucentLine(actual, c.x1, c.y1, c.x2, c.y2, colour, level);
                expectSame(expected, actual, "line from x", c.x1);
                if (HasFailure())
                    break;
            }
    destroy_bitmap(expected);
    destroy_bitmap(actual);
}

TEST_P(BitmapRoutinesTest, ClearMatchesClearToColor)
{
    BITMAP *expected = create_bitmap(53, 41);
    BITMAP *actual = create_bitmap(53, 41);
    for (const RectCase &c : RectCases) {
        fillNoise(expected, 7);
        fillNoise(actual, 7);
        clipBoth(expected, actual, c);
        clear_to_color(expected, makecol(255, 0, 255));
        clearToColour(actual, makecol(255, 0, 255));
        expectSame(expected, actual, "clip left", c.clipLeft);
    }
    destroy_bitmap(expected);
    destroy_bitmap(actual);
}

// Pixels whose top byte is set (the library's routines never see them from the game's pictures, so
// the plain rows are the reference): the wide rows' 16-bit products must leave the kept bits as the
// 32-bit ones do, at every level, with odd widths that leave tails.
TEST_P(BitmapRoutinesTest, WideRowsMatchThePlainOnesWhateverTheTopByte)
{
    BITMAP *sprite = create_bitmap(45, 13);
    BITMAP *plain = create_bitmap(51, 17);
    BITMAP *wide = create_bitmap(51, 17);
    auto fillAllBits = [](BITMAP *bitmap, uint32_t seed) {
        for (int y = 0; y < bitmap->h; ++y)
            for (int x = 0; x < bitmap->w; ++x) {
                seed = seed * 1103515245u + 12345u;
                at(bitmap, x, y) = (seed >> 9) % 7 == 0 ? 0xFF00FFu : seed ^ (seed << 7);
            }
    };
    fillAllBits(sprite, 3);
    const int colour = static_cast<int>(0xC0D960A1u);
    // Each drawing with the path under test into wide, then with the plain rows into plain.
    auto compare = [&](const char *what, int level, auto draw) {
        fillAllBits(plain, 50 + static_cast<uint32_t>(level));
        fillAllBits(wide, 50 + static_cast<uint32_t>(level));
        draw(wide);
        setPixelPath(PixelPath::Plain);
        draw(plain);
        setPixelPath(GetParam());
        expectSame(plain, wide, what, level);
    };
    for (int level = 0; level <= 255 && !HasFailure(); ++level) {
        compare("lit sprite at level", level, [&](BITMAP *b) { drawLitSprite(b, sprite, 3, 2, colour, level); });
        compare("lit in place at level", level, [&](BITMAP *b) { drawLitSprite(b, b, 0, 0, colour, level); });
        compare("translucent fill at level", level,
                [&](BITMAP *b) { drawTranslucentRect(b, 1, 2, 47, 15, colour, level); });
        compare("trans sprite at level", level, [&](BITMAP *b) { drawTransSprite(b, sprite, 2, 1, level); });
        compare("translucent copy at alpha", level,
                [&](BITMAP *b) { translucentBlit(sprite, 0, 0, b, 5, 3, 45, 13, level); });
    }
    destroy_bitmap(sprite);
    destroy_bitmap(plain);
    destroy_bitmap(wide);
}

INSTANTIATE_ON_EVERY_PIXEL_PATH(BitmapRoutinesTest);

} // namespace
