// The title's high-score view in the running game: Update reads the score file again.

#include <allegro.h>

#include "GameSession.h"
#include "app/Game.h"
#include "highscores/HighScores.h"
#include "ui/Option.h"
#include "ui/Title.h"

namespace
{

class TitleScoresTest : public GameSession
{
};

TEST_F(TitleScoresTest, UpdateReloadsTheLocalTableFromTheScoreFile)
{
    ScoreTable &table = game.highScores->localTable();
    ASSERT_TRUE(table.save("Ann", 5000, 3));
    // The file holds the row; the table in memory has forgotten it.
    table.clear();
    ASSERT_TRUE(table.isEmpty());

    game.allowOnline = false;
    game.title->goToPage(Title::PageHighScores);
    ASSERT_TRUE(stepUntil([] { return game.title->currentPage == Title::PageHighScores; }, 300));
    Option *update = titleWidget(Title::PageHighScores, static_cast<int>(Title::Action::Update));
    ASSERT_NE(update, nullptr);
    clickAt(update->x + update->w / 2, update->y + update->h / 2);
    EXPECT_FALSE(table.isEmpty()) << "Update did not read the score file";
    EXPECT_EQ(table.row(0).score, 5000);
    EXPECT_STREQ(table.row(0).name, "Ann");
}

} // namespace
