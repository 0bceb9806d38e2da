// How a piece looks as it lives: each type's picture, tint and glow, its pulse, a changer's cycling,
// the ripples its breathing makes, drawn translucent while it fades; raised, it is a new piece.

#include "BoardFixture.h"
#include "PixelPaths.h"

#include <allegro.h>
#include <cstring>

#include "app/Game.h"
#include "app/Settings.h"
#include "board/Board.h"
#include "board/Flonket.h"
#include "water/Water.h"

namespace
{

const int Mask = 0xFF00FF;

class PieceLooksTest : public BoardFixture
{
  protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        std::memcpy(savedLevel, settings->level, sizeof(savedLevel));
    }
    void TearDown() override
    {
        std::memcpy(settings->level, savedLevel, sizeof(savedLevel));
        BoardFixture::TearDown();
    }

    // A steady piece of a type with its pulse and glow set, painted afresh.
    Flonket *paintedPiece(int type, float brightness, float glow)
    {
        steadyLevel(5);
        Flonket *piece = board->piece(1, 1);
        piece->setTypeForTest(type);
        piece->setFadeForTest(piece->isFading(), false, piece->currentOpacity());
        piece->setLookForTest(brightness, glow);
        // The type pictures are shared and lit afresh by every piece that paints: paint this one last.
        piece->forgetPaintForTest();
        piece->repaint();
        return piece;
    }

    char savedLevel[sizeof(Settings::level)] = {};
};

// The look of each type as the game lays it out: a fill over the whole picture (none for the stone
// and the changer, which keep what lay under their picture), the type picture, and the tint and light
// its sprite is lit with. B is the brightness in 8 bits, G the glow at 0.85 of full light.
struct Look {
    bool filled;
    int fill[3];
    int picture;
    float tint[3];
    float light;
};

Look lookOf(int type, int cycle, float brightness, float glow)
{
    const int b = static_cast<int>(brightness * 255);
    const float g = glow * 255 * 0.85f, half = g * 0.5f;
    const int gi = static_cast<int>(g), hi = static_cast<int>(half);
    switch (type) {
    case Flonket::Plain:
        return {true, {gi, b, gi}, 0, {g, static_cast<float>(b), g}, brightness};
    case Flonket::Double:
        return {true, {b, hi, hi}, 1, {static_cast<float>(b), half, half}, brightness};
    case Flonket::Tenfold:
        return {true, {hi, hi, b}, 3, {half, half, static_cast<float>(b)}, brightness};
    case Flonket::Stone:
        return {false, {0, 0, 0}, 2, {g, g, g}, 0.0f};
    default: // the changer shows the picture it has cycled to
        return {false, {0, 0, 0}, cycle, {g, g, g}, 0.0f};
    }
}

const char *const TypePictures[] = {"./data/images/flonket8.pcx", "./data/images/flonket10.pcx",
                                    "./data/images/flonket3.pcx", "./data/images/flonket9.pcx"};

// The picture of a piece painted by that look from the generated pictures, with the library's own
// routines: the sprite lit into a fresh copy of the type picture (the stone's is shown bare), that
// stretched over the fill, the two outlines, and a changer's mark over all of it.
BITMAP *expectedPicture(const Look &look, bool changer, int w, int h, int under)
{
    BITMAP *picture = load_bitmap(TypePictures[look.picture], nullptr);
    BITMAP *sprite = load_bitmap("./data/images/flonket_piece.pcx", nullptr);
    if (look.picture != 2) {
        set_trans_blender(static_cast<int>(look.tint[0]), static_cast<int>(look.tint[1]),
                          static_cast<int>(look.tint[2]), 0);
        draw_lit_sprite(picture, sprite, 13, 12, static_cast<int>(look.light * 255));
    }
    BITMAP *expected = create_bitmap(w, h);
    clear_to_color(expected, look.filled ? makecol(look.fill[0], look.fill[1], look.fill[2]) : under);
    stretch_sprite(expected, picture, 0, 0, w, h);
    rect(expected, 0, 0, w - 1, h - 1, makecol(0, 0, 0));
    rect(expected, 1, 1, w - 2, h - 2,
         makecol(static_cast<int>(look.tint[0] * 0.25f), static_cast<int>(look.tint[1] * 0.25f),
                 static_cast<int>(look.tint[2] * 0.25f)));
    if (changer) {
        BITMAP *mark = load_bitmap("./data/images/flonket_changer.pcx", nullptr);
        stretch_sprite(expected, mark, 0, 0, w, h);
        destroy_bitmap(mark);
    }
    destroy_bitmap(sprite);
    destroy_bitmap(picture);
    return expected;
}

using PieceLooksOnEveryPath = OnEveryPixelPath<PieceLooksTest>;

// Every type at HIGH (the framed picture, two pixels in) and at LOW (the picture itself), lit and
// glowing: the cell on the canvas is the expected picture pixel for pixel, on every pixel path.
TEST_P(PieceLooksOnEveryPath, EachTypeShowsItsOwnPictureTintAndGlow)
{
    const struct {
        const char *name;
        int type, cycle;
    } types[] = {{"plain", Flonket::Plain, 0},
                 {"double", Flonket::Double, 0},
                 {"tenfold", Flonket::Tenfold, 0},
                 {"stone", Flonket::Stone, 0},
                 {"changer as plain", Flonket::Changer, 0},
                 {"changer as double", Flonket::Changer, 1},
                 {"changer as stone", Flonket::Changer, 2}};
    const struct {
        float brightness, glow;
    } lights[] = {{1.0f, 0.0f}, {0.6f, 1.0f}, {0.45f, 0.4f}};
    const int background = makecol(40, 80, 120), under = makecol(10, 200, 30);
    BITMAP *canvas = create_bitmap(365, 365);
    for (const char *level : {"HIGH", "LOW"}) {
        std::strcpy(settings->level, level);
        const int offset = settings->isLow() ? 0 : 2;
        for (const auto &t : types)
            for (const auto &light : lights) {
                Flonket *piece = paintedPiece(t.type, light.brightness, light.glow);
                piece->setColourForTest(t.cycle);
                // What a stone or changer keeps under the see-through parts of its picture.
                clear_to_color(piece->picture(), under);
                piece->forgetPaintForTest();
                clear_to_color(canvas, background);
                piece->draw(canvas);
                BITMAP *expected = expectedPicture(lookOf(t.type, t.cycle, light.brightness, light.glow),
                                                   t.type == Flonket::Changer, piece->width(), piece->height(), under);
                int wrong = 0, firstX = -1, firstY = -1, shown = 0, wanted = 0;
                for (int y = 0; y < piece->height(); ++y)
                    for (int x = 0; x < piece->width(); ++x) {
                        const int want = getpixel(expected, x, y);
                        const int is = getpixel(canvas, piece->left() + offset + x, piece->top() + offset + y);
                        if (is != (want == Mask ? background : want) && wrong++ == 0) {
                            firstX = x;
                            firstY = y;
                            shown = is;
                            wanted = want;
                        }
                    }
                EXPECT_EQ(wrong, 0) << t.name << " at " << level << ", brightness " << light.brightness << ", glow "
                                    << light.glow << ": first at " << firstX << ", " << firstY << " shows " << std::hex
                                    << shown << " instead of " << wanted;
                destroy_bitmap(expected);
            }
    }
    destroy_bitmap(canvas);
}

INSTANTIATE_ON_EVERY_PIXEL_PATH(PieceLooksOnEveryPath);

// The pulse: every third tick the brightness climbs by 0.05 to 1, then sinks by 0.02 to 0.4, and
// never below the glow while sinking.
TEST_F(PieceLooksTest, ThePulseClimbsFastAndSinksSlowly)
{
    steadyLevel(5);
    Flonket *piece = board->piece(0, 0);
    const struct {
        float brightness;
        bool brightening;
        float glow;
        float after;
        bool brighteningAfter;
    } cases[] = {
        {0.5f, true, 0.0f, 0.55f, true},  {0.97f, true, 0.0f, 1.0f, false}, {0.7f, false, 0.0f, 0.68f, false},
        {0.41f, false, 0.0f, 0.4f, true}, {0.7f, false, 0.8f, 0.8f, false},
    };
    for (const auto &c : cases) {
        piece->setLookForTest(c.brightness, c.glow);
        piece->setBrighteningForTest(c.brightening);
        piece->makePulseDueForTest();
        piece->pulse();
        EXPECT_NEAR(piece->currentBrightness(), c.after, 1e-5)
            << c.brightness << (c.brightening ? " rising" : " sinking");
        EXPECT_EQ(piece->isBrightening(), c.brighteningAfter) << c.brightness;
        // Not again before three more ticks.
        const float now = piece->currentBrightness();
        piece->pulse();
        EXPECT_EQ(piece->currentBrightness(), now);
    }
}

// A changer shows each of the three pictures in turn, one every six ticks.
TEST_F(PieceLooksTest, AChangerCyclesEverySixTicks)
{
    steadyLevel(5);
    Flonket *piece = board->piece(0, 0);
    piece->setTypeForTest(Flonket::Changer);
    piece->restartColourCycleForTest(0, tickCount);
    int changes = 0, last = piece->colourCycle();
    for (int t = 0; t < 60; ++t) {
        ++tickCount;
        piece->cycleType();
        if (piece->colourCycle() != last) {
            ++changes;
            EXPECT_EQ(piece->colourCycle(), (last + 1) % 3);
            last = piece->colourCycle();
        }
    }
    EXPECT_EQ(changes, 10);
    EXPECT_EQ(piece->pieceType(), Flonket::Changer) << "it stays a changer for some fifty cycles";
}

// At the top of each breath a piece stirs the water at its four corners.
TEST_F(PieceLooksTest, BreathingStirsTheWaterAtTheCorners)
{
    std::strcpy(settings->level, "HIGH");
    game.water = std::make_unique<Water>("./data/images/border.pcx", "./data/images/vortec.pcx");
    Water *water = game.water.get();
    water->create(400, 400, 4, 1, 100);
    steadyLevel(5);
    Flonket *piece = board->piece(2, 2);
    for (int grid = 0; grid < 2; ++grid)
        std::memset(game.water->grid(grid), 0, sizeof(int16_t) * Water::GridSize * Water::GridSize);
    piece->setBreathForTest(1, false);
    piece->makeBreathDueForTest();
    piece->breathe();
    ASSERT_EQ(piece->currentInset(), 2);
    const float sx = game.water->width / 365.0f, sy = game.water->height / 365.0f;
    const int corners[4][2] = {{piece->left(), piece->top() + 2},
                               {piece->left() + piece->width(), piece->top() + 2},
                               {piece->left(), piece->top() + piece->height() + 2},
                               {piece->left() + piece->width(), piece->top() + piece->height() + 2}};
    for (const auto &corner : corners) {
        const int cx = static_cast<int>(corner[0] * sx), cy = static_cast<int>(corner[1] * sy);
        bool stirred = false;
        for (int grid = 0; grid < 2; ++grid)
            stirred = stirred || game.water->heights(grid)[Water::cell(cx, cy)] != 0;
        EXPECT_TRUE(stirred) << "corner " << corner[0] << ", " << corner[1];
    }
    game.water.reset();
}

// A piece coming up or going under is drawn translucent over the pool; a settled one opaque.
TEST_F(PieceLooksTest, AFadingPieceIsDrawnTranslucent)
{
    std::strcpy(settings->level, "HIGH");
    Flonket *piece = paintedPiece(Flonket::Plain, 1.0f, 0.0f);
    BITMAP *canvas = create_bitmap(400, 400);
    const int cx = piece->left() + piece->width() / 2, cy = piece->top() + piece->height() / 2;
    const struct {
        bool fading;
        int opacity;
    } cases[] = {{false, 255}, {true, 102}};
    for (const auto &c : cases) {
        clear_to_color(canvas, makecol(0, 0, 0));
        piece->setFadeForTest(c.fading, piece->isSinking(), c.opacity);
        piece->draw(canvas);
        const int drawn = getpixel(canvas, cx, cy),
                  own = getpixel(piece->framedPicture(), piece->width() / 2, piece->height() / 2);
        ASSERT_NE(own, Mask);
        if (!c.fading) {
            EXPECT_EQ(drawn, own) << "a settled piece is opaque";
        } else {
            // Over black, each channel is the piece's scaled by (opacity + 1) / 256.
            EXPECT_NEAR(getg(drawn), getg(own) * 103 / 256, 1) << "a fading piece shows the pool through it";
            EXPECT_LT(getg(drawn), getg(own));
        }
    }
    piece->setFadeForTest(false, piece->isSinking(), piece->currentOpacity());
    destroy_bitmap(canvas);
}

// Entering a sunk piece raises it as a new piece: its type is rolled again, not kept.
TEST_F(PieceLooksTest, ARaisedPieceRollsANewType)
{
    steadyLevel(5);
    Flonket *piece = board->piece(2, 2);
    piece->setTypeForTest(Flonket::Stone);
    piece->setFloatingForTest(false);
    piece->setFadeForTest(false, true, piece->currentOpacity());
    pointOff();
    tick();
    pointAtPiece(2, 2);
    tick(2);
    ASSERT_TRUE(piece->isFloating());
    // At level 1 a piece is plain, or one time in a hundred tenfold.
    EXPECT_TRUE(piece->pieceType() == Flonket::Plain || piece->pieceType() == Flonket::Tenfold) << piece->pieceType();
}

} // namespace
