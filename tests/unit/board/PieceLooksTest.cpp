// How a piece looks as it lives: its pulse, a changer's cycling, the ripples its breathing makes,
// drawn translucent while it fades; raised, it is a new piece.

#include "BoardFixture.h"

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
        piece->type = type;
        piece->sinking = 0;
        piece->brightness = brightness;
        piece->glow = glow;
        // The type pictures are shared and lit afresh by every piece that paints: paint this one last.
        piece->painted = false;
        piece->repaint();
        return piece;
    }

    char savedLevel[sizeof(Settings::level)] = {};
};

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
        piece->brightness = c.brightness;
        piece->brightening = c.brightening;
        piece->glow = c.glow;
        piece->pulseTick = tickCount - 3;
        piece->pulse();
        EXPECT_NEAR(piece->brightness, c.after, 1e-5) << c.brightness << (c.brightening ? " rising" : " sinking");
        EXPECT_EQ(piece->brightening != 0, c.brighteningAfter) << c.brightness;
        // Not again before three more ticks.
        const float now = piece->brightness;
        piece->pulse();
        EXPECT_EQ(piece->brightness, now);
    }
}

// A changer shows each of the three pictures in turn, one every six ticks.
TEST_F(PieceLooksTest, AChangerCyclesEverySixTicks)
{
    steadyLevel(5);
    Flonket *piece = board->piece(0, 0);
    piece->type = Flonket::Changer;
    piece->cycle = 0;
    piece->cycles = 0;
    piece->cycleTick = tickCount;
    int changes = 0, last = piece->cycle;
    for (int t = 0; t < 60; ++t) {
        ++tickCount;
        piece->cycleType();
        if (piece->cycle != last) {
            ++changes;
            EXPECT_EQ(piece->cycle, (last + 1) % 3);
            last = piece->cycle;
        }
    }
    EXPECT_EQ(changes, 10);
    EXPECT_EQ(piece->type, Flonket::Changer) << "it stays a changer for some fifty cycles";
}

// At the top of each breath a piece stirs the water at its four corners.
TEST_F(PieceLooksTest, BreathingStirsTheWaterAtTheCorners)
{
    std::strcpy(settings->level, "HIGH");
    Water *water = new Water("./data/images/border.pcx", "./data/images/vortec.pcx");
    water->create(400, 400, 4, 1, 100);
    game.water = water;
    steadyLevel(5);
    Flonket *piece = board->piece(2, 2);
    for (int grid = 0; grid < 2; ++grid)
        std::memset(game.water->grid(grid), 0, sizeof(int16_t) * Water::GridSize * Water::GridSize);
    piece->inset = 1;
    piece->insetShrinking = 0;
    piece->breathTick = tickCount - 16;
    piece->breathe();
    ASSERT_EQ(piece->inset, 2);
    const float sx = game.water->width / 365.0f, sy = game.water->height / 365.0f;
    const int corners[4][2] = {{piece->x, piece->y + 2},
                               {piece->x + piece->w, piece->y + 2},
                               {piece->x, piece->y + piece->h + 2},
                               {piece->x + piece->w, piece->y + piece->h + 2}};
    for (const auto &corner : corners) {
        const int cx = static_cast<int>(corner[0] * sx), cy = static_cast<int>(corner[1] * sy);
        bool stirred = false;
        for (int grid = 0; grid < 2; ++grid)
            stirred = stirred || game.water->heights(grid)[Water::cell(cx, cy)] != 0;
        EXPECT_TRUE(stirred) << "corner " << corner[0] << ", " << corner[1];
    }
    game.water = nullptr;
    water->destroy();
    delete water;
}

// A piece coming up or going under is drawn translucent over the pool; a settled one opaque.
TEST_F(PieceLooksTest, AFadingPieceIsDrawnTranslucent)
{
    std::strcpy(settings->level, "HIGH");
    Flonket *piece = paintedPiece(Flonket::Plain, 1.0f, 0.0f);
    BITMAP *canvas = create_bitmap(400, 400);
    const int cx = piece->x + piece->w / 2, cy = piece->y + piece->h / 2;
    const struct {
        bool fading;
        int opacity;
    } cases[] = {{false, 255}, {true, 102}};
    for (const auto &c : cases) {
        clear_to_color(canvas, makecol(0, 0, 0));
        piece->fading = c.fading;
        piece->opacity = c.opacity;
        piece->draw(canvas);
        const int drawn = getpixel(canvas, cx, cy), own = getpixel(piece->frameImage, piece->w / 2, piece->h / 2);
        ASSERT_NE(own, Mask);
        if (!c.fading) {
            EXPECT_EQ(drawn, own) << "a settled piece is opaque";
        } else {
            // Over black, each channel is the piece's scaled by (opacity + 1) / 256.
            EXPECT_NEAR(getg(drawn), getg(own) * 103 / 256, 1) << "a fading piece shows the pool through it";
            EXPECT_LT(getg(drawn), getg(own));
        }
    }
    piece->fading = 0;
    destroy_bitmap(canvas);
}

// Entering a sunk piece raises it as a new piece: its type is rolled again, not kept.
TEST_F(PieceLooksTest, ARaisedPieceRollsANewType)
{
    steadyLevel(5);
    Flonket *piece = board->piece(2, 2);
    piece->type = Flonket::Stone;
    piece->floating = 0;
    piece->sinking = 1;
    piece->fading = 0;
    pointOff();
    tick();
    pointAtPiece(2, 2);
    tick(2);
    ASSERT_TRUE(piece->isFloating());
    // At level 1 a piece is plain, or one time in a hundred tenfold.
    EXPECT_TRUE(piece->type == Flonket::Plain || piece->type == Flonket::Tenfold) << piece->type;
}

} // namespace
