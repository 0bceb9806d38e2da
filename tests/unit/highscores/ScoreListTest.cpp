#include <allegro.h>

#include "HighScoresFixture.h"
#include "app/Game.h"
#include "ui/Option.h"
#include "ui/Title.h"

namespace
{

// The title's score list as the player sees it: the rows it is handed come from the view chosen.
class ScoreListTest : public HighScoresFixture
{
  protected:
    void SetUp() override
    {
        HighScoresFixture::SetUp();
        game.resetState(GameState::TitleMenu);
        game.input.buttons = 0;
        game.input.wheel = 0;
    }

    void TearDown() override
    {
        game.title.reset();
        title = nullptr;
        game.allowOnline = false;
        game.input.wheel = 0;
        HighScoresFixture::TearDown();
    }

    Title *title = nullptr;
};

TEST_F(ScoreListTest, TheListShowsTheTableOfTheViewChosen)
{
    setLocalScores({500});
    setOnlineScores({700});
    settings->allow_online = 1;
    game.title = std::make_unique<Title>();
    title = game.title.get();
    title->build();
    title->goToPage(1);
    for (int i = 0; i < 40; ++i) {
        ++tickCount;
        title->update();
    }
    Option *list = title->widgets[6].get();
    const struct {
        bool online;
        const char *firstName;
    } views[] = {{false, "L500"}, {true, "O700"}};
    for (const auto &view : views) {
        game.allowOnline = view.online;
        title->draw(buffer);
        ASSERT_EQ(list->scoreSheet.lines.size(), 1u) << view.firstName;
        EXPECT_EQ(list->scoreSheet.lines[0].name, view.firstName);
    }
}

// Pixels of the list's canvas in a band that differ between two drawings.
int changedInBand(BITMAP *a, BITMAP *b, int top, int bottom)
{
    int changed = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < a->w - 40; ++x)
            changed += getpixel(a, x, y) != getpixel(b, x, y);
    return changed;
}

TEST_F(ScoreListTest, ScrollingDownBringsTheLowerRowsUp)
{
    Option list;
    list.init();
    list.create("", 1, OptionList, 70, 120, 500, 270, 7, 0);
    list.setContentHeight(3300);
    // The wheel turned toward the player scrolls down.
    game.input.wheel = -10;
    ++tickCount;
    list.update();
    ASSERT_EQ(list.scrollPos, 50);
    list.freeze();

    BITMAP *dest = create_bitmap(640, 480);
    list.setScoreSheet(ScoreSheet());
    list.drawFlat(dest);
    BITMAP *empty = create_bitmap(list.canvas->w, list.canvas->h);
    blit(list.canvas, empty, 0, 0, 0, 0, empty->w, empty->h);

    // Only the twentieth row: at the top of the content it is far below the view.
    ScoreSheet sheet;
    sheet.lines.push_back({64 + 32 * 19, 20, "Lowest", 10, true, false});
    list.setScoreSheet(sheet);
    list.drawFlat(dest);
    EXPECT_GT(changedInBand(list.canvas, empty, 30, 140), 50) << "the row scrolled into the top of the view";

    destroy_bitmap(empty);
    destroy_bitmap(dest);
}

} // namespace
