/*
 * Draws a prepared board into memory bitmaps and checks the colour of chosen pixels. The canvas is
 * filled with a water colour beforehand, so a pixel that still has it was not drawn on. Pieces and
 * the flash are looked for on that canvas, bonus items and the help button on the back buffer.
 */
#include "BoardFixture.h"

#include <allegro.h>
#include <cstring>

#include "app/Game.h"
#include "app/Settings.h"
#include "board/Board.h"
#include "board/Bonus.h"
#include "board/Flonket.h"

namespace
{

class BoardDrawingTest : public BoardFixture
{
  protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        // The detail level lives in the global settings and one test overwrites it, so it is saved
        // here and put back in TearDown.
        std::strcpy(savedLevel, settings->level);
        game.boardCanvas = create_bitmap(400, 400);
        water = makecol(10, 70, 110);
        clear_to_color(game.boardCanvas, water);
    }
    void TearDown() override
    {
        std::strcpy(settings->level, savedLevel);
        destroy_bitmap(game.boardCanvas);
        // Cleared so that the global game does not keep a pointer to the destroyed bitmap.
        game.boardCanvas = nullptr;
        BoardFixture::TearDown();
    }

    // Whether any pixel of the rectangle differs from the colour.
    static bool anyPixelOtherThan(BITMAP *bitmap, int x, int y, int w, int h, int colour)
    {
        // The far edges are exclusive: x 120 with width 52 covers 120 to 171.
        for (int i = x; i < x + w; ++i)
            for (int j = y; j < y + h; ++j)
                if (getpixel(bitmap, i, j) != colour)
                    return true;
        return false;
    }

    char savedLevel[32] = {};
    int water = 0;
};

TEST_F(BoardDrawingTest, PiecesFloatOverTheWaterAtTheirPlaces)
{
    steadyLevel(5);
    board->piece(4, 4)->setFloatingForTest(false);
    board->draw();
    BITMAP *canvas = board->canvas();
    // Between the pieces the water shows through.
    EXPECT_EQ(getpixel(canvas, 5, 5), water);
    // The first outline ends at 70 and the next begins at 88, so 75 lies in the gap.
    EXPECT_EQ(getpixel(canvas, 75, 40), water);
    // With no inset a piece's black outline lies two pixels inside its breathing frame.
    EXPECT_EQ(getpixel(canvas, 17, 17), water);
    EXPECT_EQ(getpixel(canvas, 19, 19), makecol(0, 0, 0));
    EXPECT_EQ(getpixel(canvas, 19 + 51, 19 + 51), makecol(0, 0, 0));
    // The second column starts at 86, 69 pixels after the first at 17. The fifth starts at 17 + 4
    // * 69 = 293, the corner used for the sunk piece.
    EXPECT_EQ(getpixel(canvas, 86 + 2, 17 + 2), makecol(0, 0, 0));
    // A sunk piece is not drawn.
    EXPECT_FALSE(anyPixelOtherThan(canvas, 293, 293, 52, 52, water));
}

TEST_F(BoardDrawingTest, LowDetailDrawsPiecesWithoutTheFrame)
{
    std::strcpy(settings->level, "LOW");
    steadyLevel(5);
    board->draw();
    // Without the frame the outline moves out by two pixels, from 19 to 17.
    EXPECT_EQ(getpixel(board->canvas(), 17, 17), makecol(0, 0, 0));
    EXPECT_EQ(getpixel(board->canvas(), 16, 16), water);
}

TEST_F(BoardDrawingTest, FlashCircleOverTheBoard)
{
    steadyLevel(5);
    board->setFlashForTest(255, 50, tickCount);
    board->draw();
    // The three points lie 0, 45 and 60 pixels from (200, 200), on either side of the 50 passed
    // in.
    EXPECT_EQ(getpixel(board->canvas(), 200, 200), makecol(0, 100, 0));
    EXPECT_EQ(getpixel(board->canvas(), 200, 245), makecol(0, 100, 0));
    EXPECT_NE(getpixel(board->canvas(), 200, 260), makecol(0, 100, 0));
}

TEST_F(BoardDrawingTest, ItemsDrawnOnTheBackBufferUnlessTheFlashIsOn)
{
    steadyLevel(5);
    Bonus *bomb = board->bonus(2);
    // The position is in board coordinates: 100, 120 appears on the screen at 120, 140.
    bomb->setup(Bonus::Bomb, "./data/images/bomb.pcx", 100, 120, 32, 32, 4, board->cellSize());
    const int black = makecol(0, 0, 0);
    clear_to_color(buffer, black);
    board->drawBonuses(buffer);
    // On the board an item fills a cell, 20 pixels in from the screen corner.
    EXPECT_TRUE(anyPixelOtherThan(buffer, 120, 140, 52, 52, black));
    EXPECT_FALSE(anyPixelOtherThan(buffer, 0, 0, 640, 140, black));
    EXPECT_FALSE(anyPixelOtherThan(buffer, 120 + 52, 140, 100, 52, black));

    // The item drawn before is wiped, so anything found now was drawn during the flash.
    clear_to_color(buffer, black);
    board->startFlash();
    board->drawBonuses(buffer);
    EXPECT_FALSE(anyPixelOtherThan(buffer, 0, 0, 640, 480, black));
}

TEST_F(BoardDrawingTest, HelpButtonFrame)
{
    steadyLevel(5);
    clear_to_color(buffer, makecol(0, 0, 0));
    board->drawHelp(buffer);
    // The frame has two shades, the outer at the corner and a slightly bluer one a pixel further
    // in; (630, 470) is its opposite corner.
    EXPECT_EQ(getpixel(buffer, 440, 410), makecol(135, 206, 235));
    EXPECT_EQ(getpixel(buffer, 441, 411), makecol(135, 206, 250));
    EXPECT_EQ(getpixel(buffer, 630, 470), makecol(135, 206, 235));
}

} // namespace
