#pragma once

#include <string>
#include <vector>

#include "HeadlessTest.h"

class Bonus;
class Flonket;
class Option;

// The real Game, set up once for the test process with the generated data and then driven tick by
// tick like the main loop does, with the input globals set by the test. Every test starts from the
// title menu with a fresh log, no keys or buttons down and the pointer in the top-left corner.
class GameSession : public HeadlessTest
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // One pass of the main loop with exactly one due tick: the update, then the frame.
    static void step();
    static void steps(int count);
    // Runs passes until the condition holds or the bound is reached; true when it held.
    template <typename Condition> static bool stepUntil(Condition condition, int bound)
    {
        for (int i = 0; i < bound; ++i) {
            if (condition())
                return true;
            step();
        }
        return condition();
    }

    // The system pointer at a screen point; the game takes it in at the end of the next update.
    static void pointAt(int x, int y);
    // A press and release of the left button at a screen point, with the frames in between.
    static void clickAt(int x, int y);
    // New Game on the title's main menu, clicked like a player does.
    static void clickNewGame();
    // Screen point at the middle of a piece of the board.
    static int pieceScreenX(const Flonket *piece);
    static int pieceScreenY(const Flonket *piece);
    // A title widget on a page with an action value; null when there is none.
    static Option *titleWidget(int page, int value);
    // Sinks every floating piece that is not a stone until the board stops running.
    static bool clearBoard(int boundTicks);
    // Puts a bonus item of a kind on a floating piece and picks it up with the pointer.
    static Bonus *pickUpItem(int type);
    // Uses the first item of the inventory with a click at a screen point.
    static void useItemAt(int x, int y);
    // Waits for the chooser to stand, then clicks the card at a place and waits for the next level.
    static bool takeCard(int place);

    // Reopens the log at a level; the log is closed again by TearDown.
    static void openLog(int level);
    static std::string closeLog();
};
