/*
 * Checks how a pump's jets are spawned from std::rand, grow, fall, land and are drawn. The fixture
 * builds a new Pump for each test; a test lets it spawn jets or plants its own in chosen slots,
 * runs update() or draw(), then reads the slots, the drop position or the target's pixels.
 * Randomness is pinned by reseeding std::rand or met with a tolerance.
 */
#include <allegro.h>
#include <cstdlib>
#include <memory>

#include "HeadlessTest.h"
#include "app/Game.h"
#include "water/Pump.h"

namespace
{

// The left pump of the title: spout at (100, 0), jets from 110..139 across and 20..49 down.
class PumpTest : public HeadlessTest
{
  protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        if (!game.miscData)
            game.miscData = load_datafile("./data/images/m.dat");
        // A fatal failure here also skips the test body, which would otherwise use a null pump.
        ASSERT_NE(game.miscData, nullptr);
        pump = std::make_unique<Pump>();
        pump->setup(100, 0, 110, 20, 140, 50, 80);
    }

    // Puts a jet of the test's own making into a slot.
    Pump::Jet *place(int slot, int x, int y, int bottom, int length, int maxLength, int speed)
    {
        // The slot owns the jet, so the returned pointer dangles once update() empties the slot on
        // landing.
        pump->jets[slot] =
            std::make_unique<Pump::Jet>(Pump::Jet{x, y, bottom, length, maxLength, makecol(150, 150, 200), 100, speed});
        return pump->jets[slot].get();
    }

    int occupied() const
    {
        int count = 0;
        for (const std::unique_ptr<Pump::Jet> &jet : pump->jets)
            count += jet != nullptr;
        return count;
    }

    std::unique_ptr<Pump> pump;
};

TEST_F(PumpTest, SpawnDrawsItsRandomNumbersInOrder)
{
    std::srand(1234);
    // Each number has its own declarator, which fixes the order of the calls; the same seed then
    // hands spawn() the same sequence.
    const int x = std::rand() % 30, y = std::rand() % 30;
    const int early = std::rand() % 10, late = std::rand() % 10;
    const int maxLength = std::rand() % 20 - 3;
    const int grey = std::rand() % 50, blue = std::rand() % 100;
    const int alpha = std::rand() % 100 + 20, speed = std::rand() % 5 + 1;
    const int next = std::rand();

    std::srand(1234);
    pump->spawn();
    const Pump::Jet *jet = pump->jets[0].get();
    ASSERT_NE(jet, nullptr);
    EXPECT_EQ(jet->x, 110 + x);
    EXPECT_EQ(jet->y, 20 + y);
    EXPECT_EQ(jet->length, 1);
    // The distance left to fall is 80 - early + late, so 71 to 89.
    EXPECT_EQ(jet->bottom, 80 + 20 + y - early + late);
    EXPECT_EQ(jet->maxLength, maxLength);
    EXPECT_EQ(jet->colour, makecol(140 + grey, 140 + grey, 155 + blue));
    EXPECT_EQ(jet->alpha, alpha);
    EXPECT_EQ(jet->speed, speed);
    EXPECT_EQ(std::rand(), next) << "a spawn draws exactly nine numbers";
}

TEST_F(PumpTest, SpawnTakesTheLowestFreeSlotAndNothingWhenFull)
{
    for (int i = 0; i < Pump::JetSlots; ++i)
        pump->spawn();
    EXPECT_EQ(occupied(), Pump::JetSlots);

    std::srand(5);
    const int next = std::rand();
    std::srand(5);
    pump->spawn();
    EXPECT_EQ(occupied(), Pump::JetSlots);
    EXPECT_EQ(std::rand(), next) << "a full table draws no numbers";

    // Two gaps and one spawn: only the lower gap is filled.
    pump->jets[17].reset();
    pump->jets[4000].reset();
    pump->spawn();
    EXPECT_NE(pump->jets[17], nullptr);
    EXPECT_EQ(pump->jets[4000], nullptr);
}

TEST_F(PumpTest, JetsGrowThenFall)
{
    // High slots keep planted jets clear of those update() spawns into the lowest free ones. The
    // first is below its maximum length (1 of 4), so it lengthens and stays at 30; the second is
    // at its maximum, so it drops by its speed to 33.
    Pump::Jet *growing = place(4990, 120, 30, 200, 1, 4, 3);
    Pump::Jet *falling = place(4991, 125, 30, 200, 1, 1, 3);
    pump->update();
    EXPECT_EQ(growing->length, 2);
    EXPECT_EQ(growing->y, 30);
    EXPECT_EQ(falling->length, 1);
    EXPECT_EQ(falling->y, 33);
    EXPECT_LE(std::abs(falling->x - 125), 2);
    EXPECT_EQ(occupied(), 2 + Pump::SpawnsPerTick);
}

TEST_F(PumpTest, LandingIsReportedOnceAndTheLastOneWins)
{
    EXPECT_EQ(pump->takeDropX(), 0);
    EXPECT_EQ(pump->takeDropY(), 0);

    // Both land in one tick: 40 + 3 passes 41, and 60 + 2 just reaches 62. The higher slot
    // supplies the reported position.
    place(4990, 120, 40, 41, 5, 0, 3);
    place(4995, 130, 60, 62, 7, 0, 2);
    pump->update();
    EXPECT_EQ(pump->jets[4990], nullptr);
    EXPECT_EQ(pump->jets[4995], nullptr);
    // X is taken first, and that must leave Y to be read.
    const int x = pump->takeDropX();
    EXPECT_LE(std::abs(x - 130), 2);
    EXPECT_EQ(pump->takeDropY(), 62 + 7);
    EXPECT_EQ(pump->takeDropX(), 0);
    EXPECT_EQ(pump->takeDropY(), 0);

    // Freshly spawned jets are far from their bottom: nothing lands in the next tick.
    pump->update();
    EXPECT_EQ(pump->takeDropX(), 0);
}

TEST_F(PumpTest, DrawsTheSpoutAndTranslucentStreaks)
{
    BITMAP *target = create_bitmap(640, 480);
    clear_to_color(target, makecol(0, 0, 0));
    place(0, 300, 200, 400, 10, 0, 1);
    pump->draw(target);

    BITMAP *spout = pump->image;
    ASSERT_NE(spout, nullptr);
    int differing = 0, opaque = 0;
    for (int y = 0; y < spout->h; ++y)
        for (int x = 0; x < spout->w; ++x) {
            const int source = getpixel(spout, x, y);
            if (source == makecol(255, 0, 255))
                continue;
            ++opaque;
            differing += getpixel(target, 100 + x, y) != source;
        }
    // Without this, an image of nothing but mask colour would pass with no pixel compared.
    EXPECT_GT(opaque, 0);
    EXPECT_EQ(differing, 0);

    // (150, 150, 200) at alpha 100 over black, once or twice where the two lines meet: never opaque.
    const int streak = getpixel(target, 300, 205);
    EXPECT_GE(getr(streak), 150 * 100 / 256 - 1);
    EXPECT_LT(getr(streak), 150);
    EXPECT_LT(getb(streak), 200);
    EXPECT_EQ(getpixel(target, 300, 212), makecol(0, 0, 0));
    destroy_bitmap(target);
}

} // namespace
