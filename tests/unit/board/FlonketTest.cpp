/*
 * Tests a single piece: the random choice of its type, its breathing, fading and glow, its sinking
 * into the water and the areas in which it notices the pointer. Most tests settle a board with
 * steadyLevel, take one piece from it, force the state they need through the ForTest setters and
 * then call one step method directly. These steps depend on tickCount, so a test must raise it
 * before a call for the step to be due. The type tests script the random draws in the order the
 * piece makes them, and that order changes with the level.
 */
#include "BoardFixture.h"

#include <allegro.h>
#include <vector>

#include "ScriptedRand.h"
#include "app/Game.h"
#include "board/Board.h"
#include "board/Flonket.h"
#include "water/Water.h"

namespace
{

using FlonketTest = BoardFixture;

// Each count is out of the hundred values of that type's own draw, with the other draws choosing
// nothing.
struct TypeShare {
    int level;
    int doubles;
    int changers;
    int stones;
};

// How many of the hundred values of rand() % 100 choose each special type, by level.
const TypeShare TypeShares[] = {
    {1, 0, 0, 0},   {5, 0, 0, 0},    {6, 1, 0, 0},    {7, 1, 0, 0},    {8, 2, 1, 0},
    {9, 2, 1, 0},   {10, 3, 2, 1},   {11, 3, 2, 1},   {15, 6, 4, 3},   {20, 8, 7, 6},
    {23, 10, 8, 8}, {25, 11, 10, 8}, {30, 11, 12, 8}, {37, 11, 16, 8}, {60, 11, 16, 8},
};

// Rolls a piece's type at a level with the given draw for one of the special types, every other
// draw choosing nothing. Draw 0 is the bonus chance, 1 the tenfold, 2.. the special types in turn.
int rollWith(Flonket &piece, int level, int drawIndex, int value)
{
    game.level = level;
    piece.setLevelForTest(level);
    // 99 lies above the largest share of any type, so it chooses nothing. The tenfold draw needs 0
    // here, because its one hit is the value 1.
    std::vector<int> draws = {99, 0};
    if (level >= 6)
        draws.push_back(99);
    if (level >= 8)
        draws.push_back(99);
    if (level >= 10)
        draws.push_back(99);
    // An index past the draws made at this level is ignored, and the piece is then rolled with
    // nothing chosen.
    if (drawIndex < static_cast<int>(draws.size()))
        draws[drawIndex] = value;
    for (int draw : draws)
        scriptRand({draw});
    piece.rollType();
    // A value left over would mean that the piece made fewer draws than its level calls for, and
    // the later ones would have been read for the wrong type.
    EXPECT_EQ(randDrawsLeft(), 0) << "level " << level;
    clearRandScript();
    return piece.pieceType();
}

TEST_F(FlonketTest, TypeRollByLevel)
{
    Flonket piece;
    for (const TypeShare &share : TypeShares) {
        int doubles = 0, changers = 0, stones = 0;
        for (int value = 0; value < 100; ++value) {
            // A type's draw is made from its own level on: 6 for the double, 8 for the changer, 10
            // for the stone. Below that the count stays 0, as the table expects.
            if (share.level >= 6)
                doubles += rollWith(piece, share.level, 2, value) == Flonket::Double;
            if (share.level >= 8)
                changers += rollWith(piece, share.level, 3, value) == Flonket::Changer;
            if (share.level >= 10)
                stones += rollWith(piece, share.level, 4, value) == Flonket::Stone;
        }
        EXPECT_EQ(doubles, share.doubles) << "level " << share.level;
        EXPECT_EQ(changers, share.changers) << "level " << share.level;
        EXPECT_EQ(stones, share.stones) << "level " << share.level;
    }
    // The lowest values are the ones that choose: at level 6 only 0 makes a double.
    EXPECT_EQ(rollWith(piece, 6, 2, 0), Flonket::Double);
    EXPECT_EQ(rollWith(piece, 6, 2, 1), Flonket::Plain);
    // A later type overrides an earlier one.
    scriptRand({99, 1, 0, 0, 0});
    // With these draws all four types hit: 1 for the tenfold and 0 for the double, the changer and
    // the stone. The stone is drawn last, so it stays.
    game.level = 10;
    piece.setLevelForTest(10);
    piece.rollType();
    EXPECT_EQ(piece.pieceType(), Flonket::Stone);
}

TEST_F(FlonketTest, TenfoldOnlyOnValueOne)
{
    Flonket piece;
    int tenfold = 0;
    // Two hundred values show that the draw is taken modulo 100, so that 101 hits as 1 does.
    for (int value = 0; value < 200; ++value)
        tenfold += rollWith(piece, 1, 1, value) == Flonket::Tenfold;
    EXPECT_EQ(tenfold, 2); // 1 and 101
    EXPECT_EQ(rollWith(piece, 1, 1, 1), Flonket::Tenfold);
}

TEST_F(FlonketTest, BreathingSwingsBetweenMinusTwoAndTwo)
{
    steadyLevel(5);
    Flonket *piece = board->piece(2, 2);
    piece->setBreathForTest(0, true);
    int lowest = 0, highest = 0, steps = 0;
    // 320 ticks give 20 steps. A full swing from one end to the other and back takes 8 steps of
    // one pixel, so both ends are reached whichever way the piece starts.
    for (int t = 0; t < 16 * 20; ++t) {
        ++tickCount;
        const int before = piece->currentInset();
        piece->breathe();
        steps += piece->currentInset() != before;
        lowest = std::min(lowest, piece->currentInset());
        highest = std::max(highest, piece->currentInset());
    }
    EXPECT_EQ(lowest, -2);
    EXPECT_EQ(highest, 2);
    EXPECT_EQ(steps, 20); // one step every 16 ticks
}

// The inset starts at 1 and drops by one per fade step until it stops at -1, while the opacity
// climbs by 51 a step: 5 x 51 = 255, which ends the fade.
TEST_F(FlonketTest, FadingInNeverTakesTheInsetBelowMinusOne)
{
    steadyLevel(5);
    Flonket *piece = board->piece(0, 0);
    piece->setFadeForTest(true, false, 0);
    piece->setInsetForTest(1);
    std::vector<int> insets;
    for (int step = 0; step < 5; ++step) {
        tickCount += 5;
        piece->fadeStep();
        insets.push_back(piece->currentInset());
    }
    EXPECT_EQ(insets, (std::vector<int>{0, -1, -1, -1, -1}));
    EXPECT_EQ(piece->currentOpacity(), 255);
    EXPECT_FALSE(piece->isFading());
}

TEST_F(FlonketTest, GlowGrowsAtTheCentreUpToOne)
{
    steadyLevel(5);
    Flonket *piece = board->piece(1, 1);
    piece->setLookForTest(0.4f, 0);
    const int cx = piece->left() + piece->width() / 2;
    const int cy = piece->top() + piece->height() / 2;
    ++tickCount;
    piece->glowNear(cx, cy);
    EXPECT_FLOAT_EQ(piece->currentGlow(), 0.05f);
    EXPECT_FLOAT_EQ(piece->currentBrightness(), 0.6f);
    EXPECT_FALSE(piece->isBrightening());
    // Only once per tick.
    piece->glowNear(cx, cy);
    EXPECT_FLOAT_EQ(piece->currentGlow(), 0.05f);
    // Thirty more steps of 0.05 would bring the glow to 1.55, so this checks the cap at 1.
    for (int t = 0; t < 30; ++t) {
        ++tickCount;
        piece->glowNear(cx, cy);
    }
    EXPECT_FLOAT_EQ(piece->currentGlow(), 1.0f);
    EXPECT_FLOAT_EQ(piece->currentBrightness(), 1.0f);
}

TEST_F(FlonketTest, GlowRadiusIsStrict)
{
    steadyLevel(5);
    Flonket *piece = board->piece(1, 1);
    const int cx = piece->left() + piece->width() / 2;
    const int cy = piece->top() + piece->height() / 2;
    piece->setLookForTest(piece->currentBrightness(), 0.5f);
    ++tickCount;
    // The radius is three piece widths, 156 pixels for a 52-pixel cell. At exactly 156 the piece
    // is outside and loses 0.021; one pixel nearer it gains the full 0.05.
    piece->glowNear(cx + 3 * piece->width(), cy);
    EXPECT_FLOAT_EQ(piece->currentGlow(), 0.5f - 0.021f);
    ++tickCount;
    piece->glowNear(cx + 3 * piece->width() - 1, cy);
    EXPECT_FLOAT_EQ(piece->currentGlow(), 0.5f - 0.021f + 0.05f);
    piece->setLookForTest(piece->currentBrightness(), 0.01f);
    ++tickCount;
    // Losing 0.021 from 0.01 would go below zero, so the glow has to stop at 0.
    piece->glowNear(cx, cy + 500);
    EXPECT_FLOAT_EQ(piece->currentGlow(), 0.0f);
}

TEST_F(FlonketTest, PieceSetUpSinkingGoesUnderInFiveStepsUntouched)
{
    steadyLevel(5);
    Flonket *piece = board->piece(3, 1);
    // Passing false sets the piece up already sinking: it still floats, but isn't steady, and goes
    // under without a touch.
    piece->setup(piece->left(), piece->top(), piece->width(), piece->height(), false, 1);
    ASSERT_TRUE(piece->isFloating());
    ASSERT_FALSE(piece->isSteady());
    // Drawing it shows it as a double, whatever it rolled.
    piece->draw(board->canvas());
    EXPECT_EQ(piece->pieceType(), Flonket::Double);
    for (int step = 1; step <= 4; ++step) {
        tickCount += 5;
        // The pointer is kept far off, so the fade is the piece's own doing.
        piece->update(-500, -500);
        EXPECT_TRUE(piece->isFloating()) << "step " << step;
        // The opacity runs 204, 153, 102, 51, and the fifth step takes it to 0. Until then the
        // piece counts as floating.
        EXPECT_EQ(piece->currentOpacity(), 255 - 51 * step);
    }
    tickCount += 4;
    piece->update(-500, -500);
    EXPECT_TRUE(piece->isFloating()) << "a fade step is due only after five ticks";
    tickCount += 1;
    piece->update(-500, -500);
    EXPECT_FALSE(piece->isFloating());
    EXPECT_EQ(piece->currentOpacity(), 0);
    EXPECT_EQ(piece->chimeFrequency(), 1000);
}

TEST_F(FlonketTest, SunkPieceLeavesItsPictureInTheWater)
{
    game.water = std::make_unique<Water>("./data/images/border.pcx", "./data/images/vortec.pcx");
    Water *water = game.water.get();
    water->create(400, 400, 4, 1, 100);
    steadyLevel(5);
    Flonket *piece = board->piece(0, 0); // (17, 17), 52 x 52
    // At opacity 51 the piece is one fade step from going under, and that last step is when it
    // puts its picture into the water.
    piece->setFadeForTest(true, true, 51);
    piece->repaint();
    tickCount += 5;
    piece->fadeStep();
    ASSERT_FALSE(piece->isFloating());

    // 400 / 365 of (17, 17 + 5, 52, 52), each truncated: (18, 24, 56, 56).
    const int mask = makecol(255, 0, 255);
    BITMAP *layer = water->boardLayer;
    // The first three points are the two far corners and the middle of the picture. The four after
    // them lie one pixel outside its left, top, right and bottom edges, so a shift or a wrong size
    // by a pixel shows up.
    EXPECT_NE(getpixel(layer, 18, 24), mask);
    EXPECT_NE(getpixel(layer, 18 + 55, 24 + 55), mask);
    EXPECT_NE(getpixel(layer, 46, 52), mask);
    EXPECT_EQ(getpixel(layer, 17, 30), mask);
    EXPECT_EQ(getpixel(layer, 30, 23), mask);
    EXPECT_EQ(getpixel(layer, 18 + 56, 30), mask);
    EXPECT_EQ(getpixel(layer, 30, 24 + 56), mask);

    game.water.reset();
}

// The expected answers of inTouchArea and of the wider contains for one point.
struct HitCase {
    int px, py;
    bool touch;
    bool wide;
};

TEST_F(FlonketTest, HitTestsAreStrict)
{
    Flonket piece;
    piece.placeForTest(100, 100, 40, 40);
    // The bounds move with the inset, so it is fixed before they are checked.
    piece.setInsetForTest(1);
    // Touch area: 100 < x < 144; wide test: 95 < x < 149 (the same on y).
    const HitCase cases[] = {
        {100, 120, false, true}, {101, 120, true, true},   {143, 120, true, true},  {144, 120, false, true},
        {120, 100, false, true}, {120, 101, true, true},   {120, 143, true, true},  {120, 144, false, true},
        {95, 120, false, false}, {96, 120, false, true},   {148, 120, false, true}, {149, 120, false, false},
        {120, 95, false, false}, {120, 149, false, false}, {101, 101, true, true},  {143, 143, true, true},
    };
    for (const HitCase &hit : cases) {
        EXPECT_EQ(piece.inTouchArea(hit.px, hit.py), hit.touch) << hit.px << ", " << hit.py;
        EXPECT_EQ(piece.contains(hit.px, hit.py), hit.wide) << hit.px << ", " << hit.py;
    }
    // The wide test does not care whether the piece floats.
    piece.setFloatingForTest(false);
    // A point can therefore be matched to a sunk piece as well.
    EXPECT_TRUE(piece.contains(120, 120));
}

} // namespace

namespace
{

// Builds the expected picture by hand and compares it pixel by pixel with what the set-up painted.
// The colour index is 0 and the glow is 0, to match the zeros given to paintPiece.
TEST_F(FlonketTest, NewChangerShowsTheWaterThroughItsPicture)
{
    steadyLevel(5, 8);
    Flonket *piece = board->piece(1, 2);
    piece->setColourForTest(0);
    piece->setLookForTest(piece->currentBrightness(), 0);
    // Five draws of the set-up, then: no item, no tenfold, no double, a changer.
    scriptRand({0, 0, 0, 0, 0, 99, 0, 99, 0});
    piece->setup(piece->left(), piece->top(), piece->width(), piece->height(), true, 8);
    ASSERT_EQ(piece->pieceType(), Flonket::Changer);
    BITMAP *expected = create_bitmap(piece->width(), piece->height());
    // Starting from the mask colour keeps the see-through parts of the picture as mask, so the
    // comparison covers them too.
    clear_to_color(expected, makecol(255, 0, 255));
    board->paintPiece(expected, 0, 0, 0, 0, 0);
    // The changer's mark lies over whatever picture it shows.
    BITMAP *mark = load_bitmap("./data/images/flonket_changer.pcx", nullptr);
    ASSERT_NE(mark, nullptr);
    stretch_sprite(expected, mark, 0, 0, expected->w, expected->h);
    destroy_bitmap(mark);
    int differing = 0;
    for (int i = 0; i < piece->width(); ++i)
        for (int j = 0; j < piece->height(); ++j)
            differing += getpixel(piece->picture(), i, j) != getpixel(expected, i, j);
    EXPECT_EQ(differing, 0);
    destroy_bitmap(expected);
}

} // namespace
