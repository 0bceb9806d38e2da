#include "BoardFixture.h"

#include "app/Game.h"
#include "board/Board.h"
#include "board/Flonket.h"
#include "level/Penalty.h"

namespace
{

struct LayoutCase {
    int n;
    int cell;
    int gap;
};

// The sizes a player sees on the 365-pixel board, for every grid the game can reach.
const LayoutCase Layouts[] = {
    {5, 52, 17}, {6, 45, 13}, {7, 40, 10}, {8, 36, 8},  {9, 33, 6},  {10, 30, 5}, {11, 28, 4}, {12, 26, 4}, {13, 24, 3},
    {14, 22, 3}, {15, 21, 3}, {16, 20, 2}, {17, 19, 2}, {18, 18, 2}, {19, 17, 2}, {20, 16, 2}, {21, 15, 2}, {22, 15, 1},
    {23, 14, 1}, {24, 14, 1}, {25, 13, 1}, {26, 13, 1}, {27, 12, 1}, {28, 12, 1}, {29, 11, 1}, {30, 11, 1},
};

using BoardLayoutTest = BoardFixture;

TEST_F(BoardLayoutTest, CellAndGapForEveryGridSize)
{
    for (const LayoutCase &layout : Layouts) {
        board->newLevel(layout.n, 0.7f, 1800);
        EXPECT_EQ(board->cellSize(), layout.cell) << "n = " << layout.n;
        EXPECT_EQ(board->pieceGap(), layout.gap) << "n = " << layout.n;
        // Every piece sits on the grid and the last one ends inside the canvas.
        const Flonket *last = board->piece(layout.n - 1, layout.n - 1);
        EXPECT_EQ(last->left(), layout.gap + (layout.n - 1) * (layout.gap + layout.cell)) << "n = " << layout.n;
        EXPECT_LE(last->left() + last->width(), 365) << "n = " << layout.n;
    }
}

TEST_F(BoardLayoutTest, FiveByFivePiecePositions)
{
    board->newLevel(5, 0.7f, 1800);
    const Flonket *first = board->piece(0, 0);
    const Flonket *last = board->piece(4, 4);
    EXPECT_EQ(first->left(), 17);
    EXPECT_EQ(first->top(), 17);
    EXPECT_EQ(last->left(), 293);
    EXPECT_EQ(last->top(), 293);
    EXPECT_EQ(last->left() + last->width(), 345);
    // Columns run along x and rows along y.
    EXPECT_EQ(board->piece(1, 0)->left(), 86);
    EXPECT_EQ(board->piece(1, 0)->top(), 17);
    EXPECT_EQ(board->piece(0, 1)->left(), 17);
    EXPECT_EQ(board->piece(0, 1)->top(), 86);
}

TEST_F(BoardLayoutTest, CountIsClampedAndAnEmptyBoardKeepsTheLayout)
{
    board->newLevel(45, 0.7f, 1800);
    EXPECT_EQ(board->gridSize(), 30);
    EXPECT_EQ(board->cellSize(), 11);

    board->newLevel(7, 0.7f, 1800);
    board->newLevel(-3, 0.7f, 1800);
    EXPECT_EQ(board->gridSize(), 0);
    EXPECT_EQ(board->cellSize(), 40);
    EXPECT_EQ(board->pieceGap(), 10);
    EXPECT_EQ(board->columnAt(100, 100), -1);
    EXPECT_EQ(board->rowAt(100, 100), -1);
}

TEST_F(BoardLayoutTest, EmptyBoardEndsAtTheFirstUpdate)
{
    board->newLevel(0, 0.7f, 1800);
    ASSERT_TRUE(board->isRunning());
    tick();
    EXPECT_FALSE(board->isRunning());
    // Nothing is under water on a board with no pieces.
    EXPECT_EQ(board->shareSunk(), 0.0f);
    EXPECT_EQ(game.penalty->targetX, 120);
}

TEST_F(BoardLayoutTest, PieceUnderAPoint)
{
    board->newLevel(5, 0.7f, 1800);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            board->piece(i, j)->setInsetForTest(0);
    // Inside piece (2, 3).
    EXPECT_EQ(board->columnAt(2 * 69 + 17 + 10, 3 * 69 + 17 + 10), 2);
    EXPECT_EQ(board->rowAt(2 * 69 + 17 + 10, 3 * 69 + 17 + 10), 3);
    // The wide test reaches 9 pixels past a piece's right edge: x = 17 + 52 + 9 = 78 still hits
    // column 0, and the next column's reach starts at 86 - 5 = 81.
    EXPECT_EQ(board->columnAt(78, 30), 0);
    EXPECT_EQ(board->columnAt(81, 30), 1);
    // In the gap that no wide test covers, both answers are the last column and row.
    EXPECT_EQ(board->columnAt(79, 30), 4);
    EXPECT_EQ(board->rowAt(79, 30), 4);
    EXPECT_EQ(board->columnAt(30, 80), 4);
    // Off the board altogether.
    EXPECT_EQ(board->columnAt(-50, -50), 4);
}

TEST_F(BoardLayoutTest, BestChainSurvivesANewLevel)
{
    steadyLevel(5);
    pointAtPiece(0, 0);
    tick();
    pointAtPiece(1, 0);
    tick();
    ASSERT_EQ(board->bestChainLength(), 2);
    board->newLevel(5, 0.7f, 1800);
    EXPECT_EQ(board->chainLength(), 0);
    EXPECT_EQ(board->bestChainLength(), 2);
}

} // namespace
