/*
 * Tests the items that appear on the board: when they spawn, how the pointer collects them, what
 * each kind does and how the inventory holds and moves them, and then the lightning that a bolt
 * item sets off. Items live in a pool on the board and are addressed by index, while inventory
 * slots point at those same objects, so a test that needs several items at once gives each its own
 * index. Chance is fixed by scripting the random draws in the order the code makes them. Time
 * passes by raising tickCount before an update or glide, or through tick().
 */
#include "BoardFixture.h"

#include <allegro.h>
#include <set>
#include <utility>

#include "ScriptedRand.h"
#include "app/Game.h"
#include "board/Board.h"
#include "board/Bolt.h"
#include "board/Bonus.h"
#include "board/Flonket.h"
#include "board/Lightning.h"
#include "level/Score.h"
#include "water/ProgressBar.h"

namespace
{

class BonusTest : public BoardFixture
{
  protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        // The bolt item strikes through game.lightning, so the object has to exist before an item
        // is used; the bolt test reads the strike back from it.
        game.lightning = std::make_unique<Lightning>();
    }
    void TearDown() override
    {
        game.lightning.reset();
        game.lightning = nullptr;
        BoardFixture::TearDown();
    }

    // An item of the given kind on the piece at (column, row), as the spawn puts it there.
    Bonus *itemOn(int index, int kind, int column, int row)
    {
        // Indexed by the item kind, as is the frame table below, so the order must match the
        // numeric values of the Bonus kinds. Entry 0 stands for no item.
        static const char *const paths[] = {"",
                                            "./data/images/clock.pcx",
                                            "./data/images/bomb.pcx",
                                            "./data/images/bolt.pcx",
                                            "./data/images/percent.pcx",
                                            "./data/images/ultima.pcx"};
        static const int frames[] = {0, 12, 4, 4, 8, 8};
        const Flonket *piece = board->piece(column, row);
        const int cell = board->cellSize();
        Bonus *bonus = board->bonus(index);
        // The item sits a fifth of a cell in from the piece's corner: with 52-pixel cells that is
        // 52 / 5 = 10 pixels.
        bonus->setup(kind, paths[kind], piece->left() + cell / 5, piece->top() + cell / 5, 32, 32, frames[kind], cell);
        return bonus;
    }

    // Puts an item straight into inventory slot 0, collected.
    Bonus *itemInHand(int kind)
    {
        // This takes pool object 0 each time, so an item held alongside it must use another index.
        Bonus *bonus = itemOn(0, kind, 0, 0);
        bonus->setCollectedForTest();
        board->putItem(0, bonus);
        return bonus;
    }

    // Collects the cells whose pieces are no longer steady. It relies on steadyLevel having
    // settled the whole board first, so that whatever is unsteady now was set off by the item
    // under test.
    std::set<std::pair<int, int>> goingUnder() const
    {
        std::set<std::pair<int, int>> cells;
        for (int i = 0; i < board->gridSize(); ++i)
            for (int j = 0; j < board->gridSize(); ++j)
                if (!board->piece(i, j)->isSteady())
                    cells.insert({i, j});
        return cells;
    }

    int aliveBonuses() const
    {
        int alive = 0;
        for (int k = 0; k < Board::BonusCount; ++k)
            alive += board->bonus(k)->isAlive();
        return alive;
    }
};

// The number of values from 0 to 99 that, as the first draw, lead to an item at the given level.
struct SpawnChance {
    int level;
    int valuesThatSpawn;
};

// Goes through all hundred values of the chance draw at each level and counts the spawns, so the
// result is exact and not a sample.
TEST_F(BonusTest, SpawnChanceByLevel)
{
    // Below level 5 no value of the draw makes an item; then one value in a hundred per five levels.
    const SpawnChance cases[] = {{1, 0}, {4, 0}, {5, 1}, {9, 1}, {10, 2}, {25, 5}};
    steadyLevel(5);
    for (const SpawnChance &chance : cases) {
        game.level = chance.level;
        int spawned = 0;
        for (int value = 0; value < 100; ++value) {
            // Emptying the pool first means the count after the call is 0 or 1 for this draw
            // alone.
            board->killBonuses();
            // The second draw picks the kind. 500 falls in the bomb's range, so a chance draw that
            // succeeds is sure to give an item.
            scriptRand({value, 500});
            board->maybeSpawnBonus(chance.level, 100, 100);
            // When the chance draw fails the second value is never used, and it would otherwise be
            // taken as the chance draw of the next round.
            clearRandScript();
            spawned += aliveBonuses();
        }
        EXPECT_EQ(spawned, chance.valuesThatSpawn) << "level " << chance.level;
    }
}

struct KindCase {
    int roll;
    int kind; // 0: nothing
};

// Checks the kind that each range of the second draw gives, with the chance draw fixed at 0, which
// succeeds at level 5.
TEST_F(BonusTest, KindByRoll)
{
    // The rows stand on both sides of each range edge: 0 to 10 is the ultima, 11 to 30 percent, 31
    // to 150 nothing, 151 to 400 the bolt, 401 to 1000 the bomb, and above 1000 nothing again. A
    // roll of nothing leaves the pool empty even though the chance draw succeeded.
    const KindCase cases[] = {
        {1000, Bonus::Bomb},  {401, Bonus::Bomb},   {400, Bonus::Bolt},  {151, Bonus::Bolt}, {150, 0},  {31, 0},
        {30, Bonus::Percent}, {11, Bonus::Percent}, {10, Bonus::Ultima}, {0, Bonus::Ultima}, {1001, 0}, {1024, 0}};
    steadyLevel(5, 5);
    for (const KindCase &kind : cases) {
        board->killBonuses();
        scriptRand({0, kind.roll});
        board->maybeSpawnBonus(5, 100, 120);
        const Bonus *first = board->bonus(0);
        if (kind.kind == 0) {
            EXPECT_EQ(aliveBonuses(), 0) << "roll " << kind.roll;
            continue;
        }
        ASSERT_TRUE(first->isAlive()) << "roll " << kind.roll;
        EXPECT_EQ(first->kind(), kind.kind) << "roll " << kind.roll;
        // A fifth of a cell into the piece.
        EXPECT_EQ(first->left(), 100 + 52 / 5);
        EXPECT_EQ(first->top(), 120 + 52 / 5);
        EXPECT_EQ(first->ticksPerFrame(), 5);
    }
}

TEST_F(BonusTest, HighLevelsKeepTheLastObjectsForClocks)
{
    // At level 20 ordinary items may use the objects below 25 - 20 / 10 = 23. The loop fills 0 to
    // 22, which leaves just the ones held back for clocks.
    steadyLevel(5, 20);
    for (int i = 0; i < 23; ++i)
        itemOn(i, Bonus::Bomb, 0, 0);
    scriptRand({0, 500});
    board->maybeSpawnBonus(20, 100, 100);
    // Both scripted values still being there proves that the search for a free object comes before
    // the chance draw.
    EXPECT_EQ(randDrawsLeft(), 2) << "no free object below 25 - 20 / 10: nothing is drawn";
    EXPECT_EQ(aliveBonuses(), 23);
}

TEST_F(BonusTest, ClocksFromLevelTen)
{
    // Pieces of level 1 roll no items of their own, so only clocks appear.
    board->setLevel(1);
    // The board's level and the game's level are set apart on purpose: the pieces roll by the
    // first, while the number of clocks follows the second, 9 / 10 = 0 and then 20 / 10 = 2.
    game.level = 9;
    board->newLevel(5, 0.7f, 1800);
    EXPECT_EQ(aliveBonuses(), 0);
    game.level = 20;
    board->newLevel(5, 0.7f, 1800);
    int clocks = 0;
    for (int k = 0; k < Board::BonusCount; ++k)
        clocks += board->bonus(k)->isAlive() && board->bonus(k)->kind() == Bonus::Clock;
    EXPECT_EQ(clocks, 2);
    EXPECT_EQ(board->bonus(0)->ticksPerFrame(), 15);
}

// An item that appears under a resting pointer must not be collected at once. The pointer has to
// be seen off the item for a tick before its return counts.
TEST_F(BonusTest, NewItemWaitsForThePointerToLeave)
{
    steadyLevel(5);
    pointAtPiece(2, 2);
    Bonus *bomb = itemOn(3, Bonus::Bomb, 2, 2);
    tick();
    EXPECT_FALSE(bomb->isCollected());
    pointOff();
    tick();
    pointAtPiece(2, 2);
    tick();
    EXPECT_TRUE(bomb->isCollected());
}

TEST_F(BonusTest, PickedUpBombSinksTheDiamondAtOnce)
{
    steadyLevel(5, 5); // M = 2
    Bonus *bomb = itemOn(3, Bonus::Bomb, 2, 2);
    // Drops the item's memory of the pointer, which stands in for the leave-and-return of the test
    // above, so the first tick already collects it.
    bomb->forgetPointerForTest();
    pointAtPiece(2, 2);
    tick();
    // The touch of the piece itself (chain 1 x M), the pick-up, and M for each of the 13 cells.
    EXPECT_EQ(score(), 1 * 2 + 25 + 13 * 2);
    // The bomb goes off on being collected: its object is dead and slot 0 is still free.
    EXPECT_FALSE(bomb->isAlive());
    EXPECT_EQ(board->freeSlot(), 0);
    // These are the cells at most two steps from (2, 2), counting steps along columns and rows: 1
    // + 4 + 8 = 13, which just fit on a 5 x 5 board.
    const std::set<std::pair<int, int>> diamond = {{2, 2}, {1, 2}, {0, 2}, {3, 2}, {4, 2}, {1, 3}, {2, 3},
                                                   {3, 3}, {2, 4}, {1, 1}, {2, 1}, {3, 1}, {2, 0}};
    EXPECT_EQ(goingUnder(), diamond);
}

TEST_F(BonusTest, BombAtTheCornerSinksOnlyCellsOnTheBoard)
{
    steadyLevel(5);
    itemInHand(Bonus::Bomb);
    pointAtPiece(0, 0);
    board->useItem();
    // Of the 13 cells of the diamond, 7 fall off the board here. The 6 that are left pay 1 each at
    // level 1, and there is no pick-up bonus because the item was put straight in the slot.
    const std::set<std::pair<int, int>> corner = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}};
    EXPECT_EQ(goingUnder(), corner);
    EXPECT_EQ(score(), 6);
}

TEST_F(BonusTest, FullInventoryLeavesTheItemOnTheBoard)
{
    steadyLevel(5);
    // Fills all six slots from objects 10 to 15, clear of object 3, which is the bomb lying on the
    // board.
    for (int s = 0; s < 6; ++s) {
        Bonus *held = itemOn(10 + s, Bonus::Percent, 0, 0);
        held->setCollectedForTest();
        board->putItem(s, held);
    }
    Bonus *bomb = itemOn(3, Bonus::Bomb, 2, 2);
    bomb->forgetPointerForTest();
    pointAtPiece(2, 2);
    // The second tick shows that neither the touch nor the pick-up pays again while the pointer
    // rests there.
    tick(2);
    EXPECT_TRUE(bomb->isAlive());
    EXPECT_FALSE(bomb->isCollected());
    EXPECT_EQ(score(), 1); // the touch of the piece only
    // A free slot of -1 means the inventory is full.
    EXPECT_EQ(board->freeSlot(), -1);
    EXPECT_EQ(board->item(0), board->bonus(10));
}

TEST_F(BonusTest, BoltSinksRowAndColumnWithLightning)
{
    steadyLevel(6); // cell 45
    itemInHand(Bonus::Bolt);
    pointAtPiece(2, 3);
    board->useItem();
    // Column 2 and row 3 share the cell (2, 3), which the set keeps once: 6 + 6 - 1 = 11 cells,
    // though 12 are sunk and paid for.
    std::set<std::pair<int, int>> expected;
    for (int k = 0; k < 6; ++k) {
        expected.insert({2, k});
        expected.insert({k, 3});
    }
    EXPECT_EQ(goingUnder().size(), 11u);
    EXPECT_EQ(goingUnder(), expected);
    // The crossing cell is sunk twice and pays twice.
    EXPECT_EQ(score(), 12);
    const Lightning *lightning = game.lightning.get();
    EXPECT_TRUE(lightning->isActive());
    EXPECT_EQ(lightning->strikeX(), static_cast<int>(game.input.x));
    EXPECT_EQ(lightning->strikeY(), static_cast<int>(game.input.y));
    // The box around the strike reaches half a cell each way, 45 / 2 = 22 in whole pixels.
    EXPECT_EQ(lightning->leftEdge(), lightning->strikeX() - 22);
    EXPECT_EQ(lightning->bottomEdge(), lightning->strikeY() + 22);
    EXPECT_EQ(board->freeSlot(), 0);
}

struct Pointer {
    float x, y;
    bool used;
};

TEST_F(BonusTest, ItemsActOnlyOverTheBoard)
{
    // The edges count as on the board: 20 and 420 work, while 19.9 and 420.5 do not. The last two
    // rows leave the board below and above.
    const Pointer cases[] = {{19.9f, 200, false},  {20, 200, true},   {420, 420, true},
                             {420.5f, 100, false}, {200, 430, false}, {200, 0, false}};
    for (const Pointer &pointer : cases) {
        steadyLevel(5);
        Bonus *percent = itemInHand(Bonus::Percent);
        game.input.x = pointer.x;
        game.input.y = pointer.y;
        board->useItem();
        EXPECT_EQ(percent->isAlive() == 0, pointer.used) << pointer.x << ", " << pointer.y;
        // An item that is refused must stay in its slot, alive, ready to be used later.
        EXPECT_EQ(board->item(0) == percent, !pointer.used) << pointer.x << ", " << pointer.y;
        board->clearItems();
    }
}

// Each percent item multiplies the target by 0.75: 0.7 becomes 0.525 and then 0.39375. The goal
// bar must follow, since it keeps a target of its own.
TEST_F(BonusTest, TwoPercentItemsLowerTheTarget)
{
    steadyLevel(5, 1, 0.7f);
    pointAtPiece(2, 2);
    itemInHand(Bonus::Percent);
    board->useItem();
    Bonus *second = itemOn(1, Bonus::Percent, 0, 0);
    second->setCollectedForTest();
    board->putItem(0, second);
    board->useItem();
    EXPECT_FLOAT_EQ(board->target(), 0.39375f);
    EXPECT_FLOAT_EQ(board->goalBar()->target, 0.39375f);
}

// With 600 ticks gone, using the clock moves the start of the level up to the current tick, so no
// time counts as spent.
TEST_F(BonusTest, ClockRestartsTheLevelTime)
{
    steadyLevel(5);
    tickCount += 600;
    itemInHand(Bonus::Clock);
    pointAtPiece(2, 2);
    board->useItem();
    EXPECT_EQ(board->levelStartTick(), tickCount);
}

TEST_F(BonusTest, UltimaStartsTheFlash)
{
    steadyLevel(5);
    // The bomb lies away from the pointer, so it can't be collected; if it dies, the flash has
    // ended it.
    itemOn(4, Bonus::Bomb, 3, 3);
    itemInHand(Bonus::Ultima);
    pointAtPiece(1, 1);
    board->useItem();
    EXPECT_TRUE(board->isFlashing());
    // While the flash is on no item lives on.
    tick();
    EXPECT_EQ(aliveBonuses(), 0);
}

// Each item goes to the slot numbered one lower, and slot 0 wraps round to 5: a goes from 0 to 5
// and b from 2 to 1. The goals are checked and not the positions, because an item glides to its
// new place over later steps.
TEST_F(BonusTest, RotateMovesEveryItemOneSlotOn)
{
    steadyLevel(5);
    Bonus *a = itemOn(0, Bonus::Bomb, 0, 0);
    Bonus *b = itemOn(1, Bonus::Bolt, 0, 0);
    board->putItem(0, a);
    board->putItem(2, b);
    board->rotateItems();
    EXPECT_EQ(board->item(5), a);
    EXPECT_EQ(board->item(1), b);
    EXPECT_EQ(board->item(0), nullptr);
    EXPECT_EQ(a->goalLeft(), 565);
    EXPECT_EQ(a->goalTop(), 340);
    EXPECT_EQ(b->goalLeft(), 505);
    EXPECT_EQ(b->goalTop(), 280);
}

// Holding the button for ten ticks must use one item, not one per tick. The count is taken after
// the release, so the test holds whether the use falls on the press or on the release.
TEST_F(BonusTest, OnePressUsesOneItem)
{
    steadyLevel(5);
    for (int s = 0; s < 3; ++s) {
        Bonus *held = itemOn(10 + s, Bonus::Percent, 0, 0);
        held->setCollectedForTest();
        board->putItem(s, held);
    }
    pointAt(200, 200);
    game.input.buttons = 1;
    tick(10);
    game.input.buttons = 0;
    tick(3);
    int held = 0;
    for (int slot = 0; slot < Board::SlotCount; ++slot)
        held += board->item(slot) != nullptr;
    EXPECT_EQ(held, 2);
}

TEST_F(BonusTest, GlideClosesAFifthAndSnaps)
{
    Bonus bonus;
    bonus.placeForTest(100, 200, 150, 201, tickCount);
    tickCount += 5;
    bonus.glide();
    EXPECT_EQ(bonus.left(), 100) << "a glide step needs more than five ticks";
    tickCount += 1;
    bonus.glide();
    // Across, the distance is 50, so a step is 50 / 5 = 10. Down, it is 1, whose fifth is 0 in
    // whole pixels; without the snap the item would never arrive.
    EXPECT_EQ(bonus.left(), 110);
    EXPECT_EQ(bonus.top(), 201);
}

using LightningTest = BoardFixture;

// Puts every up bolt's head past its side of the box, above the board's edge.
void upBoltsArriveAtTheSide(Lightning &lightning)
{
    for (int k = 0; k < Lightning::BundleSize; ++k) {
        Bolt *bolt = lightning.bolt(Lightning::Up + k);
        bolt->moveHeadForTest(static_cast<float>(bolt->boltKind() == Bolt::UpRight ? lightning.rightEdge() + 5
                                                                                   : lightning.leftEdge() - 5),
                              150.0f);
    }
}

// A bolt that reaches the side of the box is either launched again from the row it reached or
// dies, and how many of a bundle go on depends on the life left in the strike.
TEST_F(LightningTest, FreshStrikeRelaunchesOnlyTheFirstFiveOfABundle)
{
    Lightning lightning;
    lightning.strike(200, 200, 180, 220, 180, 220);
    // The strike's tick is set to now and the clock stands still, so no time passes for it during
    // the updates below.
    lightning.setTickForTest(tickCount);
    upBoltsArriveAtTheSide(lightning);
    lightning.update();
    for (int k = 0; k < Lightning::BundleSize; ++k) {
        const Bolt *bolt = lightning.bolt(Lightning::Up + k);
        EXPECT_EQ(bolt->isAlive(), k < 5) << "bolt " << k;
        if (k < 5) {
            EXPECT_EQ(bolt->startRow(), 150);
        }
    }
    // One step later six of each bundle zig-zag.
    lightning.setLifeForTest(24);
    upBoltsArriveAtTheSide(lightning);
    lightning.update();
    // Bolt 5 died in the first update, so this also shows that a dead bolt is launched again once
    // its turn comes.
    EXPECT_TRUE(lightning.bolt(Lightning::Up + 5)->isAlive());
    EXPECT_FALSE(lightning.bolt(Lightning::Up + 6)->isAlive());
}

// The bolts run out from the strike along its column and row: up and down, left and right; each is
// a white line edged in its bundle's colour (green going up, yellow the others), at full strength at
// the strike.
TEST_F(LightningTest, BoltsRunOutAlongTheRowAndColumnInTheirColours)
{
    Lightning lightning;
    lightning.strike(200, 200, 180, 220, 180, 220);
    tickCount += 4;
    lightning.update();
    // Turns off the white-out and the beam, which would otherwise colour the pixels read below.
    // The life goes back to 25 because the update has already taken a step from it.
    lightning.setFlashForTest(0, 0);
    lightning.setLifeForTest(25);
    BITMAP *screen = create_bitmap(640, 480);
    clear_to_color(screen, makecol(0, 0, 0));
    lightning.draw(screen);
    const struct {
        int first;
        const char *what;
        int dx, dy; // the way the bundle runs
        bool green;
    } bundles[] = {{Lightning::Up, "up", 0, -1, true},
                   {Lightning::Down, "down", 0, 1, false},
                   {Lightning::Left, "left", -1, 0, false},
                   {Lightning::Right, "right", 1, 0, false}};
    for (const auto &bundle : bundles) {
        SCOPED_TRACE(bundle.what);
        int drawn = 0, edged = 0;
        for (int k = 0; k < Lightning::BundleSize; ++k) {
            const Bolt *bolt = lightning.bolt(bundle.first + k);
            if (!bolt->isAlive())
                continue;
            ++drawn;
            const int headX = static_cast<int>(bolt->headX()), headY = static_cast<int>(bolt->headY());
            // Away from the strike in the bundle's direction.
            if (bundle.dy) {
                // Multiplying by the direction makes one test serve both ways: a bolt going up has
                // a head above row 200, and a negative times -1 is positive.
                EXPECT_GT((headY - 200) * bundle.dy, 0) << "bolt " << k;
            } else {
                EXPECT_GT((headX - 200) * bundle.dx, 0) << "bolt " << k;
            }
            // The edge two pixels beside the head is the bundle's colour (unless another bolt of the
            // bundle crosses it there).
            const int edge = getpixel(screen, headX + 2, headY);
            // On the black screen a green edge has no red or blue, and a yellow one has red equal
            // to green and no blue.
            edged += getb(edge) == 0 && getg(edge) >= 200 && getr(edge) == (bundle.green ? 0 : getg(edge));
        }
        EXPECT_GE(drawn, 5);
        EXPECT_GE(edged * 2, drawn) << "the bolts are not edged in their bundle's colour";
    }
    // The middle line is white (the translucent drawing at full strength gives 254).
    const Bolt *bolt = lightning.bolt(Lightning::Down);
    const int middle = getpixel(screen, static_cast<int>(bolt->headX()), static_cast<int>(bolt->headY()));
    EXPECT_GE(getr(middle), 250);
    EXPECT_GE(getg(middle), 250);
    EXPECT_GE(getb(middle), 250);
    destroy_bitmap(screen);
}

TEST_F(LightningTest, StrikeAboveTheTopLineHasNoUpBolts)
{
    Lightning lightning;
    // The arguments are the strike's column and row, then the left, right, top and bottom of its
    // box. The top may lie off the screen, as -5 does here.
    lightning.strike(200, 15, 180, 220, -5, 35);
    lightning.update();
    for (int k = 0; k < Lightning::BundleSize; ++k)
        EXPECT_FALSE(lightning.bolt(Lightning::Up + k)->isAlive()) << "bolt " << k;
    EXPECT_TRUE(lightning.bolt(Lightning::Down)->isAlive());
}

// Follows a strike through its whole life in steps of four ticks: the white-out is gone by step 8,
// the beam by step 10, and the strike itself ends at step 25.
TEST_F(LightningTest, WhiteOutAndBeamFadeThenTheStrikeEnds)
{
    Lightning lightning;
    lightning.strike(300, 300, 280, 320, 280, 320);
    BITMAP *screen = create_bitmap(640, 480);
    clear_to_color(screen, makecol(0, 0, 0));
    lightning.draw(screen);
    // The whole screen is whitened and the beam drops from the top to the strike.
    EXPECT_NE(getpixel(screen, 10, 470), makecol(0, 0, 0));
    EXPECT_NE(getpixel(screen, 300, 5), getpixel(screen, 10, 5));
    int steps = 0;
    while (steps < 10) {
        tickCount += 4;
        lightning.update();
        ++steps;
        if (steps == 8) {
            EXPECT_EQ(lightning.flashLevel(), 0);
        }
    }
    EXPECT_EQ(lightning.beamLevel(), 0);
    EXPECT_EQ(lightning.discRadius(), 50);
    clear_to_color(screen, makecol(0, 0, 0));
    lightning.draw(screen);
    EXPECT_EQ(getpixel(screen, 10, 470), makecol(0, 0, 0));
    EXPECT_EQ(getpixel(screen, 300, 5), makecol(0, 0, 0));
    // The limit of 100 makes a strike that never ends fail the count below and not hang the test.
    while (lightning.isActive() && steps < 100) {
        tickCount += 4;
        lightning.update();
        ++steps;
    }
    EXPECT_EQ(steps, 25);
    destroy_bitmap(screen);
}

} // namespace
