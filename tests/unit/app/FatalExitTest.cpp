// A fatal error ends the player's game with exit status 0; in a test it must be a failure instead.
#include <allegro.h>
#include <cstdlib>

#include "HeadlessTest.h"
#include "app/Resources.h"

namespace
{

class FatalExitTest : public HeadlessTest
{
};

TEST_F(FatalExitTest, AMissingPictureFailsTheTestInsteadOfEndingIt)
{
    // Were the game to end here, the process would exit with 0, which passes a test; so the check
    // runs in a child that says with another status that the error was thrown.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            try {
                loadBitmapChecked("./data/images/no-such-picture.pcx");
            } catch (const FatalExitInTest &) {
                std::_Exit(5);
            }
            std::_Exit(6);
        },
        ::testing::ExitedWithCode(5), "");
}

TEST_F(FatalExitTest, WithoutTheHookTheGameStillEndsWithStatusZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setFatalExitHook(nullptr);
            loadBitmapChecked("./data/images/no-such-picture.pcx");
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
