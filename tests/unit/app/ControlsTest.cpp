/*
 * Checks how bound actions answer to held keys and how the repeat delay is measured. Each test
 * fills the input record by hand and moves the global tick count itself, so no real time passes.
 * The table's last action tick links successive calls: an accepted press moves it, and later calls
 * with a delay are judged by their distance from it.
 */
#include <allegro.h>

#include "HeadlessTest.h"
#include "app/Clock.h"
#include "app/Controls.h"
#include "app/Input.h"

namespace
{

class ControlsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ensureHeadlessAllegro();
        // Far enough from a last action at tick 0 for the first press to pass a delay of 5.
        tickCount = 100;
        table.bind(ActionQuit, false, KEY_ESC, 0);
        table.bind(ActionPrimary, false, KEY_SPACE, 0);
    }
    // The tick count is global and would otherwise carry over into later tests.
    void TearDown() override { tickCount = 0; }
    // The keys as the tick's record holds them.
    Input input;
    Controls table;
};

TEST_F(ControlsTest, BindOutsideTheTableChangesNothing)
{
    table.bind(50, false, KEY_A, 0);
    table.bind(-1, false, KEY_A, 0);
    // Only this key is held, so an action that answered would show that a bind had landed in the
    // table.
    input.keys[KEY_A] = true;
    for (int action = 0; action < Controls::ActionCount; ++action)
        EXPECT_FALSE(table.pressed(input, action)) << action;
    EXPECT_EQ(table.lastActionTick, 0);
}

TEST_F(ControlsTest, HeldKeyRepeatsAfterTheDelay)
{
    input.keys[KEY_ESC] = true;
    table.lastActionTick = 0;
    const struct {
        int tick;
        bool expected;
    } steps[] = {{100, true}, {101, false}, {104, false}, {105, true}, {106, false}, {110, true}};
    // A refused press must not restart the delay: if 104 did, 105 would be one tick away instead
    // of five.
    for (const auto &step : steps) {
        tickCount = step.tick;
        EXPECT_EQ(table.pressed(input, ActionQuit, 5), step.expected) << "tick " << step.tick;
    }
}

TEST_F(ControlsTest, DelayIsSharedByAllActions)
{
    input.keys[KEY_SPACE] = true;
    input.keys[KEY_ESC] = true;
    EXPECT_TRUE(table.pressed(input, ActionPrimary));
    tickCount += 3;
    // Quit has not fired yet, but the other action did three ticks ago, which is less than 5.
    EXPECT_FALSE(table.pressed(input, ActionQuit, 5));
    EXPECT_TRUE(table.pressed(input, ActionPrimary));
    tickCount += 5;
    EXPECT_TRUE(table.pressed(input, ActionQuit, 5));
}

TEST_F(ControlsTest, UnboundActionNeverActiveAndLeavesTheClock)
{
    // Tick 100 is 58 away, so the delay cannot be what refuses these actions.
    table.lastActionTick = 42;
    for (bool &held : input.keys)
        held = true;
    EXPECT_FALSE(table.pressed(input, 2));
    EXPECT_FALSE(table.pressed(input, 49, 0));
    EXPECT_EQ(table.lastActionTick, 42);
}

TEST_F(ControlsTest, ClockResetCountsAsDistance)
{
    input.keys[KEY_ESC] = true;
    table.lastActionTick = 3;
    tickCount = 0;
    // From 3 back to 0 is a distance of 3, too short; from 10 it is 10, so a clock set back does
    // not block the key.
    EXPECT_FALSE(table.pressed(input, ActionQuit, 5));
    table.lastActionTick = 10;
    EXPECT_TRUE(table.pressed(input, ActionQuit, 5));
}

TEST_F(ControlsTest, KeysComeFromTheRecordNotTheKeyboard)
{
    // A key down on the keyboard but not in the record does not count, and the other way round.
    key[KEY_ESC] = 1;
    EXPECT_FALSE(table.pressed(input, ActionQuit));
    key[KEY_ESC] = 0;
    input.keys[KEY_ESC] = true;
    EXPECT_TRUE(table.pressed(input, ActionQuit));
}

} // namespace
