// The ways in and out of play: Q, the Help button and back, a lost level, the game-over screen.

#include <allegro.h>
#include <cstring>
#include <memory>
#include <vector>

#include "GameSession.h"
#include "InputScript.h"
#include "app/Game.h"
#include "audio/SoundSlots.h"
#include "board/Board.h"
#include "board/Flonket.h"
#include "effects/Particle.h"
#include "effects/ParticleEmitter.h"
#include "highscores/HighScores.h"
#include "level/Score.h"
#include "ui/Option.h"
#include "ui/Title.h"
#include "water/Water.h"

namespace
{

// Both height grids of a water, to see whether it was touched.
std::vector<int16_t> poolHeights(const Water *water)
{
    std::vector<int16_t> all;
    for (int index = 0; index < 2; ++index)
        all.insert(all.end(), water->heights(index), water->heights(index) + Water::GridSize * Water::GridSize);
    return all;
}

bool sameBitmap(BITMAP *a, BITMAP *b)
{
    if (a->w != b->w || a->h != b->h)
        return false;
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(a->line[y], b->line[y], static_cast<size_t>(a->w) * 4) != 0)
            return false;
    return true;
}

class StateMachineTest : public GameSession
{
  protected:
    void SetUp() override
    {
        GameSession::SetUp();
        inputScript::hookKeyQueue();
        inputScript::clearKeyQueue();
    }

    // Sinks a few pieces so that the game has points to lose.
    static void touchSomePieces()
    {
        for (int j = 0; j < 3; ++j) {
            Flonket *piece = game.board->piece(0, j);
            pointAt(5, 5);
            step();
            pointAt(pieceScreenX(piece), pieceScreenY(piece));
            steps(2);
        }
        pointAt(5, 5);
        step();
    }
};

TEST_F(StateMachineTest, QDuringPlayLeavesTheGameForTheMainMenu)
{
    clickNewGame();
    steps(30);
    ASSERT_EQ(game.state(), GameState::Playing);
    const int ticks = tickCount;
    const int elapsed = game.board->elapsedTicks();
    game.input.quitKey = 1;
    step();
    game.input.quitKey = 0;
    EXPECT_EQ(game.state(), GameState::TitleMenu);
    EXPECT_EQ(tickCount, ticks + 1) << "the clock keeps counting";
    ASSERT_TRUE(stepUntil([] { return game.title->currentPage == 0; }, 300));
    EXPECT_EQ(game.board->elapsedTicks(), elapsed + 1) << "the board ran out this tick and then stopped";
    steps(20);
    EXPECT_EQ(game.board->elapsedTicks(), elapsed + 1);
}

// A new game starts afresh: no best chain and no particles are left over from the last one.
TEST_F(StateMachineTest, NewGameStartsWithoutTheLastGamesChainOrParticles)
{
    clickNewGame();
    steps(30);
    game.board->setBestChainForTest(42);
    ParticleEmitter *emitters[] = {game.starEmitter.get(), game.fluffEmitter.get(), game.zipEmitter.get()};
    for (ParticleEmitter *emitter : emitters)
        emitter->burst(50, 200, 200, 20, 20, 1.0f, 0.0f, 1.0f, 0.0f, 100000, 1.0f);
    game.input.quitKey = 1;
    step();
    game.input.quitKey = 0;
    ASSERT_EQ(game.state(), GameState::TitleMenu);
    steps(2);
    clickNewGame();
    EXPECT_EQ(game.board->bestChainLength(), 0);
    for (ParticleEmitter *emitter : emitters) {
        int left = 0;
        for (const std::unique_ptr<Particle> &particle : emitter->particles)
            left += particle != nullptr;
        EXPECT_EQ(left, 0);
    }
}

TEST_F(StateMachineTest, HelpPausesTheLevelAndTheReturnActionResumesItsClock)
{
    clickNewGame();
    steps(120);
    const Option *help = game.board->helpWidget();
    pointAt(help->x + help->w / 2, help->y + help->h / 2);
    step();
    game.input.buttons = 1;
    step();
    game.input.buttons = 0;
    ASSERT_EQ(game.state(), GameState::PausedMenu);
    EXPECT_EQ(game.savedTicks, tickCount);
    EXPECT_EQ(game.savedPending, 0);
    const int elapsed = game.board->elapsedTicks();

    // The help page rises; the level stands still however long it is read.
    ASSERT_TRUE(stepUntil([] { return game.title->currentPage == 7; }, 300));
    steps(200);
    EXPECT_EQ(game.board->elapsedTicks(), elapsed);
    EXPECT_TRUE(game.board->isRunning());

    Option *back = titleWidget(7, 9);
    ASSERT_NE(back, nullptr) << "the help page has no way back";
    pointAt(back->x + back->w / 2, back->y + back->h / 2);
    step();
    game.input.buttons = 1;
    const bool resumed = stepUntil([] { return game.state() == GameState::Playing; }, 5);
    game.input.buttons = 0;
    ASSERT_TRUE(resumed);
    EXPECT_EQ(tickCount, game.savedTicks);
    pointAt(5, 5);
    step();
    EXPECT_EQ(game.board->elapsedTicks(), elapsed + 1);
}

TEST_F(StateMachineTest, ALostLevelEndsInTheGameOverScreenAndTheNameGoesIntoTheScoreFile)
{
    clickNewGame();
    touchSomePieces();
    const int score = game.score->score;
    ASSERT_GT(score, 0);

    // Nothing more is sunk: the time runs out short of the target.
    game.dj.playLog.clear();
    BITMAP *lastFrame = create_bitmap(buffer->w, buffer->h);
    for (int i = 0; i < secondsToTicks(31) && game.state() == GameState::Playing; ++i) {
        blit(buffer, lastFrame, 0, 0, 0, 0, buffer->w, buffer->h);
        step();
    }
    ASSERT_EQ(game.state(), GameState::GameOver);
    // The time bar pulses as the time runs out, and the game-over sound ends the level.
    const std::vector<PlayEntry> played = game.dj.playLog.sounds();
    int pulses = 0;
    for (const PlayEntry &sound : played)
        pulses += sound.slot == static_cast<int>(SoundSlot::TimePulse) && sound.frequency == 1000;
    EXPECT_GE(pulses, 5);
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.back().slot, static_cast<int>(SoundSlot::GameOver));
    EXPECT_FALSE(game.board->isRunning());
    const GameOverScreen &screen = game.highScores->gameOverScreen();
    EXPECT_EQ(screen.place(), GameOverScreen::Place::Local);
    EXPECT_EQ(screen.placeRow(), 0);
    EXPECT_EQ(screen.scrollOffset(), 0);
    EXPECT_TRUE(sameBitmap(screen.lastFrame(), lastFrame)) << "the game-over screen shows the last play frame";
    destroy_bitmap(lastFrame);

    // The game-over screen draws over that frame, and the board no longer runs; its stars move on.
    game.starEmitter->burst(5, 300, 200, 10, 10, 1.0f, 0.5f, 1.0f, 0.0f, 1000, 1.0f);
    const Particle *star = nullptr;
    for (const std::unique_ptr<Particle> &particle : game.starEmitter->particles)
        if (particle && !star)
            star = particle.get();
    ASSERT_NE(star, nullptr);
    const float starX = star->positionX(), starY = star->positionY();
    steps(5);
    EXPECT_TRUE(star->positionX() != starX || star->positionY() != starY)
        << "the stars stand still on the game-over screen";
    EXPECT_EQ(screen.place(), GameOverScreen::Place::Local) << "an empty table takes any score";
    const int elapsed = game.board->elapsedTicks();
    // Each character typed and each Backspace clicks.
    game.dj.playLog.clear();
    inputScript::queueKeys("Adx\ba");
    ASSERT_TRUE(stepUntil(
        [] { return !inputScript::keysQueued() && game.highScores->gameOverScreen().nameLength() == 3; }, 40));
    EXPECT_STREQ(screen.playerName(), "Ada");
    int clicks = 0;
    for (const PlayEntry &sound : game.dj.playLog.sounds())
        clicks += sound.slot == static_cast<int>(SoundSlot::Hover);
    EXPECT_EQ(clicks, 5);
    EXPECT_EQ(game.board->elapsedTicks(), elapsed);

    game.dj.playLog.clear();
    // The title has stood still since play began; it runs on the very tick the Enter leaves the
    // game-over screen, and the pointer stirs its water then.
    const Water *pool = game.title->water.get();
    const std::vector<int16_t> stillPool = poolHeights(pool);
    pointAt(320, 275);
    game.input.enterKey = 1;
    step();
    game.input.enterKey = 0;
    EXPECT_EQ(game.state(), GameState::TitleMenu);
    EXPECT_NE(poolHeights(pool), stillPool) << "the title did not run on the tick that left the game-over screen";
    int stops = 0;
    for (const PlayEntry &song : game.dj.playLog.songs())
        stops += song.kind == PlayEntry::Kind::SongStop;
    EXPECT_EQ(stops, 1) << "the song of play is stopped for the title's";
    EXPECT_EQ(tickCount, 0) << "the title starts its clock afresh";

    auto table = std::make_unique<HighScores>();
    table->loadLocal();
    EXPECT_STREQ(table->localTable().row(0).name, "Ada");
    EXPECT_EQ(table->localTable().row(0).score, score);
    EXPECT_EQ(table->localTable().row(0).level, 1);
}

} // namespace
