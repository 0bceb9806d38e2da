/*
 * Checks the score's arithmetic and drawing, and the life of the short messages that rise from the
 * pointer. Drawing is tested by writing the same text with Allegro into a second bitmap and
 * counting the pixels that differ. Messages live in the slots of the shared game object: spawning
 * fills a slot at the current tick, and the updates move the message and finally empty the slot,
 * so the tests set tickCount themselves before each step.
 */
#include <allegro.h>
#include <climits>
#include <cstring>
#include <string>

#include "HeadlessTest.h"
#include "app/Clock.h"
#include "app/Game.h"
#include "level/Message.h"
#include "level/Score.h"

namespace
{

// The cases sit on and beside both bounds: from 2000 below the cap, adding 1999 ends one short of
// it, 2000 lands on it and 5000 is cut to it. Adding INT_MAX at the cap checks a sum too large for
// an int.
TEST(ScoreTest, AdditionsStopAtTheCapAndSubtractionsAtZero)
{
    enum Op { Add, Subtract };
    const struct {
        int start;
        Op op;
        int amount;
        int expected;
    } cases[] = {
        {Score::Cap - 2000, Add, 5000, Score::Cap},
        {Score::Cap - 2000, Add, 2000, Score::Cap},
        {Score::Cap - 2000, Add, 1999, Score::Cap - 1},
        {Score::Cap, Add, INT_MAX, Score::Cap},
        {0, Add, 3000, 3000},
        {30, Subtract, 100, 0},
        {100, Subtract, 100, 0},
        {100, Subtract, 99, 1},
    };
    for (const auto &c : cases) {
        Score score;
        score.score = c.start;
        if (c.op == Add)
            score.add(c.amount);
        else
            score.subtract(c.amount);
        EXPECT_EQ(score.score, c.expected) << "start " << c.start << " amount " << c.amount;
    }
}

// Columns of a picture that hold anything but the mask colour.
void drawnColumns(BITMAP *picture, int &first, int &last)
{
    // Both stay -1 when the picture holds nothing but the mask colour, so callers check first
    // before using last.
    first = -1;
    last = -1;
    for (int x = 0; x < picture->w; ++x) {
        for (int y = 0; y < picture->h; ++y) {
            if (getpixel(picture, x, y) != makecol(255, 0, 255)) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
}

class ScoreDrawTest : public HeadlessTest
{
  protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        loadGameData();
    }
};

TEST_F(ScoreDrawTest, DigitsAreRightAlignedTenPixelsFromTheEdge)
{
    Score score;
    score.init(210, 50);
    score.draw();
    int shortFirst, shortLast;
    drawnColumns(score.bitmap(), shortFirst, shortLast);
    ASSERT_GE(shortFirst, 0) << "nothing drawn for 0";
    EXPECT_LE(shortLast, 210 - 10);
    EXPECT_GT(shortLast, 210 - 30);

    // The digits stand ten pixels below the top, in the game's font: the same pixels as that text.
    BITMAP *expected = create_bitmap(210, 50);
    clear_to_color(expected, makecol(255, 0, 255));
    set_palette(game.fontPalette);
    // The right edge of the text is x = 200, ten pixels in from the width of 210. The background
    // is the mask colour, as in the score's own bitmap, so the comparison covers empty pixels too.
    textout_right_ex(expected, game.font, "0", 200, 10, -1, -1);
    int differing = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 210; ++x)
            differing += getpixel(expected, x, y) != getpixel(score.bitmap(), x, y);
    EXPECT_EQ(differing, 0) << "the 0 is not where the panel shows it";
    destroy_bitmap(expected);

    score.add(1234567);
    score.draw();
    int longFirst, longLast;
    drawnColumns(score.bitmap(), longFirst, longLast);
    EXPECT_LT(longFirst, shortFirst - 40) << "seven digits reach further left than one";
    // The last digit changes from 0 to 7, whose shape may end a few pixels elsewhere, hence the
    // tolerance.
    EXPECT_NEAR(longLast, shortLast, 3);
}

// The message slots and tickCount belong to the whole program, so they are cleared around each
// test to keep messages from reaching the next one.
class MessageTest : public HeadlessTest
{
  protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        loadGameData();
        emptySlots();
    }
    void TearDown() override
    {
        emptySlots();
        tickCount = 0;
        HeadlessTest::TearDown();
    }
    static void emptySlots()
    {
        for (std::unique_ptr<Message> &slot : game.messages)
            slot.reset();
    }
    // What the Game does with its messages at the end of every tick.
    static void updateMessages() { game.updateMessages(); }
};

TEST_F(MessageTest, LivesOneSecondAndRisesThirtyOnePixels)
{
    // The fractions show that the position is cut to whole pixels, not rounded: 200.7 becomes 200.
    game.input.x = 100.9f;
    game.input.y = 200.7f;
    tickCount = 1000;
    spawnMessage("Good!");
    Message *message = game.messages[0].get();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->x, 100);
    EXPECT_EQ(message->y, 200);

    // Made during tick 1000, it gets its first update in that same tick and rises at once.
    updateMessages();
    EXPECT_EQ(message->y, 199);
    for (tickCount = 1001; tickCount <= 1060; ++tickCount) {
        updateMessages();
        ASSERT_EQ(game.messages[0].get(), message) << "deleted early at tick " << tickCount;
        // The message rises one pixel on each even tick, counting tick 1000 itself. At 1001 it has
        // risen 0 + 1 = 1, at 1002 it is 2, and at 1060 it is 30 + 1 = 31.
        const int risen = (tickCount - 1000) / 2 + 1;
        EXPECT_EQ(message->y, 200 - risen) << "tick " << tickCount;
    }
    EXPECT_EQ(message->y, 200 - 31);
    EXPECT_FALSE(message->done);

    // The slot owns the message, so the plain pointer dangles after this update and must not be
    // followed.
    tickCount = 1061;
    updateMessages();
    EXPECT_EQ(game.messages[0], nullptr) << "done and deleted at tick 1061";
}

TEST_F(MessageTest, EleventhMessageIsDroppedAndAFreedSlotIsReused)
{
    tickCount = 50;
    // Each text is its slot's number, so the check below shows both the filling order and that the
    // extra message replaced none.
    for (int i = 0; i < Game::MessageSlots; ++i)
        spawnMessage(std::to_string(i).c_str());
    spawnMessage("dropped");
    for (int i = 0; i < Game::MessageSlots; ++i) {
        ASSERT_NE(game.messages[i], nullptr);
        EXPECT_STREQ(game.messages[i]->text, std::to_string(i).c_str());
    }

    game.messages[3].reset();
    game.messages[3] = nullptr;
    game.messages[7].reset();
    game.messages[7] = nullptr;
    // Slots 3 and 7 are both free, and the lower one must be taken.
    spawnMessage("again");
    ASSERT_NE(game.messages[3], nullptr);
    EXPECT_STREQ(game.messages[3]->text, "again");
    EXPECT_EQ(game.messages[7], nullptr);
}

TEST_F(MessageTest, LongTextIsCutToThirtyOneCharacters)
{
    const std::string forty(40, 'W');
    Message message(forty.c_str(), 60, 0, 0);
    EXPECT_EQ(std::strlen(message.text), 31u);
    EXPECT_EQ(std::string(message.text), forty.substr(0, 31));
}

// The text holds a valid printf conversion on purpose: if it were used as a format, "%d" would be
// replaced by a number and the pixels would differ from the literal text.
TEST_F(MessageTest, PercentSignIsDrawnAsItStands)
{
    BITMAP *drawn = create_bitmap(200, 80);
    BITMAP *expected = create_bitmap(200, 80);
    clear_to_color(drawn, makecol(0, 0, 0));
    clear_to_color(expected, makecol(0, 0, 0));

    Message message("100%d", 60, 100, 20);
    message.draw(drawn);
    set_palette(game.alertPalette);
    textout_centre_ex(expected, game.messageFont, "100%d", 100, 20, -1, -1);

    int differing = 0, lit = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 200; ++x) {
            differing += getpixel(drawn, x, y) != getpixel(expected, x, y);
            lit += getpixel(drawn, x, y) != makecol(0, 0, 0);
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 0);

    message.done = true;
    clear_to_color(drawn, makecol(0, 0, 0));
    message.draw(drawn);
    lit = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x)
            lit += getpixel(drawn, x, y) != makecol(0, 0, 0);
    EXPECT_EQ(lit, 0) << "a finished message draws nothing";

    destroy_bitmap(drawn);
    destroy_bitmap(expected);
}

} // namespace
