// At the most detailed log level every object of the game writes its update and draw lines. A
// session through the title, a level with items, the chooser and a lost level brings each one out.

#include <allegro.h>
#include <string>

#include "GameSession.h"
#include "app/Game.h"
#include "app/Log.h"
#include "board/Board.h"
#include "board/Bonus.h"
#include "board/Flonket.h"
#include "ui/Title.h"

namespace
{

using LogTest = GameSession;

// One log string covers the whole session, so each object only has to be updated and drawn at some
// point while logging is on. The checks at the end look for presence, not for order or count.
TEST_F(LogTest, EveryObjectWritesItsUpdateAndDrawLines)
{
    // The log is opened before the first pass, since the title's objects are on show from the
    // start.
    openLog(5);
    // The title with its water, pumps and widgets.
    steps(60);
    // Over to the high-score view and back, which draws the tables.
    game.title->goToPage(1);
    // The condition is tested before each pass and once more after the last, so the page change
    // gets at most 300 passes.
    ASSERT_TRUE(stepUntil([] { return game.title->currentPage == 1; }, 300));
    // These passes run with page 1 already current, so the tables are drawn in full frames and not
    // just during the change of page.
    steps(5);
    game.title->goToPage(0);
    clickNewGame();

    // Steady pieces entered twice each, while they go under: a combo word with its star burst and
    // the chime's zips. Then a bolt and the ultima.
    pointAt(5, 5);
    // The pointer stays left of and above the board panel while the pieces come up, so none is
    // entered before the loop below counts it.
    steps(30);
    // The first level has a 5 by 5 grid. Eight pieces entered twice give up to 16 entries, and
    // five ordinary ones already give the chain of 10 asserted below.
    int entered = 0;
    for (int i = 0; i < 5 && entered < 8; ++i)
        for (int j = 0; j < 5 && entered < 8; ++j) {
            const Flonket *piece = game.board->piece(i, j);
            if (!piece->isSteady())
                continue;
            ++entered;
            // A second entry counts only after the pointer has left the piece, hence the trip to
            // the corner each time. A new position is taken in at the end of an update, so of the
            // two passes after the move the first reads it and the second lets the board see the
            // entry.
            for (int twice = 0; twice < 2; ++twice) {
                pointAt(5, 5);
                step();
                pointAt(pieceScreenX(piece), pieceScreenY(piece));
                steps(2);
            }
        }
    // The first combo word fires at a chain of 10. Without it the MESSAGE lines could be missing
    // further down, and this assertion names the cause early.
    ASSERT_GE(game.board->chainLength(), 10);
    ASSERT_NE(pickUpItem(Bonus::Bolt), nullptr);
    // Each coordinate comes to 45 + 138 + 17 = 200, the same point on the board where the next
    // item is used.
    useItemAt(45 + 69 * 2 + 17, 45 + 69 * 2 + 17);
    // The bolt gets passes of its own before another item is brought in.
    steps(10);
    ASSERT_NE(pickUpItem(Bonus::Ultima), nullptr);
    useItemAt(200, 200);
    // Both conditions are needed: the flash has to be over and the level ended before the chooser
    // can be expected to stand.
    ASSERT_TRUE(stepUntil([] { return !game.board->isFlashing() && !game.board->isRunning(); }, 600));
    // This also brings out the PENALTY lines, as the chooser is updated and drawn while takeCard
    // waits for it and then for level 2.
    ASSERT_TRUE(takeCard(3));

    // Level 2 is left to run out; the wait itself is not logged.
    logLevel = 0;
    // With the pointer off the board no piece is touched, so the target is not met when the time
    // runs out.
    pointAt(5, 5);
    // The bound of 31 seconds is just above the level's 30, so a level that fails to count down
    // ends the test instead of hanging it.
    ASSERT_TRUE(
        stepUntil([] { return game.board->timeLimitTicks() - game.board->elapsedTicks() < 10; }, secondsToTicks(31)));
    // The log was never closed, so the new lines join the earlier ones. Fewer than ten ticks are
    // left here, and the 30 passes below cover the end of the level with room to spare.
    logLevel = 5;
    ASSERT_TRUE(stepUntil([] { return game.state() == GameState::GameOver; }, 30));
    steps(120); // long enough for the first firework
    // Enter is down for a single pass and released by hand, so the passes after it do not see the
    // key held.
    game.input.enterKey = 1;
    step();
    game.input.enterKey = 0;
    steps(5);
    // Closing hands back the text of all the logged stretches together.
    const std::string log = closeLog();

    // Start and end lines are listed in pairs, except "HSC draw() called!", which stands alone.
    // The line break is part of the search, so a message with more text after it does not match.
    static const char *const lines[] = {"******** GAME updating *********\n",
                                        "******** GAME updating complete*********\n",
                                        "******** GAME drawing *********\n",
                                        "******** GAME drawing complete *********\n",
                                        "BOARD update() called!\n",
                                        "BOARD update() done!\n",
                                        "BOARD draw() called!\n",
                                        "BOARD draw() DONE!\n",
                                        "FLONKET update() called!\n",
                                        "FLONKET update() DONE!\n",
                                        "FLONKET draw() called!\n",
                                        "FLONKET draw() DONE!\n",
                                        "BOLT update() called!\n",
                                        "BOLT update() DONE!\n",
                                        "BOLT draw() called!\n",
                                        "BOLT draw() DONE!\n",
                                        "BONUS update() called!\n",
                                        "BONUS update() DONE!\n",
                                        "LIGHTNING update() called!\n",
                                        "LIGHTNING update() DONE!\n",
                                        "LIGHTNING draw() called!\n",
                                        "LIGHTNING draw() DONE!\n",
                                        "BONUS draw() called!\n",
                                        "BONUS draw() DONE!\n",
                                        "WATER update() called!\n",
                                        "WATER update() DONE!\n",
                                        "WATER draw() called!\n",
                                        "WATER draw() DONE!\n",
                                        "PUMP update() called!\n",
                                        "PUMP update() DONE!\n",
                                        "PUMP draw() called!\n",
                                        "PUMP draw() DONE!\n",
                                        "PB update() called!\n",
                                        "PB update() DONE!\n",
                                        "PB draw() called!\n",
                                        "PB draw() DONE!\n",
                                        "PENALTY update() called!\n",
                                        "PENALTY update() DONE!\n",
                                        "PENALTY draw() called!\n",
                                        "PENALTY draw() DONE!\n",
                                        "SCORE draw() called!\n",
                                        "SCORE draw() DONE!\n",
                                        "MESSAGE update() called!\n",
                                        "MESSAGE update() DONE!\n",
                                        "MESSAGE draw() called!\n",
                                        "MESSAGE draw() DONE!\n",
                                        "PARTICLE update() called!\n",
                                        "PARTICLE update() DONE!\n",
                                        "PE update() called!\n",
                                        "PE update() DONE!\n",
                                        "PE draw() called!\n",
                                        "PE draw() DONE!\n",
                                        "FIREWORK update() called!\n",
                                        "FIREWORK update() DONE!\n",
                                        "OPTION update() called!\n",
                                        "OPTION update() DONE!\n",
                                        "GUI update() called!\n",
                                        "GUI update() DONE!\n",
                                        "GUI draw() called!\n",
                                        "GUI draw() DONE!\n",
                                        "TITLE update() called!\n",
                                        "TITLE update() DONE!\n",
                                        "TITLE draw() called!\n",
                                        "TITLE draw() DONE!\n",
                                        "HSC update() called!\n",
                                        "HSC update() DONE!\n",
                                        "HSC draw() called!\n",
                                        "HSC draw_highscore() called!\n",
                                        "HSC draw_highscore() DONE!\n",
                                        "DJ update() called!\n",
                                        "DJ update() DONE!\n"};
    // EXPECT rather than ASSERT, so a single run names every missing line.
    for (const char *line : lines)
        EXPECT_NE(log.find(line), std::string::npos) << "missing: " << line;
}

// The counterpart at the quietest level: a click on New Game and 120 passes of play must leave the
// log completely empty, without even a heading.
TEST_F(LogTest, AtLevelZeroThePlayWritesNothing)
{
    openLog(0);
    clickNewGame();
    steps(120);
    EXPECT_EQ(closeLog(), "");
}

} // namespace
