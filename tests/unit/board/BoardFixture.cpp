/*
 * Builds a playable board inside the global game for each test and takes it apart afterwards. The
 * helpers then put the level, the pointer and the clock into known states, so that a test can step
 * the logic tick by tick and read the outcome. They work on the global game, which makes SetUp a
 * precondition for those that touch the board or the score.
 */
#include "BoardFixture.h"

#include <allegro.h>

#include "ScriptedRand.h"
#include "app/Game.h"
#include "board/Board.h"
#include "board/Flonket.h"
#include "effects/ParticleEmitter.h"
#include "level/Message.h"
#include "level/Penalty.h"
#include "level/Score.h"
#include "water/ProgressBar.h"

void BoardFixture::SetUp()
{
    HeadlessTest::SetUp();
    loadGameData();
    // Drops scripted random values that an earlier test may have left unused.
    clearRandScript();
    tickCount = 1000;
    game.level = 1;
    game.resetState(GameState::Playing);
    game.score = std::make_unique<Score>();
    game.penalty = std::make_unique<Penalty>();
    game.progressBar = std::make_unique<ProgressBar>();
    game.progressBar->init(210, 50, makecol(139, 0, 0), makecol(255, 0, 255), 1.0f, true);
    game.progressBar->setFill(0);
    game.starEmitter = std::make_unique<ParticleEmitter>();
    game.starEmitter->load("./data/images/stars.pcx", 4, 16, 16, 0);
    game.zipEmitter = std::make_unique<ParticleEmitter>();
    game.zipEmitter->load("./data/images/zip.bmp", 0, 8, 8, 0);
    game.fluffEmitter = std::make_unique<ParticleEmitter>();
    game.fluffEmitter->load("./data/images/fluff.bmp", 0, 8, 8, 2);
    game.fireEmitter = std::make_unique<ParticleEmitter>();
    game.fireEmitter->load("./data/images/fire.bmp", 4, 16, 16, 0);
    game.board = std::make_unique<Board>();
    board = game.board.get();
    board->load(365, 365, 0);
    board->setLevel(1);
    pointOff();
}

void BoardFixture::TearDown()
{
    // The board goes first, while the score, time bar and emitters it plays with still exist.
    game.board.reset();
    board = nullptr;
    for (std::unique_ptr<Message> &slot : game.messages)
        slot.reset();
    game.score.reset();
    game.penalty.reset();
    game.progressBar.reset();
    game.starEmitter.reset();
    game.zipEmitter.reset();
    game.fluffEmitter.reset();
    game.fireEmitter.reset();
    game.level = 0;
    game.resetState(GameState::TitleMenu);
    clearRandScript();
    HeadlessTest::TearDown();
}

void BoardFixture::steadyLevel(int n, int levelNumber, float target, int ticks)
{
    // The level number is kept both in the game and in the board, so both are set.
    game.level = levelNumber;
    board->setLevel(levelNumber);
    // Fade every piece in and keep the dice away from bonus items and special types.
    board->newLevel(n, target, ticks);
    // This has to follow newLevel, since it overrides the state the pieces were given there: full
    // opacity, no fade running, no inset.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            Flonket *piece = board->piece(i, j);
            piece->setTypeForTest(Flonket::Plain);
            piece->setFadeForTest(false, false, 255);
            piece->setInsetForTest(0);
            piece->forgetPointerForTest();
        }
    }
    board->killBonuses();
    // Restarted last, so that the level's time begins once the pieces are ready.
    board->restartClock();
}

void BoardFixture::pointAt(int x, int y)
{
    // Input is held in screen coordinates, so the board's offset is added.
    game.input.x = static_cast<float>(x + Board::ScreenOffset);
    game.input.y = static_cast<float>(y + Board::ScreenOffset);
}

void BoardFixture::pointOff()
{
    game.input.x = -1000.0f;
    game.input.y = -1000.0f;
}

void BoardFixture::pointAtPiece(int column, int row)
{
    const Flonket *piece = game.board->piece(column, row);
    // The centre is taken from the piece's present place: left 17 and width 52 give 43. If the
    // piece moves, the pointer does not follow.
    pointAt(piece->left() + piece->width() / 2, piece->top() + piece->height() / 2);
}

void BoardFixture::tick(int count)
{
    for (int i = 0; i < count; ++i) {
        // The clock moves before the update, so tick(3) from 1000 runs updates at 1001, 1002 and
        // 1003.
        ++tickCount;
        game.board->update();
    }
}

int BoardFixture::score()
{
    return game.score->score;
}

int BoardFixture::floatingCount()
{
    int floating = 0;
    const int n = game.board->gridSize();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            floating += game.board->piece(i, j)->isFloating();
    return floating;
}
