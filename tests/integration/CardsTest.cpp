// Every card of the level-complete chooser, taken the way a player takes it: what it says, what it
// shows, and what the game makes of it for the next level.

#include <allegro.h>
#include <string>

#include "GameSession.h"
#include "app/Game.h"
#include "level/Penalty.h"
#include "level/Score.h"

namespace
{

// Drives the shared `game` object's chooser directly, one `updateChooser()` per tick, so the level
// itself doesn't run while a card is tried.
class CardsTest : public GameSession
{
  protected:
    // An ASSERT that fails leaves the test body at once, and a passing run ends with
    // `nextLevelPending` still true, so the state the cards touch is put back here, before the
    // base class closes down.
    void TearDown() override
    {
        game.input.buttons = 0;
        game.penalty->reset();
        game.nextLevelPending = false;
        GameSession::TearDown();
    }

    // Pixel for pixel the same picture.
    static bool samePicture(BITMAP *a, BITMAP *b)
    {
        // A null bitmap or a difference in size answers false first; the loops below use the
        // bounds of `a` for both pictures.
        if (!a || !b || a->w != b->w || a->h != b->h)
            return false;
        for (int y = 0; y < a->h; ++y)
            for (int x = 0; x < a->w; ++x)
                if (getpixel(a, x, y) != getpixel(b, x, y))
                    return false;
        return true;
    }
};

// Each case sets the level values by hand, turns over one chosen card and waits for it to act, so
// no case builds on the gains of the one before.
TEST_F(CardsTest, EveryCardShowsItsCaptionAndPictureAndChangesTheNextLevel)
{
    const struct {
        int kind;
        const char *caption;
        const char *picture;
        // Differences from the starting values, not totals: `percent` 3 means a target of 0.70 + 3
        // / 100.0 = 0.73, and `seconds` -4 means 30 - 4 = 26.
        int seconds, rows, percent, points; // what the next level gains
    } cases[] = {
        {CardLoseOneSecond, "Lose one second.", "time_dec.pcx", -1, 0, 0, 0},
        {CardExtraRow, "Extra row/column of flonkets.", "row_inc.pcx", 0, 1, 0, 0},
        {CardOneMorePercent, "Need one more percent of flonkets underwater.", "percent_inc.pcx", 0, 0, 1, 0},
        {CardLoseTwoSeconds, "Lose two seconds.", "time_dec_2.pcx", -2, 0, 0, 0},
        {CardLoseFourSeconds, "Lose four seconds.", "time_dec_4.pcx", -4, 0, 0, 0},
        {CardTwoMorePercent, "Need two more percent of flonkets underwater.", "percent_inc_2.pcx", 0, 0, 2, 0},
        {CardThreeMorePercent, "Need three more percent of flonkets underwater.", "percent_inc_3.pcx", 0, 0, 3, 0},
        {CardTwoExtraRows, "Two extra rows/columns of flonkets.", "row_inc_2.pcx", 0, 2, 0, 3000},
        {CardGainOneSecond, "Gain one second.", "time_inc.pcx", 1, 0, 0, 0},
        {CardOneLessPercent, "Need one less percent of flonkets underwater.", "percent_dec.pcx", 0, 0, -1, 0},
        {CardPoints, "3000 POINTS!", "bonus_package.pcx", 0, 0, 0, 3000},
    };
    Penalty *chooser = game.penalty.get();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        game.levelSeconds = 30;
        game.boardSize = 10;
        game.target = 0.70;
        game.score->reset();
        const int scoreBefore = game.score->score;
        // The case before left this true; without clearing it the wait for the card to act would
        // end at once.
        game.nextLevelPending = false;
        chooser->reset();
        chooser->open(120, 40);
        chooser->setTarget(120, 40);
        // Written after `open()`, so that the case decides which card lies at place 0.
        chooser->placeKind[0] = c.kind;

        // The pointer rests on the first face-down card, then a click turns it over.
        game.input.x = static_cast<float>(chooser->panelX() + chooser->placeX[0] + 16);
        game.input.y = static_cast<float>(chooser->panelY + chooser->placeY[0] + 16);
        // The button stays up until the chooser reports the hover, for at most 12 ticks.
        for (int i = 0; i < 12 && !chooser->hovering; ++i) {
            ++tickCount;
            game.updateChooser();
        }
        // The press lasts exactly one update.
        game.input.buttons = 1;
        ++tickCount;
        game.updateChooser();
        game.input.buttons = 0;
        ASSERT_EQ(chooser->result(), c.kind);
        EXPECT_STREQ(cardCaption(chooser->caption), c.caption);
        // A separate copy loaded from the file, so the chooser's image is compared with the
        // picture itself and not merely with its own pointer.
        BITMAP *picture = load_bitmap((std::string("./data/images/") + c.picture).c_str(), nullptr);
        ASSERT_NE(picture, nullptr) << c.picture;
        EXPECT_EQ(chooser->placeImage[0], chooser->kindImage[c.kind]);
        EXPECT_TRUE(samePicture(chooser->kindImage[c.kind], picture)) << "the card shows " << c.picture;
        destroy_bitmap(picture);

        // The bound of 2000 ticks turns a card that never acts into a failure instead of an
        // endless loop.
        for (int i = 0; i < 2000 && !game.nextLevelPending; ++i) {
            ++tickCount;
            game.updateChooser();
        }
        ASSERT_TRUE(game.nextLevelPending) << "the card never acted";
        EXPECT_EQ(game.levelSeconds, 30 + c.seconds);
        EXPECT_EQ(game.boardSize, 10 + c.rows);
        EXPECT_NEAR(game.target, 0.70 + c.percent / 100.0, 1e-9);
        EXPECT_EQ(game.score->score - scoreBefore, c.points);
    }
}

} // namespace
