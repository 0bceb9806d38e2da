// The particle bursts a player sees in play: which emitter each event fires, how many particles, and
// where they start.

#include <allegro.h>
#include <cmath>

#include "GameSession.h"
#include "app/Game.h"
#include "board/Board.h"
#include "board/Bonus.h"
#include "board/Flonket.h"
#include "effects/Particle.h"
#include "effects/ParticleEmitter.h"

namespace
{

struct Burst {
    int count;
    float x, y;
};

class BurstsTest : public GameSession
{
  protected:
    static void clearEmitters()
    {
        for (ParticleEmitter *emitter :
             {game.starEmitter.get(), game.fluffEmitter.get(), game.zipEmitter.get(), game.fireEmitter.get()})
            emitter->clear();
    }

    // The particles an emitter holds and where they are on average.
    static Burst held(const ParticleEmitter *emitter)
    {
        Burst burst = {0, 0.0f, 0.0f};
        for (const std::unique_ptr<Particle> &particle : emitter->particles)
            if (particle) {
                ++burst.count;
                burst.x += particle->positionX();
                burst.y += particle->positionY();
            }
        if (burst.count) {
            burst.x /= static_cast<float>(burst.count);
            burst.y /= static_cast<float>(burst.count);
        }
        return burst;
    }

    static void expectBurst(const ParticleEmitter *emitter, int count, float x, float y, float near, const char *what)
    {
        const Burst burst = held(emitter);
        EXPECT_EQ(burst.count, count) << what;
        EXPECT_NEAR(burst.x, x, near) << what;
        EXPECT_NEAR(burst.y, y, near) << what;
    }

    static void startPlay()
    {
        clickNewGame();
        // The pieces come up out of the water first.
        steps(40);
        pointAt(5, 5);
        step();
    }
};

TEST_F(BurstsTest, ACombosStarsBurstAtThePointer)
{
    startPlay();
    clearEmitters();
    step();
    game.input.x = 150.0f;
    game.input.y = 260.0f;
    game.board->breakChain();
    game.board->addChain(10);
    expectBurst(game.starEmitter.get(), 10, 150.0f, 260.0f, 30.0f, "combo");
    // The emitters run in play: the short-lived stars go out.
    EXPECT_TRUE(stepUntil([] { return held(game.starEmitter.get()).count == 0; }, 600));
}

TEST_F(BurstsTest, AnItemPickedUpBurstsStarsAtItsPlaceAndItsUseFiresItsOwn)
{
    const struct {
        int type;
        const char *what;
    } items[] = {{Bonus::Clock, "clock"}, {Bonus::Bomb, "bomb"}};
    for (const auto &item : items) {
        SCOPED_TRACE(item.what);
        startPlay();
        clearEmitters();
        step();
        Bonus *bonus = pickUpItem(item.type);
        ASSERT_NE(bonus, nullptr);
        // Fifty stars where it was taken, short-lived: a few have gone by the time the helper returns.
        const Burst stars = held(game.starEmitter.get());
        EXPECT_GE(stars.count, 40);
        EXPECT_LE(stars.count, 50);
        if (item.type == Bonus::Clock) {
            // The clock's use: fluff over the time panel.
            expectBurst(game.fluffEmitter.get(), 150, 565.0f, 142.0f, 30.0f, "clock");
        } else {
            // The bomb's fire at the pointer, in board coordinates.
            const Burst fire = held(game.fireEmitter.get());
            EXPECT_EQ(fire.count, 100);
            EXPECT_GT(fire.x, 0.0f);
            EXPECT_LT(fire.x, 400.0f);
        }
        game.input.quitKey = 1;
        step();
        game.input.quitKey = 0;
        steps(2);
    }
}

TEST_F(BurstsTest, ABombBurstsFireAtThePointerAndAPieceTouchedAgainZipsAtItsCorner)
{
    startPlay();
    clearEmitters();
    step();
    // A piece entered again while it goes under sends zips from its lower right corner.
    Flonket *piece = nullptr;
    for (int i = 0; i < game.board->gridSize() && !piece; ++i)
        if (game.board->piece(i, game.board->gridSize() - 1)->isSteady())
            piece = game.board->piece(i, game.board->gridSize() - 1);
    ASSERT_NE(piece, nullptr);
    piece->setTypeForTest(Flonket::Plain);
    for (int entry = 0; entry < 2; ++entry) {
        pointAt(5, 5);
        steps(2);
        pointAt(pieceScreenX(piece), pieceScreenY(piece));
        steps(2);
    }
    expectBurst(game.zipEmitter.get(), 10, static_cast<float>(piece->left() + piece->width()),
                static_cast<float>(piece->top() + piece->height()), 30.0f, "touched again");

    // The bomb's fire, in board coordinates: the pointer less the board's place on the screen.
    Bonus *bomb = game.board->bonus(0);
    bomb->setKindForTest(Bonus::Bomb);
    game.input.x = 220.0f;
    game.input.y = 140.0f;
    ASSERT_TRUE(bomb->activate());
    expectBurst(game.fireEmitter.get(), 100, 200.0f, 120.0f, 30.0f, "bomb");
}

TEST_F(BurstsTest, TheUltimasFlashBurstsFluffOverTheBoardAtItsPeak)
{
    startPlay();
    clearEmitters();
    step();
    game.board->startFlash();
    ASSERT_TRUE(stepUntil([] { return held(game.fluffEmitter.get()).count > 0; }, 600)) << "the flash never peaked";
    expectBurst(game.fluffEmitter.get(), 500, 200.0f, 200.0f, 20.0f, "flash peak");
}

TEST_F(BurstsTest, TheGoalBurstsFluffOverTheGoalBar)
{
    startPlay();
    Board *board = game.board.get();
    clearEmitters();
    // Sink pieces one by one until the goal is reached: the burst comes in that tick.
    bool reached = false;
    for (int i = 0; i < board->gridSize() * board->gridSize() && !reached; ++i) {
        Flonket *piece = board->piece(i % board->gridSize(), i / board->gridSize());
        if (!piece->isSteady())
            continue;
        const int before = held(game.fluffEmitter.get()).count;
        pointAt(5, 5);
        step();
        pointAt(pieceScreenX(piece), pieceScreenY(piece));
        for (int t = 0; t < 40 && !reached; ++t) {
            step();
            reached = held(game.fluffEmitter.get()).count > before;
        }
    }
    ASSERT_TRUE(reached) << "the goal never burst";
    expectBurst(game.fluffEmitter.get(), 150, 210.0f, 445.0f, 30.0f, "goal");
}

} // namespace
