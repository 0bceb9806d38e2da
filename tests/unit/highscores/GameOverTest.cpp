/*
 * Checks the game over screen: whether a score enters the local or the online table and at which
 * row, the lines listed around the player, the typing of the name, and the scrolling, blinking and
 * drawing. A test fills the tables and sets a score through the fixture, then lets a tick pass, in
 * which the kind and row of the high score are worked out into the global game. Kind 0 is no high
 * score, 1 a local and 2 an online one; rows count from 0, ranks from 1. Typed keys also need
 * ticks to take effect.
 */
#include <allegro.h>
#include <cstring>
#include <unistd.h>

#include "HighScoresFixture.h"
#include "app/Game.h"
#include "effects/Firework.h"

namespace
{

using GameOverTest = HighScoresFixture;
using Line = HighScores::TableLine;

// The parts of a table line compared in bulk; showScore is left out and checked on its own where
// it matters.
struct Expected {
    int y;
    int rank;
    std::string name;
    bool player;
};

void expectLines(const std::vector<Line> &lines, const std::vector<Expected> &expected)
{
    // Compared first and as an ASSERT, since the loop uses one index for both lists.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].y, expected[i].y) << "line " << i;
        EXPECT_EQ(lines[i].rank, expected[i].rank) << "line " << i;
        EXPECT_EQ(lines[i].name, expected[i].name) << "line " << i;
        EXPECT_EQ(lines[i].player, expected[i].player) << "line " << i;
    }
}

TEST_F(GameOverTest, PlayerRowPushesTheRanksBelowItDown)
{
    // 250 falls between 300 and 200, so the player gets row 3, rank 4 and y = 32 + 3 * 32 = 128.
    // The two scores below move from ranks 4 and 5 to 5 and 6.
    setLocalScores({500, 400, 300, 200, 100});
    setScore(250);
    std::strcpy(game.playerName, "Me");
    tick();
    ASSERT_EQ(game.hsKind, 1);
    ASSERT_EQ(game.hsRow, 3);
    expectLines(scores->localEntryLines(game.hsRow), {{32, 1, "L500", false},
                                                      {64, 2, "L400", false},
                                                      {96, 3, "L300", false},
                                                      {128, 4, "Me", true},
                                                      {160, 5, "L200", false},
                                                      {192, 6, "L100", false}});
}

TEST_F(GameOverTest, OnlineRanksSkipHiddenRowsAndEmptyNamesShowNoScore)
{
    // The player takes row 1, which pushes the hidden row to rank 3 and y = 128. It isn't listed
    // but keeps its place, so the next line is rank 4 at 160. The row with the emptied name is
    // listed, only without its score.
    setOnlineScores({900, 800, 700});
    std::strcpy(scores->onlineRow(1).name, "Vividura_Version");
    scores->onlineRow(2).name[0] = '\0';
    std::strcpy(game.playerName, "Me");
    const std::vector<Line> lines = scores->onlineEntryLines(1);
    ASSERT_GE(lines.size(), 4u);
    expectLines({lines.begin(), lines.begin() + 4},
                {{64, 1, "O900", false}, {96, 2, "Me", true}, {160, 4, "", false}, {192, 5, "", false}});
    EXPECT_FALSE(lines[2].showScore);
    // 99 online rows are shown: 97 after the hidden one, and the player.
    EXPECT_EQ(lines.size(), 99u);

    // The title's view numbers every position too.
    const std::vector<Line> view = scores->onlineLines();
    EXPECT_EQ(view[0].rank, 1);
    EXPECT_EQ(view[1].rank, 3);
    EXPECT_EQ(view[1].y, 64 + 2 * 32);
}

TEST_F(GameOverTest, PlayerPlacedLastOnlineStillSeesTheirRow)
{
    // The scores run from 10000 down to 9010 in steps of 10, so 9015 beats only the last one and
    // lands on row 99.
    std::vector<int> full;
    for (int k = 0; k < 100; ++k)
        full.push_back(10000 - k * 10);
    setOnlineScores(full);
    setScore(9015);
    std::strcpy(game.playerName, "Last");
    tick();
    ASSERT_EQ(game.hsKind, 2);
    ASSERT_EQ(game.hsRow, 99);
    const std::vector<Line> lines = scores->onlineEntryLines(99);
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_TRUE(lines.back().player);
    EXPECT_EQ(lines.back().rank, 100);
    // Rank 100 stands at 64 + 99 * 32 = 3232, so the table picture must be at least 3264 high to
    // hold the row.
    EXPECT_LE(lines.back().y + 32, HighScores::TableHeight);
}

TEST_F(GameOverTest, NameEntryKeepsNineteenCharactersAndBackspaceStopsAtEmpty)
{
    setScore(10);
    tick();
    ASSERT_EQ(game.hsKind, 1);

    typeCode(8);
    tick();
    EXPECT_EQ(game.nameLength, 0);
    EXPECT_STREQ(game.playerName, "");

    // Of these 25 letters the first 19, up to "s", are kept and the rest dropped. The backspace
    // that follows makes room for one more, so "Z" takes the place of "s".
    type("abcdefghijklmnopqrstuvwxy");
    tick(25);
    EXPECT_STREQ(game.playerName, "abcdefghijklmnopqrs");
    EXPECT_EQ(game.nameLength, 19);

    typeCode(8);
    type("Z");
    tick(2);
    EXPECT_STREQ(game.playerName, "abcdefghijklmnopqrZ");

    // Keys without a character, Esc and keypad Enter add nothing.
    typeCode(8);
    // Allegro's key codes hold the character in the low byte and the scancode above it, so this
    // one carries character 0.
    typeCode(KEY_F1 << 8);
    typeCode(27);
    typeCode(13);
    tick(4);
    EXPECT_STREQ(game.playerName, "abcdefghijklmnopqr");
    EXPECT_EQ(game.nameLength, 18);
}

TEST_F(GameOverTest, NoHighScoreIgnoresTypingAndEnterWritesNothing)
{
    // Twenty rows of 1000 leave no place for a score of 5.
    setLocalScores(std::vector<int>(20, 1000));
    setScore(5);
    tick();
    ASSERT_EQ(game.hsKind, 0);
    type("abc");
    tick(3);
    EXPECT_STREQ(game.playerName, "");

    // Allegro's table of held keys is set by hand and released after one tick, so Enter isn't seen
    // as held by later ticks.
    key[KEY_ENTER] = 1;
    tick();
    key[KEY_ENTER] = 0;
    EXPECT_EQ(game.state, TitleMenu);
    // access() gives 0 only if the file is there, so this checks that no score file was written.
    EXPECT_NE(access("data/hsc", F_OK), 0);
}

TEST_F(GameOverTest, EnterSavesAndReloadsTheTable)
{
    setScore(321);
    game.level = 6;
    type("Eve");
    // One tick for each letter, so the whole name is in before Enter closes the screen.
    tick(3);
    key[KEY_ENTER] = 1;
    tick();
    key[KEY_ENTER] = 0;
    EXPECT_EQ(game.state, TitleMenu);
    EXPECT_EQ(scores->localRow(0).score, 321);
    EXPECT_STREQ(scores->localRow(0).name, "Eve");
    EXPECT_EQ(scores->localRow(0).level, 6);
    // Leaving the screen must also end the fireworks, those still climbing or glaring included.
    for (Firework *firework : scores->fireworks)
        EXPECT_TRUE(firework->isDone());
}

TEST_F(GameOverTest, TableScrollsToRowNinetyInShrinkingSteps)
{
    std::vector<int> full;
    for (int k = 0; k < 100; ++k)
        full.push_back(100000 - k * 100);
    setOnlineScores(full);
    // 91000 equals the score already at row 90. The expected row is 90 all the same, so a tie puts
    // the new score above the older one.
    setScore(100000 - 90 * 100);
    std::vector<int> positions{0};
    std::vector<int> stepTicks;
    for (int t = 0; t < 2000; ++t) {
        tick();
        // Only changes are noted, together with their tick, which gives the path and the pace of
        // the scrolling in one run.
        if (game.hsScroll != positions.back()) {
            positions.push_back(game.hsScroll);
            stepTicks.push_back(tickCount);
        }
    }
    ASSERT_EQ(game.hsRow, 90);
    // 19 steps of 100 lead to 1900, then 10 steps of 50 to 2400 and 31 steps of 10 to 2710. These
    // 60 steps at 11 ticks each take about 660 ticks, so the 2000 above also show that the table
    // then stays put.
    std::vector<int> expected;
    for (int s = 100; s <= 1900; s += 100)
        expected.push_back(s);
    for (int s = 1950; s <= 2400; s += 50)
        expected.push_back(s);
    for (int s = 2410; s <= 2710; s += 10)
        expected.push_back(s);
    expected.insert(expected.begin(), 0);
    EXPECT_EQ(positions, expected);
    for (size_t i = 1; i < stepTicks.size(); ++i)
        EXPECT_EQ(stepTicks[i] - stepTicks[i - 1], 11) << "step " << i;
}

TEST_F(GameOverTest, ArrivingOnlineTableTurnsALocalIntoAnOnlineHighScore)
{
    setScore(400);
    tick();
    EXPECT_EQ(game.hsKind, 1);
    // An entry has four fields, each closed by a slash, with the name first and the score last.
    // The 400 fits between 500 and 300, hence row 1. The next tick must work out the kind afresh
    // instead of keeping the local one.
    scores->parseOnline("Ann/x/3/500/Bob/y/2/300/");
    tick();
    EXPECT_EQ(game.hsKind, 2);
    EXPECT_EQ(game.hsRow, 1);
}

TEST_F(GameOverTest, CursorShowsThirtyOneTicksAndHidesSix)
{
    // One cycle is 31 + 6 = 37 ticks. The first 75 of the 80 are compared: two full cycles and the
    // tick on which the cursor comes back.
    std::string pattern;
    for (int t = 0; t < 80; ++t) {
        tick();
        pattern += scores->blinkOn ? '#' : '.';
    }
    // The first tick turns it on; then 31 on, 6 off, over and over.
    EXPECT_EQ(pattern.substr(0, 37 * 2 + 1),
              std::string(31, '#') + std::string(6, '.') + std::string(31, '#') + std::string(6, '.') + "#");
}

int countColour(BITMAP *bitmap, int colour)
{
    int count = 0;
    for (int y = 0; y < bitmap->h; ++y)
        for (int x = 0; x < bitmap->w; ++x)
            count += getpixel(bitmap, x, y) == colour;
    return count;
}

TEST_F(GameOverTest, DrawsADarkenedPictureWithTheTableAndTheCursor)
{
    setLocalScores({500});
    setScore(50);
    std::strcpy(game.playerName, "Me");
    // The name is copied in without typing, so its length has to be set to match.
    game.nameLength = 2;
    tick();
    ASSERT_EQ(game.hsKind, 1);
    ASSERT_TRUE(scores->blinkOn);
    // White makes the darkening easy to foretell: 255 - 184 = 71 is left of each channel.
    clear_to_color(buffer, makecol(255, 255, 255));
    scores->drawGameOver(buffer);

    // A corner far from every text is darkened by 184/255.
    const int corner = getpixel(buffer, 5, 300);
    EXPECT_NEAR(getr32(corner), 71, 2);
    EXPECT_NEAR(getg32(corner), 71, 2);
    // The table picture holds text; the cursor stands beside the name.
    const int mask = makecol(255, 0, 255);
    // The table picture has 500 * 320 = 160000 pixels. Fewer in the mask colour means that
    // something was drawn on it.
    EXPECT_LT(countColour(game.hsTableBitmap, mask), 500 * 320);
    EXPECT_GT(countColour(game.hsTableBitmap, makecol(0, 255, 0)), 0);

    // Back to none by hand before the tables change. The full table then leaves no place for 50,
    // and the picture that held the first table must be blank again after drawing.
    game.hsKind = 0;
    setLocalScores(std::vector<int>(20, 1000));
    tick();
    ASSERT_EQ(game.hsKind, 0);
    scores->drawGameOver(buffer);
    EXPECT_EQ(countColour(game.hsTableBitmap, mask), 500 * 320) << "no table without a high score";
}

} // namespace
