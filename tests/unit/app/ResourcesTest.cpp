/*
 * Checks the drawing helpers by reading back pixels from 32-bit memory bitmaps. The translucent
 * blit is compared with a plain blend written out here, on each pixel path the parameterised
 * fixture provides; rounded rectangles are compared with Allegro's own outline and at chosen
 * points. The palette test follows Allegro's global palette and colour depth through a fixed order
 * of changes, in which each step depends on the state left by the one before.
 */
#include <allegro.h>
#include <cstdint>

#include "HeadlessTest.h"
#include "PixelPaths.h"
#include "app/Resources.h"
#include "app/Settings.h"

namespace
{

// Reads the whole 32-bit word, top byte included, without any bounds check, so it suits 32-bit
// bitmaps only.
uint32_t pixelAt(BITMAP *bitmap, int x, int y)
{
    return reinterpret_cast<uint32_t *>(bitmap->line[y])[x];
}

class TranslucentBlitTest : public ::testing::Test
{
  protected:
    void SetUp() override { ensureHeadlessAllegro(); }
};

using TranslucentBlitOnEveryPath = OnEveryPixelPath<TranslucentBlitTest>;

// The reference blend, channel by channel, that the fast path must reproduce exactly.
uint32_t referenceBlend(uint32_t s, uint32_t d, uint32_t alpha)
{
    // Both middle values mean an even mix: each side is halved, the masks drop bits shifted in
    // from the neighbouring channel, and the first term restores the one lost when both are odd.
    // Channels 3 and 5 give 1 + 2 + 1 = 4.
    if (alpha == 127 || alpha == 128)
        return (s & d & 0x010101u) + ((d >> 1) & 0x7F7F7Fu) + ((s >> 1) & 0x7F7F7Fu);
    // Red and blue share one word with a free byte between them. A negative difference wraps
    // around in unsigned arithmetic, and adding the destination and masking at the end bring the
    // right channels back.
    uint32_t rb = ((((s & 0xFF00FFu) - (d & 0xFF00FFu)) * alpha) >> 8) + (d & 0xFF00FFu);
    uint32_t g = ((((s & 0xFF00u) - (d & 0xFF00u)) * alpha) >> 8) + (d & 0xFF00u);
    return (rb & 0xFF00FFu) | (g & 0xFF00u);
}

TEST_P(TranslucentBlitOnEveryPath, WhiteOverBlack)
{
    BITMAP *src = create_bitmap(4, 1);
    BITMAP *dst = create_bitmap(4, 1);
    // For white over black, 64 gives 255 * 64 / 256 = 63, or 0x3F, and 255 gives 254, or 0xFE:
    // even the highest alpha falls one short of the source.
    const struct {
        int alpha;
        uint32_t expected;
    } cases[] = {{128, 0x7F7F7Fu}, {127, 0x7F7F7Fu}, {64, 0x3F3F3Fu}, {0, 0u}, {255, 0xFEFEFEu}};
    for (const auto &c : cases) {
        // Both are refilled for each alpha, as the previous blit changed the destination.
        clear_to_color(src, 0xFFFFFF);
        clear_to_color(dst, 0);
        translucentBlit(src, 0, 0, dst, 0, 0, 4, 1, c.alpha);
        EXPECT_EQ(pixelAt(dst, 2, 0), c.expected) << "alpha " << c.alpha;
    }
    destroy_bitmap(src);
    destroy_bitmap(dst);
}

TEST_P(TranslucentBlitOnEveryPath, MatchesTheFormulaAndSkipsMaskPixels)
{
    BITMAP *src = create_bitmap(16, 16);
    BITMAP *dst = create_bitmap(20, 20);
    BITMAP *before = create_bitmap(20, 20);
    uint32_t seed = 12345;
    // A fixed seed makes the same pixels in each run; the shift by 8 takes the upper bits, since
    // the low ones of such a generator repeat quickly.
    auto next = [&]() { return seed = seed * 1103515245u + 12345u; };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            reinterpret_cast<uint32_t *>(src->line[y])[x] = (x + y) % 5 == 0 ? 0xFF00FFu : (next() >> 8) & 0xFFFFFF;
    for (int alpha : {1, 64, 100, 127, 128, 200, 255}) {
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                reinterpret_cast<uint32_t *>(dst->line[y])[x] = (next() >> 8) & 0xFFFFFF;
        // The blend depends on the old destination, and pixels outside the rectangle must keep it,
        // so a copy is taken before drawing.
        blit(dst, before, 0, 0, 0, 0, 20, 20);
        translucentBlit(src, 2, 3, dst, 4, 1, 12, 10, alpha);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                const bool inside = x >= 4 && x < 16 && y >= 1 && y < 11;
                uint32_t expected = pixelAt(before, x, y);
                if (inside) {
                    // Undoes the two offsets: destination 4,1 comes from source 2,3, and the last
                    // one, 15,10, from 13,12.
                    uint32_t s = pixelAt(src, x - 4 + 2, y - 1 + 3);
                    if (s != 0xFF00FFu)
                        expected = referenceBlend(s, expected, alpha);
                }
                ASSERT_EQ(pixelAt(dst, x, y), expected) << "alpha " << alpha << " at " << x << "," << y;
            }
        }
    }
    destroy_bitmap(src);
    destroy_bitmap(dst);
    destroy_bitmap(before);
}

INSTANTIATE_ON_EVERY_PIXEL_PATH(TranslucentBlitOnEveryPath);

TEST_F(TranslucentBlitTest, RoundedRectWithZeroRadiusIsAPlainOutline)
{
    BITMAP *canvas = create_bitmap(20, 20);
    BITMAP *plain = create_bitmap(20, 20);
    clear_to_color(canvas, 0);
    clear_to_color(plain, 0);
    drawRoundedRect(canvas, 2, 3, 15, 12, 0, 0xFFFFFF);
    // Allegro's outline includes both corner points, so this also fixes that the helper takes
    // corners and not a width and height.
    rect(plain, 2, 3, 15, 12, 0xFFFFFF);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(pixelAt(canvas, x, y), pixelAt(plain, x, y)) << x << "," << y;
    destroy_bitmap(canvas);
    destroy_bitmap(plain);
}

TEST_F(TranslucentBlitTest, RoundedRectCutsItsCorners)
{
    BITMAP *canvas = create_bitmap(40, 40);
    clear_to_color(canvas, 0);
    drawRoundedRect(canvas, 5, 5, 30, 30, 6, 0xFFFFFF);
    // With radius 6 the straight edges run from about 11 to 24, so the corner points stay black
    // while 17 lies on the top and left lines.
    EXPECT_EQ(pixelAt(canvas, 5, 5), 0u);
    EXPECT_EQ(pixelAt(canvas, 30, 30), 0u);
    EXPECT_EQ(pixelAt(canvas, 17, 5), 0xFFFFFFu);
    EXPECT_EQ(pixelAt(canvas, 5, 17), 0xFFFFFFu);
    destroy_bitmap(canvas);
}

// The colour fonts draw from the palette made current last. A palette already current is left as
// it is; any other, or the same one at another colour depth, is set.
TEST_F(TranslucentBlitTest, UsePaletteSetsWhatTheFontsWillDrawWith)
{
    PALETTE warm, cool;
    // Allegro's palette components run from 0 to 63, hence the remainders. Entry 77 has red 13 in
    // one palette and green 39 in the other, so the two cannot be confused.
    for (int i = 0; i < 256; ++i) {
        warm[i] = RGB{static_cast<unsigned char>(i % 64), 10, 20, 0};
        cool[i] = RGB{5, static_cast<unsigned char>((i * 3) % 64), 40, 0};
    }
    // Allegro keeps each entry as a packed colour in the current depth, with 0 to 63 widened to 0
    // to 255; the expected value is built in the same way.
    auto expectCurrent = [](const PALETTE p, int depth) {
        for (int i : {0, 1, 77, 255})
            EXPECT_EQ(palette_color[i],
                      makecol_depth(depth, _rgb_scale_6[p[i].r], _rgb_scale_6[p[i].g], _rgb_scale_6[p[i].b]))
                << "entry " << i << " at " << depth << " bits";
    };
    usePalette(warm);
    expectCurrent(warm, 32);
    usePalette(cool);
    expectCurrent(cool, 32);
    usePalette(cool);
    expectCurrent(cool, 32);
    // Set behind its back: the next call still makes its palette current.
    set_palette(warm);
    // Remembering only the palette passed last would skip this call and leave the other one's
    // colours in place.
    usePalette(cool);
    expectCurrent(cool, 32);
    // The palette is the same but its packed colours differ at 16 bits, so they have to be
    // computed anew.
    set_color_depth(16);
    usePalette(cool);
    expectCurrent(cool, 16);
    // The depth is global, and the other tests' bitmaps are made with it, so it goes back to 32.
    set_color_depth(32);
    usePalette(cool);
    expectCurrent(cool, 32);
}

} // namespace
