// What the player sees of pieces as a level starts and as they go under: no mask-coloured flash in a
// fade-in, and a sunk piece that never passes for a stone floating on the surface.

#include <allegro.h>
#include <cmath>
#include <cstdlib>
#include <string>

#include "GameSession.h"
#include "app/Game.h"
#include "board/Board.h"
#include "board/Flonket.h"
#include "level/Penalty.h"

namespace
{

const int BoardLeft = 25; // the "Board" panel on the screen
const int BoardTop = 25;

class PieceFramesTest : public GameSession
{
  protected:
    // Pixels of the board panel with the mask's hue, even blended translucent over the pool: red and
    // blue both well above green. Nothing of the pool or the pieces has it.
    static int maskHuedPixels()
    {
        int count = 0;
        for (int y = BoardTop; y < BoardTop + 365; ++y)
            for (int x = BoardLeft; x < BoardLeft + 365; ++x) {
                const int c = getpixel(buffer, x, y);
                const int r = getr(c), g = getg(c), b = getb(c);
                if (r > g + 24 && b > g + 24)
                    ++count;
            }
        return count;
    }

    // Mean colour of a piece's cell as the back buffer shows it.
    static void cellMean(const Flonket *piece, double mean[3])
    {
        mean[0] = mean[1] = mean[2] = 0;
        for (int y = 0; y < piece->height(); ++y)
            for (int x = 0; x < piece->width(); ++x) {
                const int c = getpixel(buffer, BoardLeft + piece->left() + x, BoardTop + piece->top() + y);
                mean[0] += getr(c);
                mean[1] += getg(c);
                mean[2] += getb(c);
            }
        for (int i = 0; i < 3; ++i)
            mean[i] /= piece->width() * piece->height();
    }
};

// The pointer rests on the board as level 1 ends, and the pieces near it keep their glow into level 2,
// which starts with the pointer off the board. No frame of their fade-in, nor the water under a piece that sinks during
// it, may show the mask's magenta or purple.
TEST_F(PieceFramesTest, AFadeInNeverShowsTheMaskColour)
{
    clickNewGame();
    for (int t = 0; t < 30; ++t) {
        EXPECT_EQ(maskHuedPixels(), 0) << "level 1, frame " << t;
        step();
    }
    ASSERT_TRUE(clearBoard(secondsToTicks(game.levelSeconds) - 60));
    // In the gap between four pieces: near enough to make them glow, touching none.
    Flonket *middle = game.board->piece(2, 2);
    const int gap = game.board->piece(3, 3)->left() - middle->left() - middle->width();
    const int restX = pieceScreenX(middle) + middle->width() / 2 + gap / 2;
    const int restY = pieceScreenY(middle) + middle->height() / 2 + gap / 2;
    pointAt(restX, restY);
    ASSERT_TRUE(
        stepUntil([] { return !game.board->isRunning() && game.penalty->panelX() == 120; }, secondsToTicks(40)));
    Penalty *chooser = game.penalty.get();
    clickAt(chooser->panelX() + chooser->placeX[3] + 16, chooser->panelY + chooser->placeY[3] + 16);
    // Off the board as the next level comes up: the glow the pieces kept fades slowly.
    pointAt(600, 240);
    ASSERT_TRUE(stepUntil([] { return game.level == 2; }, 400));
    bool glowing = false;
    for (int t = 0; t < 40; ++t) {
        glowing = glowing || middle->currentGlow() > 0.5f;
        EXPECT_EQ(maskHuedPixels(), 0) << "level 2, frame " << t;
        step();
    }
    EXPECT_TRUE(glowing) << "the piece under the pointer came up glowing";
}

// At level 10 a stone floats among pieces that have sunk: their cells must differ plainly.
TEST_F(PieceFramesTest, AStoneAndASunkPieceLookApart)
{
    clickNewGame();
    game.level = 9;
    game.pieceLevel = 9;
    game.board->setLevel(10);
    game.nextLevel();
    ASSERT_EQ(game.level, 10);
    Board *board = game.board.get();
    // A piece coming up becomes the stone; the one beside it goes under.
    Flonket *stone = nullptr, *sunk = nullptr;
    for (int i = 0; i + 1 < board->gridSize() && !stone; ++i)
        for (int j = 0; j < board->gridSize() && !stone; ++j)
            if (board->piece(i, j)->isSteady()) {
                stone = board->piece(i, j);
                sunk = board->piece(i + 1, j);
            }
    ASSERT_NE(stone, nullptr);
    stone->setTypeForTest(Flonket::Stone);
    ASSERT_TRUE(stepUntil([&] { return stone->isSteady() && !stone->isFading(); }, 200));
    if (!sunk->isFloating() || !sunk->isSinking())
        sunk->sink();
    ASSERT_TRUE(stepUntil([&] { return !sunk->isFloating(); }, 200));
    steps(30);
    ASSERT_EQ(stone->pieceType(), Flonket::Stone);
    ASSERT_FALSE(sunk->isFloating());
    double stoneMean[3], sunkMean[3];
    cellMean(stone, stoneMean);
    cellMean(sunk, sunkMean);
    const double distance =
        std::sqrt(std::pow(stoneMean[0] - sunkMean[0], 2) + std::pow(stoneMean[1] - sunkMean[1], 2) +
                  std::pow(stoneMean[2] - sunkMean[2], 2));
    EXPECT_GE(distance, 60.0) << "stone " << stoneMean[0] << ", " << stoneMean[1] << ", " << stoneMean[2] << "; sunk "
                              << sunkMean[0] << ", " << sunkMean[1] << ", " << sunkMean[2];
    // A picture of the frame where VIVIDURA_PICTURE_DIR asks for one.
    if (const char *dir = std::getenv("VIVIDURA_PICTURE_DIR"))
        save_bitmap((std::string(dir) + "/level10.pcx").c_str(), buffer, nullptr);
}

} // namespace
