/*
 * Follows a firework from launch through its rise and burst to the fading of its glare, and checks
 * the trail and glare it draws. The fixture puts a star emitter into the global game, where the
 * burst leaves its particles, while the bang is read from the play log of game.dj. Updates depend
 * on the global tickCount, so it has to advance between them. Most tests launch first and then
 * overwrite the random values with known ones, so that positions and pixels can be worked out by
 * hand.
 */
#include <algorithm>
#include <allegro.h>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "HeadlessTest.h"
#include "app/Clock.h"
#include "app/Game.h"
#include "app/Settings.h"
#include "audio/SoundSlots.h"
#include "effects/Firework.h"
#include "effects/Particle.h"
#include "effects/ParticleEmitter.h"

namespace
{

class FireworkTest : public HeadlessTest
{
  protected:
    // The emitter has to be in game before any update, since update() takes no emitter and the
    // burst's stars are looked for there. The fixed seed makes the random launches repeat from run
    // to run.
    void SetUp() override
    {
        HeadlessTest::SetUp();
        tickCount = 1000;
        std::srand(3);
        game.starEmitter = std::make_unique<ParticleEmitter>();
        stars = game.starEmitter.get();
        stars->load("./data/images/stars.pcx", 4, 16, 16, 0);
    }
    // tickCount is global, so it is put back to 0 for the tests that follow.
    void TearDown() override
    {
        game.starEmitter.reset();
        stars = nullptr;
        tickCount = 0;
        HeadlessTest::TearDown();
    }
    // The owner's way: update only while not done; two ticks apart, so every update is a step.
    void step(Firework &firework)
    {
        tickCount += 2;
        if (!firework.isDone())
            firework.update();
    }
    ParticleEmitter *stars = nullptr;
};

TEST_F(FireworkTest, NewFireworkIsDone)
{
    Firework firework;
    EXPECT_TRUE(firework.isDone());
}

TEST_F(FireworkTest, LaunchStartsFromTheBottomInABrightStrongColour)
{
    for (int i = 0; i < 300; ++i) {
        Firework firework;
        firework.launch();
        ASSERT_FALSE(firework.isDone());
        EXPECT_GE(firework.x, 0);
        EXPECT_LT(firework.x, settings->width);
        EXPECT_GT(firework.y, settings->height - 100);
        EXPECT_LE(firework.y, settings->height);
        EXPECT_GE(firework.rise, 10.0f);
        EXPECT_LE(firework.rise, 19.0f);
        EXPECT_GE(firework.steps, 25);
        EXPECT_LE(firework.steps, 49);
        EXPECT_EQ(firework.glare, 0);
        // Bright and of a clear hue: pale mixes read as grey on the dimmed screen.
        const int r = getr(firework.colour), g = getg(firework.colour), b = getb(firework.colour);
        EXPECT_GE(std::max({r, g, b}), 220);
        EXPECT_GE(std::max({r, g, b}) - std::min({r, g, b}), 150);
    }
}

// Each step moves by the current rise and then takes 0.5 off it. From 470 with rise 10, the first
// 20 steps climb 10 + 9.5 + ... + 0.5 = 105 to the top at 365; the rise then turns negative, and
// after 48 steps y is 554. With steps at 49, the loop stops one step short of the burst.
TEST_F(FireworkTest, RisesSlowerEachStepThenSinksBackAndBursts)
{
    Firework firework;
    firework.launch();
    firework.x = 320;
    firework.y = 470.0f;
    firework.rise = 10.0f;
    firework.steps = 49;

    float expectedY = 470.0f;
    for (int k = 0; k < 48; ++k) {
        step(firework);
        expectedY -= 10.0f - 0.5f * k;
        ASSERT_FLOAT_EQ(firework.y, expectedY) << "step " << k + 1;
        if (k == 19) {
            EXPECT_FLOAT_EQ(firework.rise, 0.0f) << "rise used up after 20 steps";
        }
    }
    EXPECT_GT(firework.y, 470.0f - 105.0f) << "sank back after the top";
    EXPECT_EQ(stars->count, 0);

    step(firework);
    EXPECT_EQ(firework.steps, 0);
    EXPECT_EQ(firework.glare, 49) << "50 at the burst, one less in the same update";
    int made = 0;
    for (const std::unique_ptr<Particle> &star : stars->particles) {
        if (!star)
            continue;
        ++made;
        EXPECT_LE(std::abs(star->positionX() - 320.0f), 49.0f);
        EXPECT_LE(std::abs(star->positionY() - static_cast<int>(firework.y)), 49.0f);
    }
    EXPECT_EQ(made, 35);

    // Once the burst's tick is two ticks old, the glare fades by one at every update.
    step(firework);
    EXPECT_EQ(firework.glare, 48);
    // One tick per update is enough here, unlike in the rise: 47 updates take the glare from 48 to
    // 1, and the next one ends the firework.
    for (int i = 0; i < 47; ++i) {
        ++tickCount;
        firework.update();
    }
    EXPECT_EQ(firework.glare, 1);
    ++tickCount;
    firework.update();
    EXPECT_TRUE(firework.isDone());
}

// Each burst bangs once, at 1000 plus a difference of two draws from 0..349, raised to 1000 when
// below: about half of the bursts at 1000 exactly, the others spread up to 1349.
TEST_F(FireworkTest, EveryBurstBangsOnceAtARandomPitchFromItsNormalOneUp)
{
    bindGameSounds();
    const int bursts = 300;
    int atNormal = 0, highest = 0;
    for (int i = 0; i < bursts; ++i) {
        Firework firework;
        firework.launch();
        game.dj.playLog.clear();
        // The limit of 200 only keeps a firework that never bursts from hanging the test; a launch
        // gives at most 49 steps.
        for (int k = 0; k < 200 && firework.steps > 0; ++k)
            step(firework);
        const std::vector<PlayEntry> played = game.dj.playLog.sounds();
        ASSERT_EQ(played.size(), 1u) << "burst " << i;
        EXPECT_EQ(played[0].slot, static_cast<int>(SoundSlot::Bang));
        ASSERT_GE(played[0].frequency, 1000);
        ASSERT_LE(played[0].frequency, 1349);
        atNormal += played[0].frequency == 1000;
        highest = std::max(highest, played[0].frequency);
    }
    // Half of 300 at 1000, give or take five standard deviations (about 43).
    EXPECT_GT(atNormal, 107);
    EXPECT_LT(atNormal, 193);
    // Of the 350 * 350 pairs of draws, 4950 differ by more than 250 upwards, about 4 in 100, so
    // 300 bursts should give around twelve this high.
    EXPECT_GT(highest, 1250);
}

TEST_F(FireworkTest, TrailShowsOnlyWhileRising)
{
    BITMAP *target = create_bitmap(640, 480);
    Firework firework;
    firework.launch();
    firework.x = 100;
    firework.y = 300.0f;
    firework.rise = 12.0f;
    firework.colour = makecol(200, 150, 100);
    clear_to_color(target, makecol(0, 0, 0));
    firework.drawTrail(target);
    EXPECT_EQ(getpixel(target, 100, 300), firework.colour) << "the rocket";
    // With rise 12 the last dot sits 4 * 12 = 48 pixels below 300.
    EXPECT_EQ(getpixel(target, 100, 348), firework.colour) << "the smallest dot, four rises below";
    EXPECT_EQ(getpixel(target, 106, 300), makecol(0, 0, 0)) << "the rocket's dot has radius 5";

    firework.steps = 0;
    firework.glare = 30;
    clear_to_color(target, makecol(0, 0, 0));
    firework.drawTrail(target);
    EXPECT_EQ(getpixel(target, 100, 300), makecol(0, 0, 0)) << "burst: no trail";
    destroy_bitmap(target);
}

TEST_F(FireworkTest, GlareLiftsTheScreenGentlyTowardTheRocketsColour)
{
    BITMAP *target = create_bitmap(64, 64);
    Firework firework;
    firework.colour = makecol(250, 100, 100);
    firework.glare = 50;
    clear_to_color(target, makecol(100, 100, 100));
    firework.drawGlare(target);
    const int lit = getpixel(target, 10, 10);
    // A glow, not a flash: well under a tenth of the way to the colour.
    EXPECT_GT(getr(lit), 101);
    // Red has 150 to go from 100 to 250, so 110 is a fifteenth of the way. Green already equals
    // the colour's 100 and must stay.
    EXPECT_LE(getr(lit), 110);
    EXPECT_NEAR(getg(lit), 100, 1);
    EXPECT_EQ(getpixel(target, 63, 63), lit) << "the whole screen";

    firework.glare = 0;
    clear_to_color(target, makecol(100, 100, 100));
    firework.drawGlare(target);
    EXPECT_EQ(getpixel(target, 10, 10), makecol(100, 100, 100));

    // Both steps and glare are left over here, so stop() has to end the firework in the middle of
    // either.
    firework.glare = 40;
    firework.steps = 20;
    firework.stop();
    EXPECT_TRUE(firework.isDone());
    destroy_bitmap(target);
}

} // namespace
