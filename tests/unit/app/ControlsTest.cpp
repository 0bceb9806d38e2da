#include <allegro.h>

#include "HeadlessTest.h"
#include "app/Clock.h"
#include "app/Controls.h"

namespace
{

class ControlsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ensureHeadlessAllegro();
        for (int k = 0; k < KEY_MAX; ++k)
            key[k] = 0;
        tickCount = 100;
        table.bind(ActionQuit, false, KEY_ESC, 0);
        table.bind(ActionPrimary, false, KEY_SPACE, 0);
    }
    void TearDown() override
    {
        for (int k = 0; k < KEY_MAX; ++k)
            key[k] = 0;
        tickCount = 0;
    }
    Controls table;
};

TEST_F(ControlsTest, BindOutsideTheTableChangesNothing)
{
    table.bind(50, false, KEY_A, 0);
    table.bind(-1, false, KEY_A, 0);
    key[KEY_A] = 1;
    for (int action = 0; action < Controls::ActionCount; ++action)
        EXPECT_FALSE(table.pressed(action)) << action;
    EXPECT_EQ(table.lastActionTick, 0);
}

TEST_F(ControlsTest, HeldKeyRepeatsAfterTheDelay)
{
    key[KEY_ESC] = 1;
    table.lastActionTick = 0;
    const struct {
        int tick;
        bool expected;
    } steps[] = {{100, true}, {101, false}, {104, false}, {105, true}, {106, false}, {110, true}};
    for (const auto &step : steps) {
        tickCount = step.tick;
        EXPECT_EQ(table.pressed(ActionQuit, 5), step.expected) << "tick " << step.tick;
    }
}

TEST_F(ControlsTest, DelayIsSharedByAllActions)
{
    key[KEY_SPACE] = 1;
    key[KEY_ESC] = 1;
    EXPECT_TRUE(table.pressed(ActionPrimary));
    tickCount += 3;
    EXPECT_FALSE(table.pressed(ActionQuit, 5));
    EXPECT_TRUE(table.pressed(ActionPrimary));
    tickCount += 5;
    EXPECT_TRUE(table.pressed(ActionQuit, 5));
}

TEST_F(ControlsTest, UnboundActionNeverActiveAndLeavesTheClock)
{
    table.lastActionTick = 42;
    for (int k = 0; k < KEY_MAX; ++k)
        key[k] = 1;
    EXPECT_FALSE(table.pressed(2));
    EXPECT_FALSE(table.pressed(49, 0));
    EXPECT_EQ(table.lastActionTick, 42);
}

TEST_F(ControlsTest, ClockResetCountsAsDistance)
{
    key[KEY_ESC] = 1;
    table.lastActionTick = 3;
    tickCount = 0;
    EXPECT_FALSE(table.pressed(ActionQuit, 5));
    table.lastActionTick = 10;
    EXPECT_TRUE(table.pressed(ActionQuit, 5));
}

TEST_F(ControlsTest, WaitKeyReleaseReturnsAtOnceWhenUp)
{
    EXPECT_FALSE(waitKeyRelease(KEY_ESC));
    // Enter is reported without waiting for its release.
    key[KEY_ENTER] = 1;
    EXPECT_TRUE(waitKeyRelease(KEY_ENTER));
}

} // namespace
