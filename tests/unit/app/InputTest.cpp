// The one reading of the mouse and the keyboard a tick: what the devices say lands in the record.

#include <allegro.h>

#include "HeadlessTest.h"
#include "InputScript.h"
#include "app/Input.h"

namespace
{

// The tests write straight to Allegro's global mouse and key variables in place of real devices,
// so these and the key queue are cleared both before and after each test.
class InputTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ensureHeadlessAllegro();
        // The hook comes before any use of the scripted key queue.
        inputScript::hookKeyQueue();
        inputScript::clearKeyQueue();
        releaseDevices();
    }
    void TearDown() override
    {
        releaseDevices();
        inputScript::clearKeyQueue();
    }
    static void releaseDevices()
    {
        mouse_b = 0;
        mouse_z = 0;
        for (int code = 0; code < KEY_MAX; ++code)
            key[code] = 0;
    }
};

TEST_F(InputTest, ButtonsWheelAndKeysAreTakenAsTheDevicesHoldThem)
{
    struct Case {
        int buttons, wheel;
        bool q, enter;
        bool left, right;
    };
    // The buttons are bits: 1 is left, 2 is right, 3 is both, and 4 is the middle button, which
    // must count as neither.
    const Case cases[] = {
        {0, 0, false, false, false, false}, {1, -3, false, false, true, false}, {2, 7, true, false, false, true},
        {3, 0, false, true, true, true},    {4, 0, true, true, false, false},
    };
    for (const Case &c : cases) {
        mouse_b = c.buttons;
        mouse_z = c.wheel;
        key[KEY_Q] = c.q;
        key[KEY_ENTER] = c.enter;
        Input input;
        input.readDevices();
        EXPECT_EQ(input.buttons, c.buttons);
        EXPECT_EQ(input.wheel, c.wheel);
        EXPECT_EQ(input.quitKey, c.q) << "buttons " << c.buttons;
        EXPECT_EQ(input.enterKey, c.enter) << "buttons " << c.buttons;
        EXPECT_EQ(input.leftButton(), c.left) << "buttons " << c.buttons;
        EXPECT_EQ(input.rightButton(), c.right) << "buttons " << c.buttons;
    }
}

TEST_F(InputTest, OneTypedCharacterATickAndNoneWhenTheBufferIsEmpty)
{
    inputScript::queueKeys("ab");
    inputScript::queueKey(KEY_LEFT << 8);
    Input input;
    // The arrow has no character, so its scancode in the upper byte is what arrives. The last two
    // readings find the queue empty and must give 0 instead of keeping the arrow.
    const int expected[] = {'a', 'b', KEY_LEFT << 8, 0, 0};
    for (int code : expected) {
        input.readDevices();
        EXPECT_EQ(input.typed, code);
    }
}

TEST_F(InputTest, ReleasedEnterStaysUpUntilItIsPressedAgain)
{
    key[KEY_ENTER] = 1;
    Input input;
    input.readDevices();
    ASSERT_TRUE(input.enterKey);
    input.releaseEnter();
    EXPECT_FALSE(input.enterKey);
    // The key array is not written between the release and this reading, so releaseEnter() has to
    // clear the device's state as well as the record's, or the held key would come back.
    input.readDevices();
    EXPECT_FALSE(input.enterKey) << "the held Enter answered a second time";
    key[KEY_ENTER] = 1;
    input.readDevices();
    EXPECT_TRUE(input.enterKey);
}

TEST_F(InputTest, EveryKeyIsKeptByItsCode)
{
    key[KEY_ESC] = 1;
    key[KEY_LCONTROL] = 1;
    Input input;
    input.readDevices();
    for (int code = 0; code < KEY_MAX; ++code)
        EXPECT_EQ(input.keyDown(code), code == KEY_ESC || code == KEY_LCONTROL) << "key " << code;
    // These are the codes just outside the array on either side; they must answer false rather
    // than be looked up.
    EXPECT_FALSE(input.keyDown(-1));
    EXPECT_FALSE(input.keyDown(KEY_MAX));
    key[KEY_ESC] = 0;
    // A new reading replaces the old state, so a key let go does not linger.
    input.readDevices();
    EXPECT_FALSE(input.keyDown(KEY_ESC));
}

TEST_F(InputTest, WaitKeyReleaseReturnsAtOnceWhenUp)
{
    EXPECT_FALSE(Input::waitKeyRelease(KEY_ESC));
    // Enter is reported without waiting for its release.
    key[KEY_ENTER] = 1;
    // Nothing in this test lets the key go, so a call that waited for it would never return.
    EXPECT_TRUE(Input::waitKeyRelease(KEY_ENTER));
}

} // namespace
