// A headless player: the real game from the title's New Game through levels, the chooser and the
// parameters every fifth level brings.

#include <allegro.h>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "GameSession.h"
#include "app/Game.h"
#include "board/Board.h"
#include "board/Flonket.h"
#include "level/Message.h"
#include "level/Penalty.h"
#include "level/Score.h"
#include "ui/Title.h"
#include "water/Water.h"

namespace
{

// What the rules say the score and the chain must be, touch by touch.
struct Referee {
    int score = 0;
    int chain = 0;
    int chainBase = 0;
    int chainStep = 10;
    int goals = 0;
    int penalties = 0;
    std::vector<std::pair<int, std::string>> words; // chain at which each word fired, and the word

    static const char *wordFor(int step)
    {
        static const char *const table[] = {"Good!",   "Nice!",     "Sweet!",    "Phat!",
                                            "Pow!",    "Mega!",     "Gnarly!!",  "Holy Cow!!",
                                            "Crazy!!", "Awesome!!", "Killer!!!", "IMPOSSIBLE!!!"};
        const int index = (step - 10) / 2;
        return index >= 0 && index < 12 ? table[index] : "Uber!!!";
    }

    void touch(bool floating, int type, int multiplier)
    {
        if (!floating) {
            score = std::max(0, score - 50 * multiplier);
            chain = chainBase = 0;
            chainStep = 10;
            ++penalties;
            return;
        }
        if (type == Flonket::Stone)
            return;
        chain += type == Flonket::Tenfold ? 10 : 1;
        score += chain * multiplier;
        if (chain >= chainBase + chainStep) {
            chainBase = chain;
            words.emplace_back(chain, wordFor(chainStep));
            chainStep += 2;
        }
    }
};

class PlayerTest : public GameSession
{
  protected:
    // One pass, with the goal bonus booked when the board pays it.
    void refereedStep()
    {
        const bool goalPending = game.board->goalWaiting() != 0;
        step();
        if (goalPending && !game.board->goalWaiting()) {
            referee.score += 50;
            ++referee.goals;
        }
    }

    // Onto the piece (out of it first when the pointer is still there): the board sees the pointer
    // enter on the next tick, which reads the input record.
    void touch(Flonket *piece)
    {
        if (piece == lastTouched) {
            pointAt(5, 5);
            refereedStep();
        }
        lastTouched = piece;
        pointAt(pieceScreenX(piece), pieceScreenY(piece));
        const bool floating = piece->isFloating();
        const int type = piece->pieceType();
        refereedStep();
        referee.touch(floating, type, game.level / 5 + 1);
        for (const std::unique_ptr<Message> &message : game.messages)
            if (message && message->startTick == tickCount)
                spawned.emplace_back(referee.chain, message->text);
        refereedStep();
        ASSERT_EQ(game.score->score, referee.score)
            << "after touching the piece at " << piece->left() << ", " << piece->top();
        ASSERT_EQ(game.board->chainLength(), referee.chain);
    }

    Referee referee;
    Flonket *lastTouched = nullptr;
    std::vector<std::pair<int, std::string>> spawned;
};

TEST_F(PlayerTest, PlaysLevelOneThenTakesACardAndReachesLevelsFiveAndTen)
{
    // The title's New Game action, on a known deal of the pieces.
    std::srand(2);
    game.title->handle(1);
    ASSERT_EQ(game.state(), GameState::Playing);
    ASSERT_EQ(game.level, 1);
    Board *board = game.board.get();
    ASSERT_EQ(board->gridSize(), 5);
    EXPECT_EQ(board->timeLimitTicks(), secondsToTicks(30));
    EXPECT_FLOAT_EQ(board->target(), 0.7f);
    EXPECT_EQ(game.score->score, 0);

    // Pieces that started the level going under come first, before they are gone; one of the others
    // is left floating so that the level runs until its time is up.
    std::vector<Flonket *> goingUnder, appearing;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            Flonket *piece = board->piece(i, j);
            (piece->isSinking() ? goingUnder : appearing).push_back(piece);
            ASSERT_NE(piece->pieceType(), Flonket::Tenfold) << "the deal this test is written for has none";
        }
    ASSERT_LE(goingUnder.size(), 8u) << "the deal this test is written for";
    ASSERT_GE(appearing.size(), 2u);
    Flonket *spare = appearing.back();
    appearing.pop_back();
    for (Flonket *piece : goingUnder)
        touch(piece);
    // Each of the others twice: the second entry finds it going under and adds to the chain again.
    for (Flonket *piece : appearing) {
        touch(piece);
        touch(piece);
    }
    EXPECT_EQ(referee.penalties, 0);
    ASSERT_GE(referee.chain, 36);
    EXPECT_EQ(spawned, referee.words);
    ASSERT_GE(spawned.size(), 3u);
    EXPECT_EQ(spawned[0], std::make_pair(10, std::string("Good!")));
    EXPECT_EQ(spawned[1], std::make_pair(22, std::string("Nice!")));
    EXPECT_EQ(spawned[2], std::make_pair(36, std::string("Sweet!")));
    EXPECT_EQ(board->bestChainLength(), referee.chain);

    // The time runs out with the goal met: the level is won, and only the goal bonus was added.
    pointAt(5, 5);
    for (int i = 0; i < secondsToTicks(31) && board->isRunning(); ++i)
        refereedStep();
    ASSERT_FALSE(board->isRunning());
    EXPECT_TRUE(spare->isFloating());
    EXPECT_GE(tickCount - board->levelStartTick(), secondsToTicks(30));
    EXPECT_EQ(game.state(), GameState::Playing);
    EXPECT_EQ(referee.goals, 1);
    EXPECT_EQ(game.score->score, referee.score);

    // The face-up card at place 5 adds a row and a column.
    const int scoreBeforeCard = game.score->score;
    ASSERT_TRUE(stepUntil([] { return game.penalty->panelX() == 120; }, 300));
    ASSERT_EQ(game.penalty->placeKind[5], CardExtraRow);
    ASSERT_TRUE(takeCard(5));
    EXPECT_EQ(game.chooserResult, CardExtraRow);
    EXPECT_EQ(game.level, 2);
    EXPECT_EQ(game.boardSize, 6);
    EXPECT_EQ(board->gridSize(), 6);
    EXPECT_TRUE(board->isRunning());
    EXPECT_EQ(board->timeLimitTicks(), secondsToTicks(30));
    EXPECT_EQ(game.score->score, scoreBeforeCard);

    // Levels 2 to 9, each cleared and followed by the face-up card that asks one percent more.
    struct Expected {
        int level, boardSize, seconds;
        double target;
    };
    const Expected checkpoints[] = {{5, 7, 27, 0.75}, {10, 8, 24, 0.82}};
    for (const Expected &expected : checkpoints) {
        while (game.level < expected.level) {
            ASSERT_TRUE(clearBoard(secondsToTicks(game.levelSeconds) - 60)) << "level " << game.level;
            ASSERT_EQ(game.state(), GameState::Playing);
            ASSERT_TRUE(stepUntil([] { return game.penalty->panelX() == 120; }, 300));
            ASSERT_EQ(game.penalty->placeKind[3], CardOneMorePercent);
            ASSERT_TRUE(takeCard(3)) << "level " << game.level;
        }
        SCOPED_TRACE(expected.level);
        EXPECT_EQ(game.boardSize, expected.boardSize);
        EXPECT_EQ(board->gridSize(), expected.boardSize);
        EXPECT_EQ(game.levelSeconds, expected.seconds);
        EXPECT_EQ(board->timeLimitTicks(), secondsToTicks(expected.seconds));
        EXPECT_NEAR(game.target, expected.target, 1e-9);
        EXPECT_FLOAT_EQ(board->target(), static_cast<float>(expected.target));
        EXPECT_EQ(game.pieceLevel, expected.level + 1);
        EXPECT_EQ(board->pieceLevel(), expected.level + 1);
        EXPECT_EQ(board->piece(0, 0)->levelDealt(), expected.level);
    }
}

// The steps of a game with no card taken, set up the way the chooser leaves them to the Game.
TEST_F(PlayerTest, EveryFifthLevelGrowsTheBoardShortensTheTimeAndRaisesTheTarget)
{
    game.newGame();
    struct Row {
        int level, boardSize, seconds;
        double target;
        int trailAlpha, surfaceAlpha;
    };
    // wclear_init is 100: the water clears its trail less and shows its surface more each level.
    const Row rows[] = {{1, 5, 30, 0.70, 100, 50}, {2, 5, 30, 0.70, 98, 53},   {5, 6, 27, 0.72, 92, 62},
                        {10, 7, 24, 0.74, 82, 77}, {45, 14, 5, 0.88, 12, 182}, {51, 15, 5, 0.90, 0, 200},
                        {71, 19, 5, 0.98, 0, 255}, {75, 20, 5, 1.00, 0, 255},  {115, 28, 5, 1.00, 0, 255}};
    for (const Row &row : rows) {
        while (game.level < row.level)
            game.nextLevel();
        SCOPED_TRACE(row.level);
        EXPECT_EQ(game.boardSize, row.boardSize);
        EXPECT_EQ(game.board->gridSize(), row.boardSize);
        EXPECT_EQ(game.levelSeconds, row.seconds);
        EXPECT_NEAR(game.target, row.target, 1e-9);
        EXPECT_EQ(game.water->trailAlpha, row.trailAlpha);
        EXPECT_EQ(game.water->surfaceAlpha, row.surfaceAlpha);
        EXPECT_TRUE(game.board->isRunning());
    }
}

TEST_F(PlayerTest, TheTwoRowCardStopsAtThirtyAndPaysThreeThousand)
{
    game.newGame();
    game.nextLevel();
    game.resetState(GameState::Playing);
    game.boardSize = 29;
    game.board->stopForTest();
    game.penalty->chosenKind = CardTwoExtraRows;
    game.penalty->panelLeft = 660;
    game.penalty->targetX = 700;
    ASSERT_TRUE(stepUntil([] { return game.level == 2; }, 5));
    EXPECT_EQ(game.level, 2);
    EXPECT_EQ(game.boardSize, 30);
    EXPECT_EQ(game.board->gridSize(), 30);
    EXPECT_EQ(game.score->score, 3000);
}

TEST_F(PlayerTest, WithoutWaterChangeTheWaterIsSetUpForLevelsOneAndTwoOnly)
{
    settings->no_water_change = 1;
    game.newGame();
    game.nextLevel();
    game.nextLevel();
    EXPECT_EQ(game.water->surfaceAlpha, 53);
    game.nextLevel();
    game.nextLevel();
    EXPECT_EQ(game.water->surfaceAlpha, 53);
    EXPECT_EQ(game.water->trailAlpha, 98);
    settings->no_water_change = 0;
}

} // namespace
