/*
 * Plays the real game from a test without a timer: each step advances the tick counter by one,
 * runs the game's logic and draws a frame. The helpers write pointer and button values into the
 * shared `game.input`, and the game sees them only at the next step. The larger helpers build on
 * these: they start a game from the title, sink the pieces, collect and use an item, or take a
 * card. Waits are bounded in ticks, so a game that gets stuck makes a helper fail rather than
 * hang. The game is initialised once per process, and later tests only reset its state.
 */
#include "GameSession.h"

#include "InputScript.h"

#include <allegro.h>
#include <cstdlib>
#include <cstring>

#include "app/Game.h"
#include "app/Log.h"
#include "board/Board.h"
#include "board/Bonus.h"
#include "board/Flonket.h"
#include "highscores/HighScores.h"
#include "level/Message.h"
#include "level/Penalty.h"
#include "ui/Option.h"
#include "ui/Title.h"

namespace
{

// Off the board and off every widget of the play screen.
const int RestX = 5;
const int RestY = 5;

} // namespace

// The static flag guards the costly set-up; everything after that block runs for each test,
// because the same `game` object carries over from one to the next.
void GameSession::SetUp()
{
    HeadlessTest::SetUp();
    static bool ready = false;
    if (!ready) {
        ready = true;
        settings->mouse_icon = 1;
        settings->mouse_speed = 1.0f;
        settings->allow_online = 0;
        game.miscData = load_datafile("./data/images/m.dat");
        ASSERT_NE(game.miscData, nullptr);
        // The main loop's set-up without the songs: their streams refill on a timer, and there is
        // no timer without a system driver. The DJ still follows the states, silently.
        game.init();
        game.dj.setLooping();
        game.dj.stop();
    }
    inputScript::releaseAll();
    game.input.x = game.input.y = 0.0f;
    for (std::unique_ptr<Message> &slot : game.messages)
        slot.reset();
    game.quit = false;
    game.resetState(GameState::TitleMenu);
    // A fresh working directory has no score file: the tables start empty.
    game.highScores->loadLocal();
    game.title->restart();
    // Seeded after the resets and before the first step, so that draws from `std::rand` start from
    // the same point in each test.
    std::srand(1234);
    step();
}

void GameSession::TearDown()
{
    // The returned text is dropped; the call is here to close the log and set both log levels back
    // to 0.
    closeLog();
    inputScript::releaseAll();
    HeadlessTest::TearDown();
}

// The tick moves first, so the logic and the drawing of one step see the same `tickCount`. The
// frame is counted by hand, between the two.
void GameSession::step()
{
    ++tickCount;
    inputScript::beginTick();
    game.step();
    framesThisSecond.fetch_add(1);
    game.draw();
}

void GameSession::steps(int count)
{
    for (int i = 0; i < count; ++i)
        step();
}

void GameSession::pointAt(int x, int y)
{
    game.input.x = static_cast<float>(x);
    game.input.y = static_cast<float>(y);
}

// Takes three ticks: one to rest on the spot, one with the button down and one with it up again.
void GameSession::clickAt(int x, int y)
{
    pointAt(x, y);
    step();
    game.input.buttons = 1;
    step();
    game.input.buttons = 0;
    step();
}

// Gives the first match or null when there is none; empty slots are skipped, and the title keeps
// ownership.
Option *GameSession::titleWidget(int page, int value)
{
    for (const std::unique_ptr<Option> &widget : game.title->widgets)
        if (widget && widget->onPage(page) && widget->value == value)
            return widget.get();
    return nullptr;
}

void GameSession::clickNewGame()
{
    Option *newGame = titleWidget(0, 1);
    ASSERT_NE(newGame, nullptr);
    pointAt(newGame->x + newGame->w / 2, newGame->y + newGame->h / 2);
    ASSERT_TRUE(stepUntil([] { return game.title->currentPage == 0; }, 300));
    game.input.buttons = 1;
    const bool started = stepUntil([] { return game.state() == GameState::Playing; }, 10);
    // Released before the assertion, so that a failed start doesn't leave the button down.
    game.input.buttons = 0;
    ASSERT_TRUE(started);
}

int GameSession::pieceScreenX(const Flonket *piece)
{
    return piece->left() + piece->width() / 2 + Board::ScreenOffset;
}

int GameSession::pieceScreenY(const Flonket *piece)
{
    return piece->top() + piece->height() / 2 + Board::ScreenOffset;
}

// True means the board stopped running, for whatever reason. The bound is tested only between
// pieces, and touching one takes three steps, so a pass begun at `end - 1` finishes at `end + 2`.
bool GameSession::clearBoard(int boundTicks)
{
    Board *board = game.board.get();
    const int end = tickCount + boundTicks;
    while (board->isRunning() && tickCount < end && game.state() == GameState::Playing) {
        // Pieces already going under need no touch; touching them late would raise them again.
        Flonket *next = nullptr;
        for (int i = 0; i < board->gridSize() && !next; ++i)
            for (int j = 0; j < board->gridSize() && !next; ++j) {
                Flonket *piece = board->piece(i, j);
                if (piece->isFloating() && piece->pieceType() != Flonket::Stone && !piece->isSinking())
                    next = piece;
            }
        // With nothing left to touch, time still has to pass for the sinking pieces to go under.
        if (!next) {
            step();
            continue;
        }
        // Out and in again, so that a piece needing two entries gets them.
        pointAt(RestX, RestY);
        step();
        pointAt(pieceScreenX(next), pieceScreenY(next));
        step();
        step();
    }
    pointAt(RestX, RestY);
    return !board->isRunning();
}

// Places an item over a steady piece, using a bonus slot that isn't alive, then moves the pointer
// across it. Null means no piece or slot was free, or the item wasn't collected.
Bonus *GameSession::pickUpItem(int type)
{
    // Both tables are indexed by `type`, with entry 0 as a filler: type 3 gives bolt.pcx and 4
    // frames.
    static const char *const pictures[] = {"", "clock.pcx", "bomb.pcx", "bolt.pcx", "percent.pcx", "ultima.pcx"};
    static const int frames[] = {0, 12, 4, 4, 8, 8};
    Board *board = game.board.get();
    Flonket *piece = nullptr;
    for (int i = board->gridSize() - 1; i >= 0 && !piece; --i)
        for (int j = board->gridSize() - 1; j >= 0 && !piece; --j)
            if (board->piece(i, j)->isSteady())
                piece = board->piece(i, j);
    Bonus *bonus = nullptr;
    for (int k = 0; k < Board::BonusCount && !bonus; ++k)
        if (!board->bonus(k)->isAlive())
            bonus = board->bonus(k);
    if (!piece || !bonus)
        return nullptr;
    const std::string picture = std::string("./data/images/") + pictures[type];
    const int cell = board->cellSize();
    // The inset centres the item: in a 52-pixel cell 52 / 5 is 10, and 10 + 32 + 10 fills the
    // cell.
    bonus->setup(type, picture.c_str(), piece->left() + cell / 5, piece->top() + cell / 5, 32, 32, frames[type], cell);
    pointAt(RestX, RestY);
    step();
    pointAt(bonus->left() + cell / 2 + Board::ScreenOffset, bonus->top() + cell / 2 + Board::ScreenOffset);
    steps(3);
    pointAt(RestX, RestY);
    step();
    return bonus->isCollected() ? bonus : nullptr;
}

void GameSession::useItemAt(int x, int y)
{
    pointAt(x, y);
    step();
    game.input.buttons = 1;
    steps(3);
    game.input.buttons = 0;
    steps(3);
}

// Success is judged by the level number going up by one, so it is noted before the click; either
// wait running out gives false.
bool GameSession::takeCard(int place)
{
    Penalty *chooser = game.penalty.get();
    const int levelBefore = game.level;
    // The click point is worked out from `panelX()`, so the panel must have arrived at 120 first.
    if (!stepUntil([&] { return game.chooserShowing() && chooser->panelX() == 120; }, 300))
        return false;
    clickAt(chooser->panelX() + chooser->placeX[place] + 16, chooser->panelY + chooser->placeY[place] + 16);
    pointAt(RestX, RestY);
    return stepUntil([&] { return game.level == levelBefore + 1; }, 400);
}

// Closes a log that may still be open, then raises both levels; if opening fails, the assertion
// returns with the levels unchanged.
void GameSession::openLog(int level)
{
    logClose();
    ASSERT_TRUE(logOpen("log"));
    logLevel = level;
    settings->debug_level = level;
}

std::string GameSession::closeLog()
{
    // Closed before reading, so that the file holds everything written to it.
    logClose();
    logLevel = 0;
    settings->debug_level = 0;
    return readFile("log");
}
