// Leaving play with Q while the chooser is busy with a taken card: the next game's chooser must still
// take a click.

#include <allegro.h>

#include "GameSession.h"
#include "app/Game.h"
#include "board/Board.h"
#include "level/Penalty.h"

namespace
{

class ChooserTest : public GameSession
{
  protected:
    // From the title through level 1 to the chooser standing in the middle of the screen.
    static void winLevelOne()
    {
        clickNewGame();
        ASSERT_EQ(game.level, 1);
        ASSERT_TRUE(clearBoard(secondsToTicks(game.levelSeconds) - 60));
        ASSERT_TRUE(stepUntil([] { return game.chooserShowing(); }, secondsToTicks(31)));
        ASSERT_EQ(game.state(), GameState::Playing);
        ASSERT_TRUE(stepUntil([] { return game.penalty->panelX() == 120; }, 300));
    }

    static void pressQ()
    {
        game.input.quitKey = 1;
        step();
        game.input.quitKey = 0;
        step();
    }
};

TEST_F(ChooserTest, QuittingWhileATakenCardGrowsOrThePanelSlidesOutLeavesTheNextChooserWorking)
{
    const struct {
        const char *moment;
        bool waitForTheZoomToEnd;
        int extraTicks;
    } moments[] = {
        {"while the taken card grows", false, 20},
        {"while the panel slides out", true, 10},
    };
    for (const auto &moment : moments) {
        SCOPED_TRACE(moment.moment);
        winLevelOne();
        Penalty *chooser = game.penalty.get();
        // Place 3 holds a face-up card that level 1 never refuses.
        clickAt(chooser->panelX() + chooser->placeX[3] + 16, chooser->panelY + chooser->placeY[3] + 16);
        pointAt(5, 5);
        ASSERT_TRUE(chooser->taken);
        if (moment.waitForTheZoomToEnd) {
            ASSERT_TRUE(stepUntil([&] { return chooser->zoomPlace == -1; }, 300));
        }
        steps(moment.extraTicks);
        ASSERT_EQ(game.level, 1) << "the card has not acted yet";
        ASSERT_LT(chooser->panelX(), 640);
        pressQ();
        ASSERT_EQ(game.state(), GameState::TitleMenu);

        winLevelOne();
        EXPECT_FALSE(chooser->taken);
        EXPECT_EQ(chooser->zoomPlace, -1);
        EXPECT_EQ(chooser->heldPlace, -1);
        ASSERT_TRUE(takeCard(3)) << "the chooser ignored the click";
        EXPECT_EQ(game.level, 2);
        pressQ();
        ASSERT_EQ(game.state(), GameState::TitleMenu);
    }
}

} // namespace
