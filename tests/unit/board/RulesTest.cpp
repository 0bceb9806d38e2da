/*
 * Checks the rules of play by setting up a still board, pointing at pieces and ticking the game,
 * then reading back chain, score, messages and state. A test arranges the board through
 * steadyLevel and the ForTest setters, and moving the pointer or changing a piece takes effect at
 * the next tick(). Entering a piece feeds the chain, and the chain feeds the score and the
 * callouts. Sunk pieces feed the goal, which decides whether the end of the time brings the
 * chooser or game over. Board and score live in globals, so a test that runs several cases sets
 * them up afresh for each.
 */
#include "BoardFixture.h"

#include <allegro.h>
#include <cstring>
#include <string>
#include <vector>

#include "app/Game.h"
#include "board/Board.h"
#include "board/Flonket.h"
#include "highscores/HighScores.h"
#include "level/Message.h"
#include "level/Penalty.h"
#include "level/Score.h"
#include "water/ProgressBar.h"

namespace
{

using RulesTest = BoardFixture;

// Empty slots are skipped and slot order is kept, so callers can compare the whole list of
// callouts at once.
std::vector<std::string> messageTexts()
{
    std::vector<std::string> texts;
    for (const std::unique_ptr<Message> &message : game.messages)
        if (message)
            texts.push_back(message->text);
    return texts;
}

// Undoes sinkNow: the piece floats at full opacity and is no longer marked as sinking. The fading
// flag is passed back as it was.
void raise(Flonket *piece)
{
    piece->setFloatingForTest(true);
    piece->setFadeForTest(piece->isFading(), false, 255);
}

// Leaves a piece as a finished fade leaves it: under water, still marked as going under.
void sinkNow(Flonket *piece)
{
    piece->setFloatingForTest(false);
    // The arguments are fading, sinking and opacity.
    piece->setFadeForTest(false, true, 0);
}

TEST_F(RulesTest, OneReactionPerEntry)
{
    steadyLevel(5);
    Flonket *piece = board->piece(1, 1);
    pointAtPiece(1, 1);
    tick();
    EXPECT_EQ(board->chainLength(), 1);
    EXPECT_EQ(score(), 1);
    EXPECT_FALSE(piece->isSteady());
    // Staying inside does nothing more.
    tick(3);
    EXPECT_EQ(board->chainLength(), 1);
    // Leaving and coming back while it goes under counts again and rings a higher chime.
    pointOff();
    // The board must see the pointer outside for one tick; otherwise the return would be the same
    // stay and count for nothing.
    tick();
    pointAtPiece(1, 1);
    tick();
    EXPECT_EQ(board->chainLength(), 2);
    // Each entry pays the new chain length, here 1 and then 2.
    EXPECT_EQ(score(), 1 + 2);
    EXPECT_EQ(piece->chimeFrequency(), 1300);
}

TEST_F(RulesTest, DoubleNeedsTwoEntries)
{
    steadyLevel(5);
    Flonket *piece = board->piece(2, 2);
    piece->setTypeForTest(Flonket::Double);
    pointAtPiece(2, 2);
    tick();
    EXPECT_EQ(board->chainLength(), 1);
    EXPECT_TRUE(piece->isSteady());
    // The first entry counts for the chain but only wears the piece down to a plain one; the
    // second sinks it.
    EXPECT_EQ(piece->pieceType(), Flonket::Plain);
    pointOff();
    tick();
    pointAtPiece(2, 2);
    tick();
    EXPECT_EQ(board->chainLength(), 2);
    EXPECT_FALSE(piece->isSteady());
    EXPECT_EQ(score(), 1 + 2);
}

TEST_F(RulesTest, StoneIgnoresTheTouch)
{
    steadyLevel(5);
    Flonket *stone = board->piece(3, 0);
    stone->setTypeForTest(Flonket::Stone);
    // Starting from 4 shows both that the stone adds nothing and that it does not break a running
    // chain.
    board->setChainForTest(4, board->chainBasePoints(), board->chainStepPoints());
    pointAtPiece(3, 0);
    tick();
    EXPECT_EQ(board->chainLength(), 4);
    EXPECT_EQ(score(), 0);
    EXPECT_TRUE(stone->isSteady());
    EXPECT_EQ(stone->pieceType(), Flonket::Stone);
    // The entry was noticed, so the unchanged chain is not just a missed touch.
    EXPECT_TRUE(stone->pointerInside());
}

TEST_F(RulesTest, ChangerBecomesTheTypeItShows)
{
    steadyLevel(5);
    Flonket *piece = board->piece(0, 3);
    piece->setTypeForTest(Flonket::Changer);
    piece->restartColourCycleForTest(1, tickCount + 1); // no colour step in this tick
    pointAtPiece(0, 3);
    tick();
    // Step 1 of the cycle shows a double. The entry only fixes that type; had it also used up the
    // double's first touch, the piece would be plain by now.
    EXPECT_EQ(piece->pieceType(), Flonket::Double);
    EXPECT_EQ(board->chainLength(), 1);
}

struct PenaltyCase {
    int level;
    int cost;
};

TEST_F(RulesTest, EnteringASunkPieceCostsByLevel)
{
    // The levels sit on both sides of each rise in cost. The figures fit 50 * (1 + level / 5) in
    // whole numbers: level 9 gives 50 * 2 = 100, level 10 gives 150.
    const PenaltyCase cases[] = {{1, 50}, {4, 50}, {5, 100}, {9, 100}, {10, 150}};
    for (const PenaltyCase &penalty : cases) {
        steadyLevel(5, penalty.level);
        game.score->reset();
        // Enough points that the floor at zero cannot hide part of the cost.
        game.score->add(1000);
        Flonket *piece = board->piece(4, 4);
        sinkNow(piece);
        // A chain of 7 with a step of 12 differs from the reset values, 0 and 10, so both resets
        // show.
        board->setChainForTest(7, 0, 12);
        pointAtPiece(4, 4);
        tick();
        EXPECT_EQ(score(), 1000 - penalty.cost) << "level " << penalty.level;
        EXPECT_EQ(board->chainLength(), 0);
        EXPECT_EQ(board->chainStepPoints(), 10);
        // The piece rises again, fading in from nothing.
        EXPECT_TRUE(piece->isSteady());
        EXPECT_TRUE(piece->isFading());
        pointOff();
        tick();
    }
    // The score does not go below zero.
    steadyLevel(5, 1);
    // From zero, the cost of 50 would otherwise give -50.
    game.score->reset();
    sinkNow(board->piece(0, 0));
    pointAtPiece(0, 0);
    tick();
    EXPECT_EQ(score(), 0);
}

TEST_F(RulesTest, ChainScoresAndCalloutsOverASweep)
{
    steadyLevel(6);
    int touched = 0;
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            // Going straight from one piece to the next is a new entry each time, with no tick
            // outside in between.
            pointAtPiece(i, j);
            tick();
            ++touched;
            if (touched == 10) {
                // 1 + 2 + ... + 10 = 55. The first word comes at chain 10, which becomes the new
                // base, and the step to the next word grows from 10 to 12.
                EXPECT_EQ(score(), 55);
                EXPECT_EQ(messageTexts(), std::vector<std::string>{"Good!"});
                EXPECT_EQ(board->chainBasePoints(), 10);
                EXPECT_EQ(board->chainStepPoints(), 12);
            }
        }
    }
    EXPECT_EQ(board->chainLength(), 36);
    EXPECT_EQ(board->bestChainLength(), 36);
    EXPECT_EQ(score(), 36 * 37 / 2);
    // The words come at 10, 10 + 12 = 22 and 22 + 14 = 36, so the last touch of the sweep brings
    // the third.
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"Good!", "Nice!", "Sweet!"}));
}

TEST_F(RulesTest, ChainScoresByMultiplier)
{
    steadyLevel(5, 10); // M = 3
    pointAtPiece(0, 0);
    tick();
    pointAtPiece(1, 0);
    tick();
    EXPECT_EQ(score(), 1 * 3 + 2 * 3);
}

TEST_F(RulesTest, TenfoldCarriesTheChainPastAThreshold)
{
    steadyLevel(5);
    board->setChainForTest(5, board->chainBasePoints(), board->chainStepPoints());
    Flonket *piece = board->piece(2, 1);
    piece->setTypeForTest(Flonket::Tenfold);
    pointAtPiece(2, 1);
    tick();
    EXPECT_EQ(board->chainLength(), 15);
    // The entry pays the new chain length once, 5 + 10 = 15, not the sum of the lengths it jumped
    // over.
    EXPECT_EQ(score(), 15);
    // The base is the length reached, not the threshold of 10 that was passed.
    EXPECT_EQ(board->chainBasePoints(), 15);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Good!"});
    // The next word counts from 15: it comes at 27.
    for (int k = 0; k < 11; ++k)
        board->addChain(1);
    // The chain is at 26, one short of 15 + 12.
    EXPECT_EQ(messageTexts().size(), 1u);
    board->addChain(1);
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"Good!", "Nice!"}));
}

TEST_F(RulesTest, ComboWords)
{
    const std::vector<std::string> words = {"Good!",   "Nice!",     "Sweet!",    "Phat!",
                                            "Pow!",    "Mega!",     "Gnarly!!",  "Holy Cow!!",
                                            "Crazy!!", "Awesome!!", "Killer!!!", "IMPOSSIBLE!!!"};
    // The word is chosen by the step, not by the chain length: the steps 10, 12, ... 32 give the
    // twelve words in turn.
    for (size_t k = 0; k < words.size(); ++k)
        EXPECT_EQ(Board::comboWord(10 + 2 * static_cast<int>(k)), words[k]);
    EXPECT_STREQ(Board::comboWord(34), "Uber!!!");
    // A step between two entries gets the fallback word too, not the nearest one.
    EXPECT_STREQ(Board::comboWord(11), "Uber!!!");
}

TEST_F(RulesTest, OnlyStonesLeftWinsTheLevelAtOnce)
{
    steadyLevel(5, 3, 0.95f);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            sinkNow(board->piece(i, j));
    for (int k = 0; k < 3; ++k) {
        Flonket *stone = board->piece(k, 4);
        raise(stone);
        stone->setTypeForTest(Flonket::Stone);
    }
    tick();
    EXPECT_FALSE(board->isRunning());
    // 22 of 25 pieces are under, a share of 0.88, so the win comes from the stones rule and not
    // from the goal.
    EXPECT_LT(board->shareSunk(), 0.95f);
    EXPECT_EQ(score(), 500 * 3);
    EXPECT_EQ(game.penalty->targetX, 120);
    EXPECT_EQ(game.penalty->targetY, 40);
    EXPECT_EQ(game.state(), GameState::Playing);
}

TEST_F(RulesTest, GoalPaysOnceAndStaysMet)
{
    steadyLevel(5, 1, 0.2f);
    for (int k = 0; k < 5; ++k)
        sinkNow(board->piece(k, 0));
    tick();
    // 5 of 25 is exactly the goal, and reaching it is enough.
    EXPECT_FLOAT_EQ(board->shareSunk(), 0.2f);
    EXPECT_EQ(score(), 50);
    EXPECT_FALSE(board->goalWaiting());
    EXPECT_EQ(board->goalBar()->barBase, makecol(0, 0, 255));
    // Raising the pieces again and sinking them once more pays nothing further.
    for (int k = 0; k < 5; ++k)
        raise(board->piece(k, 0));
    // Each change gets its own tick, so the board sees the share fall below the goal and reach it
    // again.
    tick();
    for (int k = 0; k < 5; ++k)
        sinkNow(board->piece(k, 0));
    tick();
    for (int k = 0; k < 5; ++k)
        raise(board->piece(k, 0));
    tick();
    EXPECT_EQ(score(), 50);
    EXPECT_LT(board->shareSunk(), 0.2f);
    // The level still counts as won when the time runs out.
    game.progressBar->setFill(1.0f);
    game.progressBar->update();
    tick();
    EXPECT_FALSE(board->isRunning());
    EXPECT_EQ(game.state(), GameState::Playing);
    EXPECT_EQ(game.penalty->targetX, 120);
}

TEST_F(RulesTest, TimeUpWithoutTheGoalEndsTheGame)
{
    steadyLevel(5, 2, 0.7f);
    // Made before the time runs out, because the end of the game is shown on its game over screen.
    game.highScores = std::make_unique<HighScores>();
    const GameOverScreen &screen = game.highScores->gameOverScreen();
    // A colour that can be recognised later in the frame the game over screen keeps.
    clear_to_color(buffer, makecol(12, 34, 56));
    game.progressBar->setFill(1.0f);
    game.progressBar->update();
    tick();
    EXPECT_FALSE(board->isRunning());
    EXPECT_EQ(game.state(), GameState::GameOver);
    EXPECT_EQ(screen.place(), GameOverScreen::Place::Local);
    EXPECT_EQ(getpixel(screen.lastFrame(), 320, 240), makecol(12, 34, 56));
    EXPECT_EQ(game.penalty->targetX, 0);
    // The screen reference above points into this object and must not be used from here on.
    game.highScores.reset();
    game.highScores = nullptr;
}

TEST_F(RulesTest, TimeUpDuringTheFlashLeavesTheChooserToTheClearedBoard)
{
    steadyLevel(5, 2, 0.2f);
    for (int k = 0; k < 10; ++k)
        sinkNow(board->piece(k % 5, k / 5));
    board->piece(4, 4)->setTypeForTest(Flonket::Stone);
    tick();
    ASSERT_TRUE(board->goalBar()->isComplete());
    // Taken after the goal has paid, so only what the flash earns is compared below.
    const int beforeFlash = score();
    board->startFlash();
    game.progressBar->setFill(1.0f);
    game.progressBar->update();
    tick();
    EXPECT_FALSE(board->isRunning());
    EXPECT_EQ(game.penalty->targetX, 0);
    EXPECT_EQ(game.state(), GameState::Playing);

    // The flash rises by 6 every third tick, peaks and sinks everything, the stone included; then
    // the cleared board calls the chooser, without the cleared bonus.
    int ticks = 0;
    // The limit turns a chooser that never comes into a failure instead of an endless loop.
    while (game.penalty->targetX != 120 && ticks < 1000) {
        tick();
        ++ticks;
    }
    EXPECT_EQ(game.penalty->targetX, 120);
    EXPECT_EQ(floatingCount(), 0);
    EXPECT_FALSE(board->piece(4, 4)->isFloating());
    // Each still floating piece earned M = 1 in every update of its fade, and nothing else paid.
    EXPECT_GE(score() - beforeFlash, 15);
    // The cleared bonus at level 2 would be 500 * 2, so staying below it shows that it was not
    // paid.
    EXPECT_LT(score() - beforeFlash, 500 * 2);
}

TEST_F(RulesTest, FlashRisesPeaksAndFalls)
{
    steadyLevel(5, 1);
    // Counts the flash from the current tick, so its steps fall on ticks 3, 6, 9 and so on.
    board->setFlashForTest(board->flashStrength(), board->flashReach(), tickCount);
    std::vector<int> alphas;
    int peakTick = 0;
    for (int t = 1; t <= 400 && board->isFlashing(); ++t) {
        tick();
        // Index t - 1 holds the strength after tick t.
        alphas.push_back(board->flashStrength());
        if (board->flashPeaked() && !peakTick)
            peakTick = t;
    }
    EXPECT_EQ(alphas[0], 0);
    EXPECT_EQ(alphas[2], 6);
    EXPECT_EQ(alphas[5], 12);
    // 42 steps reach 252, the 43rd tops out at 255 on tick 129.
    EXPECT_EQ(peakTick, 129);
    // 42 * 6 = 252, and the next step would give 258 but is held at 255; 43 steps of 3 ticks make
    // 129.
    EXPECT_EQ(alphas[128], 255);
    // The reach grows by 7 with each rising step and is not changed by the fall.
    EXPECT_EQ(board->flashReach(), 43 * 7);
    EXPECT_FALSE(board->isFlashing());
    EXPECT_EQ(board->flashStrength(), 0);
    EXPECT_EQ(floatingCount(), 0);
}

TEST_F(RulesTest, HelpButtonPausesTheGame)
{
    steadyLevel(5);
    game.input.x = 500;
    game.input.y = 440;
    game.input.buttons = 1;
    pendingTicks = 3;
    tick();
    game.input.buttons = 0;
    EXPECT_EQ(game.state(), GameState::PausedMenu);
    EXPECT_EQ(game.savedTicks, tickCount);
    // Ticks still waiting are set aside with the tick count when the pause begins.
    EXPECT_EQ(game.savedPending, 3);
    // This counter is global, so it is cleared for whatever runs next.
    pendingTicks = 0;
}

} // namespace
