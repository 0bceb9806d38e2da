/*
 * Checks how the emitter fills, steps and empties its particle slots, and how a single particle
 * moves, fades, spins and blends. EmitterTest goes through burst, update and clear and then looks
 * into the slots; ParticleDrawTest sets up particles without an emitter and reads back the pixels
 * they draw. Both emitter and particle step only when the global tickCount has moved on, so the
 * tests advance it by hand before an update. Fixed seeds make the random bursts and pictures
 * repeat.
 */
#include <allegro.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "HeadlessTest.h"
#include "app/Clock.h"
#include "effects/Particle.h"
#include "effects/ParticleEmitter.h"

namespace
{

class EmitterTest : public HeadlessTest
{
  protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        tickCount = 100;
        std::srand(5);
        emitter = std::make_unique<ParticleEmitter>();
        emitter->load("./data/images/stars.pcx", 4, 16, 16, 0);
    }
    void TearDown() override
    {
        emitter.reset();
        tickCount = 0;
        HeadlessTest::TearDown();
    }
    // The combo word's burst: long-lived enough to stay put during a test.
    void burst(int n) { emitter->burst(n, 200, 200, 100, 100, 0.5f, 0.28f, 5.0f, 0.05f, 15); }
    // Looks at the slots themselves rather than at emitter->count, so a test can check the two
    // against each other.
    int held() const
    {
        int n = 0;
        for (const std::unique_ptr<Particle> &particle : emitter->particles)
            n += particle != nullptr;
        return n;
    }

    std::unique_ptr<ParticleEmitter> emitter;
};

TEST_F(EmitterTest, BurstSkipsBusySlotsAndReachesFurther)
{
    // No update runs in this test, so no particle ages or dies, and the same pointer in a slot
    // means that the second burst left it alone.
    burst(5);
    Particle *first[5];
    for (int i = 0; i < 5; ++i)
        first[i] = emitter->particles[i].get();
    burst(10);
    EXPECT_EQ(emitter->count, 15);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(emitter->particles[i].get(), first[i]) << "busy slot " << i << " kept";
    for (int i = 5; i < 15; ++i)
        EXPECT_NE(emitter->particles[i], nullptr) << "slot " << i;
    EXPECT_EQ(held(), 15);
}

TEST_F(EmitterTest, FullEmitterMakesNothingAndNeverReachesPastItsSlots)
{
    burst(ParticleEmitter::MaxParticles);
    EXPECT_EQ(held(), ParticleEmitter::MaxParticles);
    Particle *last = emitter->particles[ParticleEmitter::MaxParticles - 1].get();
    burst(10);
    EXPECT_EQ(emitter->count, ParticleEmitter::MaxParticles);
    EXPECT_EQ(emitter->particles[ParticleEmitter::MaxParticles - 1].get(), last);

    // Asking for more than there are slots fills them all and stops.
    emitter->clear();
    burst(ParticleEmitter::MaxParticles + 100);
    EXPECT_EQ(emitter->count, ParticleEmitter::MaxParticles);
    EXPECT_EQ(held(), ParticleEmitter::MaxParticles);
}

TEST_F(EmitterTest, SpeedAndJitterSetTheStepIntervals)
{
    // The interval is the speed cut to a whole number, give or take one less than a hundred times
    // the jitter: 0.05 gives 4 either way, so speed 5 spans 1 to 9, and 0.08 gives 7, so speed 4
    // spans -3 to 11.
    const struct {
        float speed, jitter;
        int lowest, highest;
    } cases[] = {{5.05f, 0.0f, 5, 5},
                 {1.0f, 0.0f, 1, 1},
                 {5.0f, 0.05f, 1, 9},
                 {4.0f, 0.08f, -3, 11},
                 {5.0f, 0.005f, 5, 5}}; // a jitter below 0.01 has no range left: no wobble
    for (const auto &c : cases) {
        emitter->clear();
        emitter->burst(500, 200, 200, 100, 100, 0.5f, 0.0f, c.speed, c.jitter, 15);
        // The starting values lie outside every expected interval, so the first particle replaces
        // both. The ends are compared exactly, which takes a burst large enough for both extremes
        // to be drawn.
        int lowest = 1000, highest = -1000;
        for (const std::unique_ptr<Particle> &particle : emitter->particles) {
            ASSERT_NE(particle, nullptr);
            lowest = std::min(lowest, particle->stepInterval());
            highest = std::max(highest, particle->stepInterval());
        }
        EXPECT_EQ(lowest, c.lowest) << "speed " << c.speed << " jitter " << c.jitter;
        EXPECT_EQ(highest, c.highest) << "speed " << c.speed << " jitter " << c.jitter;
    }
}

TEST_F(EmitterTest, ParticlesFlyOutwardsFromTheCentre)
{
    emitter->burst(500, 300, 200, 100, 100, 0.5f, 0.0f, 5.0f, 0.0f, 15);
    int left = 0, right = 0;
    for (int i = 0; i < ParticleEmitter::MaxParticles; ++i) {
        const Particle *p = emitter->particles[i].get();
        ASSERT_NE(p, nullptr);
        EXPECT_LE(std::abs(p->positionX() - 300), 49) << i;
        EXPECT_LE(std::abs(p->positionY() - 200), 49) << i;
        // Level with the centre counts as left of it.
        if (p->positionX() > 300) {
            EXPECT_GE(p->speedX(), 0.0f) << i;
            ++right;
        } else {
            EXPECT_LE(p->speedX(), 0.0f) << i;
            ++left;
        }
        if (p->positionY() < 200) {
            EXPECT_LE(p->speedY(), 0.0f) << i;
        } else {
            EXPECT_GE(p->speedY(), 0.0f) << i;
        }
        EXPECT_GE(p->lifeLeft(), 15 - 9);
        EXPECT_LE(p->lifeLeft(), 15 + 9);
        EXPECT_EQ(p->lifeSpan(), p->lifeLeft());
    }
    // The checks in the loop would also hold if every particle fell on one side, so both sides
    // must be well filled.
    EXPECT_GT(left, 100);
    EXPECT_GT(right, 100);

    // A box that spreads less than a pixel puts every particle on the centre: all of them go left
    // (and down).
    emitter->clear();
    emitter->burst(100, 300, 200, 1, 1, 0.5f, 0.0f, 5.0f, 0.0f, 15);
    int goingLeft = 0;
    for (int i = 0; i < 100; ++i) {
        const Particle *p = emitter->particles[i].get();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->positionX(), 300.0f);
        EXPECT_LE(p->speedX(), 0.0f) << i;
        EXPECT_GE(p->speedY(), 0.0f) << i;
        // The loop lets a speed of exactly 0 pass, so the particles that really move left are
        // counted apart.
        goingLeft += p->speedX() < 0.0f;
    }
    EXPECT_GT(goingLeft, 90);
}

TEST_F(EmitterTest, StepsAtItsIntervalAndEmptiesDeadSlots)
{
    ParticleEmitter fluff;
    fluff.load("./data/images/fluff.bmp", 0, 8, 8, 2);
    // Speed 1 without jitter: every particle may step at each of the emitter's steps.
    fluff.burst(20, 200, 200, 50, 50, 1.0f, 0.01f, 1.0f, 0.0f, 20);
    // This plain pointer is read again after ten steps, so the particle must outlive them. Lives
    // vary by 9 around the value asked for, as the test above shows, so the shortest here is 11.
    Particle *p = fluff.particles[0].get();
    const float startX = p->positionX();
    const int startLife = p->lifeLeft();

    int steps = 0;
    for (int i = 0; i < 30; ++i) {
        ++tickCount;
        // fluff.tick holds the tick of the last step and changes only when update() takes one.
        // From tick 100 the steps fall on 103, 106 and so on up to 130, ten in all.
        const int before = fluff.tick;
        fluff.update();
        if (fluff.tick != before) {
            ++steps;
            EXPECT_EQ(tickCount - before, 3) << "every third tick";
        }
    }
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(p->lifeLeft(), startLife - 10);
    EXPECT_NEAR(p->positionX(), startX + 10 * p->speedX(), 1e-3);

    // Run everything out: slots are emptied, then count falls back to 0 at the next step.
    for (int i = 0; i < 300 && fluff.count; ++i) {
        ++tickCount;
        fluff.update();
    }
    EXPECT_EQ(fluff.count, 0);
    for (const std::unique_ptr<Particle> &particle : fluff.particles)
        EXPECT_EQ(particle, nullptr);
}

TEST_F(EmitterTest, ClearEmptiesTheSlotsAndAFreshBurstStartsAtSlotZero)
{
    burst(30);
    emitter->clear();
    EXPECT_EQ(held(), 0);
    // Without a new tick update() would take no step, and it is the step that brings count back to
    // 0.
    ++tickCount;
    emitter->update();
    EXPECT_EQ(emitter->count, 0);
    burst(3);
    EXPECT_EQ(emitter->count, 3);
    EXPECT_NE(emitter->particles[0], nullptr);
}

class ParticleDrawTest : public HeadlessTest
{
  protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        white = create_bitmap(8, 8);
        clear_to_color(white, makecol(255, 255, 255));
        target = create_bitmap(64, 64);
    }
    void TearDown() override
    {
        // The particles only borrow the picture handed to setup(), so the fixture frees it itself.
        destroy_bitmap(white);
        destroy_bitmap(target);
        HeadlessTest::TearDown();
    }
    BITMAP *white = nullptr;
    BITMAP *target = nullptr;
};

TEST_F(ParticleDrawTest, FadesWithLifeAndOpacity)
{
    // The level is 255 times the opacity times the share of life left, cut to a whole number: 0.5
    // * 255 = 127.5 gives 127, half of that life gives 63, and 1 of 20 at full opacity gives 255 /
    // 20 = 12.75, so 12.
    const struct {
        float opacity;
        int life, maxLife;
        int level;
    } cases[] = {{0.5f, 20, 20, 127}, {0.5f, 10, 20, 63}, {1.0f, 20, 20, 255}, {1.0f, 1, 20, 12}};
    for (const auto &c : cases) {
        Particle particle;
        particle.setup(white, 20.0f, 20.0f, 0.0f, 0.0f, 0.0f, c.maxLife, 0, c.opacity);
        particle.setLifeForTest(c.life);
        EXPECT_EQ(particle.fadeLevel(), c.level) << c.opacity << " at " << c.life << "/" << c.maxLife;

        // Drawn over black, the middle of a white spark shows the fade level.
        clear_to_color(target, makecol(0, 0, 0));
        particle.draw(target);
        const int middle = getpixel(target, 24, 24);
        EXPECT_NEAR(getr(middle), c.level, 2);
        EXPECT_EQ(getpixel(target, 40, 40), makecol(0, 0, 0)) << "only the spark's square is touched";
    }
}

TEST_F(ParticleDrawTest, BlendsExactlyAsAllegrosTranslucentSprite)
{
    // A speckled frame with mask holes over a speckled background, so every channel and the mask
    // test are exercised; drawn inside, across every edge and wholly outside the target.
    BITMAP *frame = create_bitmap(16, 16);
    std::srand(9);
    // About a quarter of the pixels get Allegro's true-colour mask colour, full red and blue
    // without green, which both drawing routines must leave out.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            putpixel(frame, x, y,
                     std::rand() % 4 ? makecol(std::rand() % 256, std::rand() % 256, std::rand() % 256)
                                     : makecol(255, 0, 255));
    BITMAP *background = create_bitmap(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            putpixel(background, x, y, makecol(std::rand() % 256, std::rand() % 256, std::rand() % 256));
    BITMAP *expected = create_bitmap(64, 64);

    const struct {
        float x, y;
        float opacity;
        int life;
    } cases[] = {{20.0f, 20.0f, 1.0f, 20}, {20.7f, 30.2f, 0.45f, 13}, {-5.0f, 10.0f, 0.6f, 7},
                 {55.0f, 58.0f, 1.0f, 1},  {10.0f, -9.0f, 0.5f, 20},  {-20.0f, -20.0f, 1.0f, 20},
                 {70.0f, 5.0f, 1.0f, 20},  {30.0f, 30.0f, 0.0f, 20}};
    for (const auto &c : cases) {
        Particle particle;
        particle.setup(frame, c.x, c.y, 0.0f, 0.0f, 0.0f, 20, 0, c.opacity);
        particle.setSpinForTest(40);
        particle.setLifeForTest(c.life);
        // Drawing changes the target, so both bitmaps start each case from a fresh copy of the
        // same background.
        blit(background, target, 0, 0, 0, 0, 64, 64);
        particle.draw(target);

        // The oracle: Allegro's own routine with the frame the particle has just turned.
        blit(background, expected, 0, 0, 0, 0, 64, 64);
        // The blender is global in Allegro and must be set before draw_trans_sprite. The turned
        // frame is fetched only after draw() has made it, and the position is cut to whole pixels,
        // 20.7 to 20, as draw() must do to match.
        set_trans_blender(0, 0, 0, particle.fadeLevel());
        draw_trans_sprite(expected, particle.turnPicture(), static_cast<int>(c.x), static_cast<int>(c.y));
        // Counting the differing pixels gives one failure per case instead of up to 4096.
        int differing = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                differing += getpixel(target, x, y) != getpixel(expected, x, y);
        EXPECT_EQ(differing, 0) << "at " << c.x << ", " << c.y << " level " << particle.fadeLevel();
    }
    destroy_bitmap(frame);
    destroy_bitmap(background);
    destroy_bitmap(expected);
}

TEST_F(ParticleDrawTest, SpinsTwoDegreesPerFrameAndDiesWhenItsLifeRunsOut)
{
    Particle particle;
    particle.setup(white, 10.0f, 10.0f, 1.5f, -2.0f, 0.25f, 3, 0, 1.0f);
    // At two degrees a draw, 180 draws reach 360, a value that is kept; the next draw goes to 0,
    // not 2. Drawing does not use up life, which is still 3 afterwards.
    for (int frame = 1; frame <= 180; ++frame)
        particle.draw(target);
    EXPECT_EQ(particle.spin(), 360);
    particle.draw(target);
    EXPECT_EQ(particle.spin(), 0) << "past 360 it starts over";

    // The position moves by the old speed before the fall is added to it: y goes from 10 to 8, and
    // only then does the speed change from -2 to -1.75. The other order would give 8.25.
    tickCount = 10;
    particle.update();
    EXPECT_FLOAT_EQ(particle.positionX(), 11.5f);
    EXPECT_FLOAT_EQ(particle.positionY(), 8.0f);
    EXPECT_FLOAT_EQ(particle.speedY(), -1.75f);
    particle.update(); // same tick: no step
    EXPECT_EQ(particle.lifeLeft(), 2);
    for (int i = 0; i < 2; ++i) {
        ++tickCount;
        particle.update();
    }
    EXPECT_FALSE(particle.isAlive());
    const int angle = particle.spin();
    particle.draw(target);
    EXPECT_EQ(particle.spin(), angle) << "a dead particle does not draw";
    // This fixture's TearDown leaves tickCount alone, so the test that changes it puts it back.
    tickCount = 0;
}

} // namespace
