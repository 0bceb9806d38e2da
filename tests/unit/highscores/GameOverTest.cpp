/*
 * Drives the game-over screen through HighScoresFixture and checks what the player would see and
 * what lands in data/hsc. A test fills the local or online table and sets a score, then calls
 * tick(), after which the place, row, typed name and scroll offset are read back. Key presses go
 * through the same ticks, one character for each. The drawing tests paint a known picture first
 * and then count or compare pixels, so the expected colours follow from arithmetic on that
 * picture. Saving tests reload or reread the file, because the table in memory alone would not
 * prove a write.
 */
#include <allegro.h>
#include <cstring>
#include <unistd.h>
#include <cerrno>

#include "HighScoresFixture.h"
#include "app/Game.h"
#include "effects/Firework.h"
#include "effects/ParticleEmitter.h"
#include <sys/stat.h>
#include <cstdlib>
#include <algorithm>

namespace
{

using GameOverTest = HighScoresFixture;
using Line = ScoreLine;

// The parts of a ScoreLine that expectLines() compares; the score itself is not among them.
struct Expected {
    int y;
    int rank;
    std::string name;
    bool player;
};

// Compares line by line and names the index that differs. A failed ASSERT here returns from this
// helper alone, so the calling test carries on; the size check must come first because the loop
// indexes both lists.
void expectLines(const std::vector<Line> &lines, const std::vector<Expected> &expected)
{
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
    // 250 falls between 300 and 200, so the player takes row 3 counted from 0, which is rank 4.
    // Rows start at y 32 and are 32 apart: 32 + 3 * 32 = 128. L200 moves from rank 4 to 5 and L100
    // from 5 to 6.
    setLocalScores({500, 400, 300, 200, 100});
    setScore(250);
    screen().setPlayerName("Me");
    tick();
    ASSERT_EQ(screen().place(), GameOverScreen::Place::Local);
    ASSERT_EQ(screen().placeRow(), 3);
    expectLines(screen().localEntryLines(screen().placeRow()), {{32, 1, "L500", false},
                                                                {64, 2, "L400", false},
                                                                {96, 3, "L300", false},
                                                                {128, 4, "Me", true},
                                                                {160, 5, "L200", false},
                                                                {192, 6, "L100", false}});
}

TEST_F(GameOverTest, OnlineRanksSkipHiddenRowsAndEmptyNamesShowNoScore)
{
    // Online rows start at y 64, so rank r stands at 64 + 32 * (r - 1). With the player in row 1,
    // the hidden row would be rank 3 at y 128; it is left out but keeps its number, so the next
    // line is rank 4 at y 160.
    setOnlineScores({900, 800, 700});
    std::strcpy(onlineRow(1).name, "Vividura_Version");
    onlineRow(2).name[0] = '\0';
    screen().setPlayerName("Me");
    const std::vector<Line> lines = screen().onlineEntryLines(1);
    // The range built from begin() + 4 below is valid only with at least four lines.
    ASSERT_GE(lines.size(), 4u);
    expectLines({lines.begin(), lines.begin() + 4},
                {{64, 1, "O900", false}, {96, 2, "Me", true}, {160, 4, "", false}, {192, 5, "", false}});
    EXPECT_FALSE(lines[2].showScore);
    // 99 online rows are shown: 97 after the hidden one, and the player.
    EXPECT_EQ(lines.size(), 99u);

    // The title's view numbers every position too.
    const std::vector<Line> view = scores->onlineLines();
    // Without a player row the hidden row is rank 2, so the second visible line is rank 3 and
    // leaves a gap at y 96.
    EXPECT_EQ(view[0].rank, 1);
    EXPECT_EQ(view[1].rank, 3);
    EXPECT_EQ(view[1].y, 64 + 2 * 32);
}

TEST_F(GameOverTest, PlayerPlacedLastOnlineStillSeesTheirRow)
{
    std::vector<int> full;
    for (int k = 0; k < 100; ++k)
        full.push_back(10000 - k * 10);
    // The last two rows hold 9020 and 9010. A score of 9015 goes between them, into row 99, which
    // is rank 100, and 9010 drops out. At 32 pixels a row from y 64, that line starts at 3232 and
    // ends at 3264, which the view's height must still cover.
    setOnlineScores(full);
    setScore(9015);
    screen().setPlayerName("Last");
    tick();
    ASSERT_EQ(screen().place(), GameOverScreen::Place::Online);
    ASSERT_EQ(screen().placeRow(), 99);
    const std::vector<Line> lines = screen().onlineEntryLines(99);
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_TRUE(lines.back().player);
    EXPECT_EQ(lines.back().rank, 100);
    EXPECT_LE(lines.back().y + 32, ScoreView::Height);
}

TEST_F(GameOverTest, NameEntryKeepsNineteenCharactersAndBackspaceStopsAtEmpty)
{
    setScore(10);
    tick();
    ASSERT_EQ(screen().place(), GameOverScreen::Place::Local);

    // Backspace on an empty name must leave the length at 0 rather than take it below.
    typeCode(Input::BackspaceChar);
    tick();
    EXPECT_EQ(screen().nameLength(), 0);
    EXPECT_STREQ(screen().playerName(), "");

    // Twenty-five letters are typed and given a tick each; the name is full at the nineteenth,
    // "s", and the six after it are dropped.
    type("abcdefghijklmnopqrstuvwxy");
    tick(25);
    EXPECT_STREQ(screen().playerName(), "abcdefghijklmnopqrs");
    EXPECT_EQ(screen().nameLength(), 19);

    // Removing "s" frees one position, which "Z" then takes, so the limit follows the current
    // length and not the number of keys pressed.
    typeCode(Input::BackspaceChar);
    type("Z");
    tick(2);
    EXPECT_STREQ(screen().playerName(), "abcdefghijklmnopqrZ");

    // Keys without a character, Esc and keypad Enter add nothing.
    typeCode(Input::BackspaceChar);
    // Allegro key codes carry the character in the low byte and the scan code above it, so this
    // code has character 0. The backspace before it leaves 18 characters: with a full name, a
    // wrongly added character would be refused anyway and the check would prove nothing.
    typeCode(KEY_F1 << 8);
    typeCode(Input::EscapeChar);
    typeCode(Input::EnterChar);
    tick(4);
    EXPECT_STREQ(screen().playerName(), "abcdefghijklmnopqr");
    EXPECT_EQ(screen().nameLength(), 18);
}

TEST_F(GameOverTest, NoHighScoreIgnoresTypingAndEnterWritesNothing)
{
    // Twenty rows of 1000 fill the local table, so 5 points earn no place.
    setLocalScores(std::vector<int>(20, 1000));
    setScore(5);
    tick();
    ASSERT_EQ(screen().place(), GameOverScreen::Place::None);
    type("abc");
    tick(3);
    EXPECT_STREQ(screen().playerName(), "");

    // The key is held for one tick and then released, so a single press is seen.
    game.input.enterKey = 1;
    tick();
    game.input.enterKey = 0;
    EXPECT_EQ(game.state(), GameState::TitleMenu);
    // The file must not exist at all, not even with the old rows in it.
    EXPECT_NE(access("data/hsc", F_OK), 0);
}

TEST_F(GameOverTest, EnterSavesAndReloadsTheTable)
{
    // The level is set as well as the score, since the saved row carries both. Leaving the screen
    // also has to end the fireworks, or they would still be running behind the title menu.
    setScore(321);
    game.level = 6;
    type("Eve");
    tick(3);
    game.input.enterKey = 1;
    tick();
    game.input.enterKey = 0;
    EXPECT_EQ(game.state(), GameState::TitleMenu);
    EXPECT_EQ(localRow(0).score, 321);
    EXPECT_STREQ(localRow(0).name, "Eve");
    EXPECT_EQ(localRow(0).level, 6);
    for (const std::unique_ptr<Firework> &firework : screen().fireworks)
        EXPECT_TRUE(firework->isDone());
}

TEST_F(GameOverTest, TableScrollsToRowNinetyInShrinkingSteps)
{
    std::vector<int> full;
    for (int k = 0; k < 100; ++k)
        full.push_back(100000 - k * 100);
    setOnlineScores(full);
    // This is 91050, between row 89 with 91100 and row 90 with 91000, so the player lands in row
    // 90.
    setScore(100000 - 90 * 100 + 50);
    std::vector<int> positions{0};
    std::vector<int> stepTicks;
    // Only changes of the offset are recorded, with the tick of each. The 60 steps at 11 ticks
    // take about 660 ticks; the rest of the 2000 show that the table stays at 2710 once it gets
    // there.
    for (int t = 0; t < 2000; ++t) {
        tick();
        if (screen().scrollOffset() != positions.back()) {
            positions.push_back(screen().scrollOffset());
            stepTicks.push_back(tickCount);
        }
    }
    ASSERT_EQ(screen().placeRow(), 90);
    // The step depends on the distance left to 2710. At 1800 there are 910 to go and the step is
    // still 100; at 1900, with 810 left, it becomes 50; at 2400, with 310 left, it becomes 10.
    std::vector<int> expected;
    for (int s = 100; s <= 1900; s += 100)
        expected.push_back(s);
    for (int s = 1950; s <= 2400; s += 50)
        expected.push_back(s);
    for (int s = 2410; s <= 2710; s += 10)
        expected.push_back(s);
    // The recorded list starts with the resting offset 0, so the expected one needs it too.
    expected.insert(expected.begin(), 0);
    EXPECT_EQ(positions, expected);
    for (size_t i = 1; i < stepTicks.size(); ++i)
        EXPECT_EQ(stepTicks[i] - stepTicks[i - 1], 11) << "step " << i;

    // The next lost game starts at the top of the table again, as a local high score, and the
    // name typed the time before is still there.
    screen().setPlayerName("Kept");
    // With no online rows and a local table full of 1000000, the score of 91050 earns no place.
    setOnlineScores({});
    setLocalScores(std::vector<int>(20, 1000000));
    tick();
    ASSERT_EQ(screen().place(), GameOverScreen::Place::None);
    // begin() resets place, row and offset without working them out from the score: the tables are
    // still the ones that gave None a moment ago, yet the place reads Local and the row 0.
    screen().begin();
    EXPECT_EQ(screen().place(), GameOverScreen::Place::Local);
    EXPECT_EQ(screen().placeRow(), 0);
    EXPECT_EQ(screen().scrollOffset(), 0);
    EXPECT_STREQ(screen().playerName(), "Kept");
}

TEST_F(GameOverTest, ArrivingOnlineTableTurnsALocalIntoAnOnlineHighScore)
{
    // With no online rows yet, 400 counts as a local high score. After the table arrives it fits
    // between 500 and 300, in online row 1, and the online place wins although the local one is
    // still earned.
    setScore(400);
    tick();
    EXPECT_EQ(screen().place(), GameOverScreen::Place::Local);
    online().parse("Ann/1/3/500/Bob/2/2/300/");
    tick();
    EXPECT_EQ(screen().place(), GameOverScreen::Place::Online);
    EXPECT_EQ(screen().placeRow(), 1);
}

TEST_F(GameOverTest, CursorShowsThirtyOneTicksAndHidesSix)
{
    // A cycle is 31 + 6 = 37 ticks. Two cycles and the first tick of a third make 75 characters,
    // which the 80 ticks cover.
    std::string pattern;
    for (int t = 0; t < 80; ++t) {
        tick();
        pattern += screen().blinkOn ? '#' : '.';
    }
    // The first tick turns it on; then 31 on, 6 off, over and over.
    EXPECT_EQ(pattern.substr(0, 37 * 2 + 1),
              std::string(31, '#') + std::string(6, '.') + std::string(31, '#') + std::string(6, '.') + "#");
}

// Adds 1 for each pixel that equals the colour exactly, so near shades do not count.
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
    screen().setPlayerName("Me");
    tick();
    ASSERT_EQ(screen().place(), GameOverScreen::Place::Local);
    // The cursor is drawn in its visible phase, so without this the search for green pixels could
    // fail for the wrong reason.
    ASSERT_TRUE(screen().blinkOn);
    // On white, the darkening leaves 255 - 184 = 71 in each channel.
    clear_to_color(buffer, makecol(255, 255, 255));
    scores->drawGameOver(buffer);

    // A corner far from every text is darkened by 184/255.
    const int corner = getpixel(buffer, 5, 300);
    EXPECT_NEAR(getr32(corner), 71, 2);
    EXPECT_NEAR(getg32(corner), 71, 2);
    // The table picture holds text; the cursor stands beside the name.
    const int mask = makecol(255, 0, 255);
    // A picture without any text would be 500 * 320 pixels of the mask colour.
    EXPECT_LT(countColour(screen().tablePicture(), mask), 500 * 320);
    EXPECT_GT(countColour(screen().tablePicture(), makecol(0, 255, 0)), 0);

    // The same table picture was just filled with rows, so this also shows that old text is wiped
    // when the next score earns no place.
    setLocalScores(std::vector<int>(20, 1000));
    tick();
    ASSERT_EQ(screen().place(), GameOverScreen::Place::None);
    scores->drawGameOver(buffer);
    EXPECT_EQ(countColour(screen().tablePicture(), mask), 500 * 320) << "no table without a high score";
}

TEST_F(GameOverTest, TheWholeScreenShowsEachGameOversLastFrameDarkened)
{
    setLocalScores({500});
    setScore(50);
    BITMAP *lastFrame = create_bitmap(buffer->w, buffer->h);
    // One game over after another: the picture behind the second is its own play frame.
    const int frames[][3] = {{255, 255, 255}, {0, 200, 100}};
    for (const int *rgb : frames) {
        clear_to_color(lastFrame, makecol(rgb[0], rgb[1], rgb[2]));
        scores->beginGameOver(lastFrame);
        tick();
        // Filling the buffer with red shows that the background comes from the picture given to
        // beginGameOver() and not from what the buffer held. In the second round the red channel
        // is expected near 0, where leftover red would show at once.
        clear_to_color(buffer, makecol(255, 0, 0));
        scores->drawGameOverScreen(buffer);
        const int corner = getpixel(buffer, 5, 300);
        // Each channel keeps 71/255 of its value: 200 becomes 55 and 100 becomes 27. A second
        // darkening of a white frame would bring 71 down to about 19.
        EXPECT_NEAR(getr32(corner), rgb[0] * 71 / 255, 2) << rgb[0] << "," << rgb[1] << "," << rgb[2];
        EXPECT_NEAR(getg32(corner), rgb[1] * 71 / 255, 2) << rgb[0] << "," << rgb[1] << "," << rgb[2];
        EXPECT_NEAR(getb32(corner), rgb[2] * 71 / 255, 2) << rgb[0] << "," << rgb[1] << "," << rgb[2];
        // Drawn again, the frame is the same: the darkening is not applied twice.
        scores->drawGameOverScreen(buffer);
        EXPECT_EQ(getpixel(buffer, 5, 300), corner);
    }
    destroy_bitmap(lastFrame);
}

// One way of leaving the screen without Enter: the rows already in the file, the score, the name
// typed so far and the name expected in the file.
struct PendingCase {
    const char *what;
    std::vector<int> table;
    int points;
    const char *typed;
    const char *savedName; // nullptr: nothing is written
};

TEST_F(GameOverTest, LeavingWithoutEnterSavesTheScoreWithTheNameSoFar)
{
    const PendingCase cases[] = {
        {"a name typed", {}, 300, "Ev", "Ev"},
        {"no name typed", {500}, 300, "", "bad_data"},
        {"no place earned", std::vector<int>(20, 1000), 300, "Ev", nullptr},
        {"zero points", {}, 0, "Ev", nullptr},
    };
    for (const PendingCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own file, without the row the case before may have saved.
        unlink("data/hsc");
        writeFile("data/hsc", records(c.table));
        scores->loadLocal();
        screen().begin();
        game.resetState(GameState::GameOver);
        // begin() keeps the last typed name, so it is emptied here; otherwise "Ev" from the first
        // case would turn up in the one where nothing is typed.
        screen().setPlayerName("");
        setScore(c.points);
        tick();
        type(c.typed);
        tick(static_cast<int>(std::strlen(c.typed)));
        scores->savePendingScore();
        // Reloading makes the rows below come from the file and not from the table in memory.
        scores->loadLocal();
        if (c.savedName) {
            // The row differs by case, so it is searched for: 300 is first in an empty table but
            // second under 500.
            bool found = false;
            for (int i = 0; i < HighScores::LocalRows; ++i)
                found = found || (localRow(i).score == c.points && std::strcmp(localRow(i).name, c.savedName) == 0);
            EXPECT_TRUE(found) << "the row is in data/hsc";
            // Saved once: a second call (the shutdown path after Esc) writes nothing more.
            const std::string file = readFile("data/hsc");
            scores->savePendingScore();
            EXPECT_EQ(readFile("data/hsc"), file);
        } else {
            EXPECT_EQ(readFile("data/hsc"), records(c.table)) << "the file is not rewritten";
        }
    }
}

TEST_F(GameOverTest, ScoreSavedByEnterIsNotSavedAgainOnTheWayOut)
{
    setScore(321);
    type("Eve");
    tick(3);
    game.input.enterKey = 1;
    tick();
    game.input.enterKey = 0;
    ASSERT_EQ(game.state(), GameState::TitleMenu);
    game.resetState(GameState::GameOver); // as if the screen were still up when the game is told to stop
    scores->savePendingScore();
    scores->loadLocal();
    // Equal scores may stand side by side, so a second save would put another 321 in row 1.
    EXPECT_EQ(localScores()[1], 0) << "one row of 321, not two";
}

TEST_F(GameOverTest, AFailedSaveKeepsTheScreenUpAndSaysWhy)
{
    // A directory under the table's name makes the save fail even for root, whom file permissions
    // would not stop.
    ASSERT_EQ(mkdir("data/hsc", 0755), 0);
    setScore(321);
    type("Eve");
    tick(3);
    game.input.enterKey = 1;
    tick();
    game.input.enterKey = 0;
    EXPECT_EQ(game.state(), GameState::GameOver) << "the player must see that the score was not saved";
    EXPECT_EQ(screen().saveMessage(), std::string("Could not save the score: ") + std::strerror(EISDIR));

    // The line is drawn in the band between the heading and the table.
    clear_to_color(buffer, makecol(0, 0, 0));
    scores->drawGameOver(buffer);
    // The buffer was black and darkening keeps it black, so lit pixels in this band come from what
    // was drawn on top. The mask drops the fourth byte of the 32-bit pixel, which is no colour.
    int lit = 0;
    for (int y = 38; y < 62; ++y)
        for (int x = 0; x < buffer->w; ++x)
            lit += (getpixel(buffer, x, y) & 0xffffff) > 0x202020;
    EXPECT_GT(lit, 100);

    // The failure does not trap the player: a second press leaves although the score is still
    // unsaved.
    game.input.enterKey = 1;
    tick();
    game.input.enterKey = 0;
    EXPECT_EQ(game.state(), GameState::TitleMenu) << "the next Enter leaves";
}

// The plain average of the three channels, rounded down, so a grey keeps its own value.
int brightness(int colour)
{
    return (getr32(colour) + getg32(colour) + getb32(colour)) / 3;
}

// Divides as a double, so changes of less than one level between two frames still show.
double meanBrightness(BITMAP *bitmap)
{
    long total = 0;
    for (int y = 0; y < bitmap->h; ++y)
        for (int x = 0; x < bitmap->w; ++x)
            total += brightness(getpixel(bitmap, x, y));
    return static_cast<double>(total) / (bitmap->w * bitmap->h);
}

// A bright play picture with a HUD label where the table's headings go.
void paintPlayPicture(BITMAP *target)
{
    clear_to_color(target, makecol(200, 200, 200));
    // The font's palette is set before the text is drawn, because colour -1 makes Allegro draw a
    // colour font in its own colours. The second -1 leaves the background of the letters
    // unpainted.
    set_palette(game.fontPalette);
    textprintf_ex(target, game.font, 430, 62, -1, -1, "Level");
}

TEST_F(GameOverTest, TheTableStandsOnADarkBackdropApartFromTheHud)
{
    setLocalScores({500});
    setScore(50);
    tick();
    ASSERT_EQ(screen().place(), GameOverScreen::Place::Local);
    paintPlayPicture(buffer);
    scores->drawGameOver(buffer);
    // Left of the "Score" heading, where the HUD's "Level" label lies: nothing of it shows.
    int brightest = 0;
    for (int y = 64; y < 96; ++y)
        for (int x = 420; x < 462; ++x)
            brightest = std::max(brightest, brightness(getpixel(buffer, x, y)));
    // Darkening alone would leave the grey of 200 at about 56, so a limit of 30 can only be met by
    // the table's own backdrop.
    EXPECT_LT(brightest, 30);
    // Away from the table the picture is dimmed, not hidden.
    EXPECT_NEAR(brightness(getpixel(buffer, 5, 300)), 56, 4);
}

TEST_F(GameOverTest, FireworksLiftTheScreenGentlyAndAreColoured)
{
    // A fixed seed starts the random numbers from the same point in each run.
    std::srand(7);
    setScore(50);
    BITMAP *play = create_bitmap(buffer->w, buffer->h);
    clear_to_color(play, makecol(90, 100, 110));
    // The -1 marks that there is no earlier frame yet, so the first one is not compared with
    // anything.
    double previous = -1, steepest = 0, lowest = 1e9, highest = 0;
    int colouredRocketPixels = 0;
    for (int t = 0; t < 600; ++t) {
        tick();
        game.starEmitter->update();
        // Every frame starts from the same picture, so brightness differences come from what the
        // game-over screen draws and do not add up.
        blit(play, buffer, 0, 0, 0, 0, play->w, play->h);
        scores->drawGameOver(buffer);
        const double mean = meanBrightness(buffer);
        if (previous >= 0)
            steepest = std::max(steepest, std::abs(mean - previous));
        lowest = std::min(lowest, mean);
        highest = std::max(highest, mean);
        previous = mean;
        for (const std::unique_ptr<Firework> &firework : screen().fireworks) {
            if (firework->isDone() || firework->steps < 1)
                continue;
            // Off the bitmap getpixel gives -1, which reads as 255 in all three channels; with no
            // spread between them, such a rocket is not counted.
            const int c = getpixel(buffer, firework->x, static_cast<int>(firework->y));
            const int top = std::max({getr32(c), getg32(c), getb32(c)});
            const int bottom = std::min({getr32(c), getg32(c), getb32(c)});
            // A strong colour needs one bright channel and another at least 120 below it, which
            // rules out white and grey.
            colouredRocketPixels += top >= 200 && top - bottom >= 120;
        }
    }
    destroy_bitmap(play);
    EXPECT_GT(highest - lowest, 1.0) << "the bursts do lift the screen";
    EXPECT_LE(steepest, 10.0) << "no frame jumps in brightness";
    EXPECT_GT(colouredRocketPixels, 20) << "rockets are bright and coloured";
}

TEST_F(GameOverTest, StarPicturesAreBrightAndColoured)
{
    BITMAP *stars = load_bitmap("./data/images/stars.pcx", nullptr);
    ASSERT_NE(stars, nullptr);
    const int mask = makecol(255, 0, 255);
    for (int frame = 0; frame < 4; ++frame) {
        int strong = 0, shown = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = frame * 16; x < frame * 16 + 16; ++x) {
                const int c = getpixel(stars, x, y);
                // The mask colour is skipped since magenta, with channels 255 and 0, would itself
                // pass as a strong colour.
                if (c == mask)
                    continue;
                ++shown;
                const int top = std::max({getr32(c), getg32(c), getb32(c)});
                const int bottom = std::min({getr32(c), getg32(c), getb32(c)});
                strong += top >= 200 && top - bottom >= 100;
            }
        EXPECT_GT(shown, 40) << "frame " << frame;
        EXPECT_GT(strong * 3, shown) << "frame " << frame << ": a third of the star in a strong colour";
    }
    destroy_bitmap(stars);
}

// A view of the scores and the line expected in place of its rows; an empty notice means that rows
// are shown.
struct NoticeCase {
    const char *what;
    bool onlineView;
    int allowOnline;
    bool withRows;
    const char *notice;
};

TEST_F(GameOverTest, ScoreViewsSayWhyTheyAreEmpty)
{
    const NoticeCase cases[] = {
        {"empty local table", false, 0, false, "No scores yet"},
        {"local table with rows", false, 0, true, ""},
        {"online scores off", true, 0, false, "Online scores are off"},
        {"online table shown", true, 1, true, ""},
    };
    for (const NoticeCase &c : cases) {
        SCOPED_TRACE(c.what);
        settings->allow_online = c.allowOnline;
        setLocalScores(c.withRows ? std::vector<int>{500} : std::vector<int>{});
        setOnlineScores(c.withRows ? std::vector<int>{700} : std::vector<int>{});
        // The notice and the rows exclude each other: a sheet has lines exactly in the cases where
        // its notice is empty.
        const ScoreSheet sheet = scores->scoreSheet(c.onlineView);
        EXPECT_EQ(sheet.notice, c.notice);
        EXPECT_EQ(sheet.lines.empty(), !c.withRows);
        // The line is drawn where the first row would be.
        BITMAP *list = create_bitmap(500, 270);
        clear_to_color(list, makecol(0, 0, 0));
        screen().view().draw(list, 0, 30, sheet, game.font, game.fontPalette, game.fontPalette, false);
        // The band holds either the notice or the first row, so it must be lit in all four cases.
        int lit = 0;
        for (int y = 50; y < 80; ++y)
            for (int x = 0; x < list->w; ++x)
                lit += (getpixel(list, x, y) & 0xffffff) != 0;
        EXPECT_GT(lit, 50);
        destroy_bitmap(list);
    }
    // The last case turned online scores on; the setting goes back to off.
    settings->allow_online = 0;
}

} // namespace
