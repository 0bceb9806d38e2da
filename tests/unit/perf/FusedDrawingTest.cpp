// Drawing done in fewer, wider passes against the same picture made pixel by pixel or by the separate
// library-style passes, on the same inputs.

#include <allegro.h>
#include <cstdint>

#include "HeadlessTest.h"
#include "app/Clock.h"
#include "app/Resources.h"
#include "PixelPaths.h"
#include "ui/GUI.h"
#include "water/Water.h"

namespace
{

uint32_t &at(BITMAP *bitmap, int x, int y)
{
    return reinterpret_cast<uint32_t *>(bitmap->line[y])[x];
}

void fillNoise(BITMAP *bitmap, uint32_t seed)
{
    for (int y = 0; y < bitmap->h; ++y)
        for (int x = 0; x < bitmap->w; ++x) {
            seed = seed * 1103515245u + 12345u;
            at(bitmap, x, y) = (seed >> 9) % 7 == 0 ? 0xFF00FFu : (seed >> 4) & 0xFFFFFFu;
        }
}

int differingPixels(BITMAP *a, BITMAP *b)
{
    int wrong = 0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            wrong += at(a, x, y) != at(b, x, y);
    return wrong;
}

class FusedDrawing : public HeadlessTest
{
  protected:
    // A head-up display as the play screen builds it: panels with gradients, cut corners and a
    // sprite inside, the mask colour everywhere else on the sheet.
    static void buildHud(GUI &hud)
    {
        hud.create("./data/images/back2.pcx", 640, 480);
        hud.addPanel(0, "board", 10, 10, 400, 400);
        hud.addPanel(1, "score", 430, 20, 200, 60);
        hud.addPanel(2, "time", 430, 100, 201, 53);
        hud.setColour(40, 90, 200);
        hud.drawPanel(0);
        hud.drawPanel(1);
        BITMAP *sprite = create_bitmap(30, 20);
        fillNoise(sprite, 17);
        hud.drawFramed(2, sprite, 5, 4);
        destroy_bitmap(sprite);
    }
};

using FusedDrawingTest = OnEveryPixelPath<FusedDrawing>;

struct HudCase {
    int scrollX, scrollY;
    int clipLeft, clipTop, clipRight, clipBottom; // -1: the whole target
};

// Scroll at both ends of its range and between, the target clipped inside and at odd edges.
const HudCase HudCases[] = {{-128, -128, -1, 0, 0, 0},     {-1, -1, -1, 0, 0, 0},        {-77, -5, -1, 0, 0, 0},
                            {-300, -260, -1, 0, 0, 0},     {-64, -100, 13, 7, 600, 401}, {-3, -127, 0, 0, 0, 0},
                            {-50, -50, 631, 470, 639, 479}};

TEST_P(FusedDrawingTest, HudFrameEqualsTheSeparatePasses)
{
    loadGameData();
    GUI fused, plain;
    buildHud(fused);
    buildHud(plain);
    BITMAP *expected = create_bitmap(640, 480);
    BITMAP *actual = create_bitmap(640, 480);
    uint32_t seed = 1;
    for (const HudCase &c : HudCases) {
        fused.scrollX = plain.scrollX = c.scrollX;
        fused.scrollY = plain.scrollY = c.scrollY;
        fillNoise(expected, ++seed);
        fillNoise(actual, seed);
        for (BITMAP *b : {expected, actual}) {
            if (c.clipLeft < 0)
                set_clip_rect(b, 0, 0, 639, 479);
            else
                set_clip_rect(b, c.clipLeft, c.clipTop, c.clipRight, c.clipBottom);
        }
        plain.drawPlain(expected);
        fused.draw(actual);
        EXPECT_EQ(differingPixels(expected, actual), 0) << "scroll " << c.scrollX << ", " << c.scrollY;
    }
    destroy_bitmap(expected);
    destroy_bitmap(actual);
}

struct RefractionCase {
    int width, height, smooth;
    int clipWidth, clipHeight; // 0: the whole picture
    bool patches;              // calm water, slopes near the threshold of bending, rough water
};

// Full size, widths that leave a tail after the eight-column groups, a single group, smaller than
// one group, strong smoothing, and a simulated area shrunk below the picture; then the same on
// water in patches, where whole groups of eight lie calm beside groups that bend. 129 x 97 ends the
// last group of eight columns and the last block of eight rows on the picture's edge, where the
// cells beyond read as flat water whatever the grid holds there.
const RefractionCase RefractionCases[] = {
    {129, 97, 1, 0, 0, false},     {129, 97, 0, 0, 0, true},       {129, 97, 0, 121, 89, true},
    {400, 400, 0, 0, 0, false},    {400, 400, 1, 0, 0, false},     {397, 203, 2, 0, 0, false},
    {9, 17, 0, 0, 0, false},       {8, 5, 0, 0, 0, false},         {6, 30, 0, 0, 0, false},
    {100, 100, 5, 0, 0, false},    {400, 400, 0, 251, 330, false}, {120, 90, 1, 97, 90, false},
    {400, 400, 0, 0, 0, true},     {400, 400, 1, 0, 0, true},      {397, 203, 2, 0, 0, true},
    {400, 400, 0, 251, 330, true}, {100, 100, 5, 0, 0, true}};

TEST_P(FusedDrawingTest, WideRefractionEqualsThePlainOne)
{
    loadGameData();
    for (const RefractionCase &c : RefractionCases) {
        Water wide("./data/images/border.pcx", "./data/images/vortec.pcx");
        Water plain("./data/images/border.pcx", "./data/images/vortec.pcx");
        uint32_t seed = static_cast<uint32_t>(c.width * 7 + c.height);
        for (Water *water : {&wide, &plain}) {
            water->create(c.width, c.height, 4, c.smooth, 90);
            if (c.clipWidth) {
                water->clipWidth = c.clipWidth;
                water->clipHeight = c.clipHeight;
            }
        }
        // Heights over the whole 16-bit range, so that slopes wrap and hit both ends of the table,
        // with flat stretches between (a pixel that keeps its colour).
        int16_t *heights[2] = {wide.newestGrid(), plain.newestGrid()};
        for (int i = 0; i < Water::GridSize * Water::GridSize; ++i) {
            seed = seed * 1103515245u + 12345u;
            const int16_t value = (seed >> 20) % 4 == 0 ? 0 : static_cast<int16_t>(seed >> 8);
            heights[0][i] = heights[1][i] = (seed >> 28) % 2 ? value : static_cast<int16_t>(value % 300);
            if (c.patches) {
                const int x = i / Water::GridSize, y = i % Water::GridSize;
                const int patch = (x / 16 + y / 16) % 3;
                const int16_t gentle = static_cast<int16_t>((seed >> 12) % 16);
                heights[0][i] = heights[1][i] = patch == 0 ? 0 : patch == 1 ? gentle : heights[0][i];
            }
        }
        wide.refract();
        plain.refractPlain();
        EXPECT_EQ(differingPixels(wide.workBitmap, plain.workBitmap), 0)
            << c.width << " x " << c.height << ", smoothing " << c.smooth << ", clip " << c.clipWidth
            << (c.patches ? ", in patches" : "");
    }
}

struct WaterTargetCase {
    int width, height;                            // the water's picture
    int targetW, targetH;                         // the target it is drawn onto
    int clipLeft, clipTop, clipRight, clipBottom; // -1: the whole target
    int areaWidth = 0, areaHeight = 0;            // the simulated area; 0: the whole picture
};

// The board canvas (same size: refraction, blend and copy band by band), a stretched target, and
// same-size targets clipped so that only the separate passes may draw them. Then bands that end
// off the block grid: a simulated area shrunk below the picture (its rows below are blended
// unrefracted), heights that leave a short last band, one row, and an area of one row or none.
const WaterTargetCase WaterTargetCases[] = {{400, 400, 400, 400, -1, 0, 0, 0},
                                            {129, 97, 129, 97, -1, 0, 0, 0},
                                            {400, 400, 540, 350, -1, 0, 0, 0},
                                            {400, 400, 400, 400, 3, 0, 399, 399},
                                            {120, 90, 120, 90, 0, 0, 119, 80},
                                            {400, 400, 400, 400, -1, 0, 0, 0, 251, 330},
                                            {131, 75, 131, 75, -1, 0, 0, 0, 131, 66},
                                            {67, 66, 67, 66, -1, 0, 0, 0},
                                            {45, 1, 45, 1, -1, 0, 0, 0},
                                            {50, 40, 50, 40, -1, 0, 0, 0, 50, 1},
                                            {50, 40, 50, 40, -1, 0, 0, 0, 50, 0}};

// Water::draw against its steps one after the other with the library's routines: the plain
// refraction, the trail blend, and draw_sprite or stretch_sprite of the output onto the target.
TEST_P(FusedDrawingTest, WaterDrawEqualsTheSeparatePasses)
{
    loadGameData();
    for (const WaterTargetCase &c : WaterTargetCases) {
        Water fused("./data/images/border.pcx", "./data/images/vortec.pcx");
        Water separate("./data/images/border.pcx", "./data/images/vortec.pcx");
        BITMAP *actual = create_bitmap(c.targetW, c.targetH);
        BITMAP *expected = create_bitmap(c.targetW, c.targetH);
        for (BITMAP *b : {actual, expected})
            if (c.clipLeft >= 0)
                set_clip_rect(b, c.clipLeft, c.clipTop, c.clipRight, c.clipBottom);
        uint32_t seed = static_cast<uint32_t>(c.targetW * 3 + c.clipTop);
        for (Water *water : {&fused, &separate}) {
            water->create(c.width, c.height, 4, 1, 90);
            if (c.areaWidth) {
                water->clipWidth = c.areaWidth;
                water->clipHeight = c.areaHeight;
            }
            // Mask-coloured pixels in the output the trail blend never covers must leave the target.
            fillNoise(water->outputBitmap, 41);
        }
        for (int frame = 0; frame < 3; ++frame) {
            fillNoise(actual, seed + frame);
            fillNoise(expected, seed + frame);
            for (Water *water : {&fused, &separate})
                water->disturb(10 + frame * 30, 20 + frame * 11, 5000);
            fused.update();
            separate.update();
            ++tickCount;
            fused.draw(actual);
            separate.refractPlain();
            translucentBlit(separate.workBitmap, 0, 0, separate.outputBitmap, 0, 0, c.width, c.height, 90);
            if (c.targetW == c.width && c.targetH == c.height)
                draw_sprite(expected, separate.outputBitmap, 0, 0);
            else
                stretch_sprite(expected, separate.outputBitmap, 0, 0, c.targetW, c.targetH);
            EXPECT_EQ(differingPixels(expected, actual), 0)
                << c.targetW << " x " << c.targetH << " clipped at " << c.clipLeft << ", frame " << frame;
        }
        destroy_bitmap(actual);
        destroy_bitmap(expected);
    }
}

INSTANTIATE_ON_EVERY_PIXEL_PATH(FusedDrawingTest);

} // namespace
