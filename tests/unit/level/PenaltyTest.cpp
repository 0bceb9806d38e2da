/*
 * Drives the Penalty chooser as a player would: the tests write the pointer, the button and the
 * level's settings into the shared game object, advance tickCount and read the chooser's state
 * back. Opening deals places 0 to 2 face down and 3 to 5 face up, and the settings at that moment
 * decide which kinds can come. A click then takes a card or is refused, and a taken card finishes
 * its zoom before the panel slides.
 */
#include <allegro.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>

#include "HeadlessTest.h"
#include "app/Clock.h"
#include "app/Game.h"
#include "app/Settings.h"
#include "audio/SoundSlots.h"
#include "level/Penalty.h"

namespace
{

// Gives each test a loaded but unopened chooser with no handicap at its limit: target 0.7 of at
// most 1.0, 30 seconds against a floor of 5, board size 5 against a ceiling of 30.
class ChooserTest : public HeadlessTest
{
  protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        loadGameData();
        game.target = 0.7;
        game.levelSeconds = 30;
        game.boardSize = 5;
        game.input.x = game.input.y = 0.0f;
        game.input.buttons = 0;
        // Starting above zero lets the slide test use 0 for "no step seen yet".
        tickCount = 1000;
        std::srand(11);
        chooser = std::make_unique<Penalty>();
        chooser->load();
    }
    void TearDown() override
    {
        game.input.buttons = 0;
        tickCount = 0;
        chooser.reset();
        HeadlessTest::TearDown();
    }

    // Raises tickCount first, so no two updates made here see the same tick. Input stays as it was
    // set for all n ticks.
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            ++tickCount;
            chooser->update();
        }
    }
    // Puts the pointer over the middle of the card at a place.
    void pointAt(int place)
    {
        // Card positions are relative to the panel, and 16 is half of a 32-pixel card. Call this
        // after opening, since the point does not follow a moving panel.
        game.input.x = static_cast<float>(chooser->panelX() + chooser->placeX[place] + 16);
        game.input.y = static_cast<float>(chooser->panelY + chooser->placeY[place] + 16);
    }
    // Opens the chooser where it rests once it has slid in.
    void openInPlace()
    {
        // Start and target are the same point, so no slide is pending when the test begins.
        chooser->open(120, 40);
        chooser->setTarget(120, 40);
    }

    std::unique_ptr<Penalty> chooser;
};

TEST_F(ChooserTest, FaceUpCardsAreTheMildHandicapsUntilTheyAreMaxedOut)
{
    chooser->open(-400, 40);
    EXPECT_EQ(chooser->placeKind[3], CardOneMorePercent);
    EXPECT_EQ(chooser->placeKind[4], CardLoseOneSecond);
    EXPECT_EQ(chooser->placeKind[5], CardExtraRow);
    for (int place = 3; place < 6; ++place) {
        EXPECT_EQ(chooser->frameCount[place], 8);
        EXPECT_EQ(chooser->placeImage[place], chooser->kindImage[chooser->placeKind[place]]);
    }
    for (int place = 0; place < 3; ++place)
        EXPECT_EQ(chooser->placeImage[place], chooser->kindImage[CardHidden]) << "face down";

    // With all three settings at their limits, the face-up places must show the single-frame maxed
    // card. The face-down ones fall back on the kinds that are no handicap; 200 deals give 600
    // draws, plenty for all three to turn up.
    game.target = 1.0;
    game.levelSeconds = 5;
    game.boardSize = 30;
    std::set<int> hidden;
    for (int deal = 0; deal < 200; ++deal) {
        chooser->open(-400, 40);
        for (int place = 3; place < 6; ++place) {
            ASSERT_EQ(chooser->placeKind[place], CardMaxed);
            ASSERT_EQ(chooser->frameCount[place], 1);
            ASSERT_EQ(chooser->placeImage[place], chooser->kindImage[CardMaxed]);
        }
        for (int place = 0; place < 3; ++place)
            hidden.insert(chooser->placeKind[place]);
    }
    EXPECT_EQ(hidden, (std::set<int>{CardGainOneSecond, CardOneLessPercent, CardPoints}));
}

TEST_F(ChooserTest, MaxedCardsRefuseClicks)
{
    game.target = 1.0;
    game.levelSeconds = 5;
    game.boardSize = 30;
    openInPlace();
    for (int place = 3; place < 6; ++place) {
        // The button stays down from one place to the next, so a flag left by the previous card
        // would let the check below pass without a new refusal.
        chooser->buzzed = false;
        pointAt(place);
        game.input.buttons = 1;
        tick();
        EXPECT_TRUE(chooser->buzzed) << "place " << place;
        EXPECT_FALSE(chooser->taken);
        EXPECT_EQ(chooser->result(), CardNone);
        EXPECT_EQ(chooser->zoomPlace, -1);
    }
}

// The rows lie on both sides of a limit. At 6 seconds, losing two would leave 4, under the floor
// of 5, while losing one leaves exactly 5. At 0.99, two more percent would give 1.01, but one more
// gives 1.0. At size 29, two rows would make 31, over 30.
TEST_F(ChooserTest, HiddenKindsAtTheirLimitAreNeverDrawn)
{
    const struct {
        int seconds;
        double target;
        int size;
        std::set<int> refused;
        std::set<int> allowed;
    } cases[] = {
        {6, 0.7, 5, {CardLoseTwoSeconds}, {CardLoseOneSecond}},
        {5, 0.7, 5, {CardLoseOneSecond, CardLoseTwoSeconds}, {CardOneMorePercent}},
        {30, 0.99, 5, {CardTwoMorePercent, CardThreeMorePercent}, {CardOneMorePercent}},
        {30, 0.98, 5, {CardThreeMorePercent}, {CardTwoMorePercent}},
        {30, 1.0, 5, {CardOneMorePercent, CardTwoMorePercent, CardThreeMorePercent}, {CardOneLessPercent}},
        {30, 0.7, 29, {CardTwoExtraRows}, {CardExtraRow}},
        {30, 0.7, 30, {CardExtraRow, CardTwoExtraRows}, {CardPoints}},
    };
    for (const auto &c : cases) {
        game.levelSeconds = c.seconds;
        game.target = c.target;
        game.boardSize = c.size;
        std::set<int> seen;
        // A kind with odds of five in a hundred is expected about 150 times here, so its absence
        // is not bad luck.
        for (int draw = 0; draw < 3000; ++draw)
            seen.insert(chooser->drawHidden());
        for (int kind : c.refused)
            EXPECT_EQ(seen.count(kind), 0u)
                << "kind " << kind << " at " << c.seconds << " s, " << c.target << ", " << c.size;
        for (int kind : c.allowed)
            EXPECT_EQ(seen.count(kind), 1u)
                << "kind " << kind << " at " << c.seconds << " s, " << c.target << ", " << c.size;
        EXPECT_EQ(seen.count(CardLoseFourSeconds), 0u) << "never dealt";
    }
}

// The face-down cards' odds with no handicap at its limit, from many draws of a fixed seed: each
// kind's share within five standard deviations of its odds (a kind moved by one in a hundred lies
// more than six away).
TEST_F(ChooserTest, HiddenCardsFollowTheirOdds)
{
    const struct {
        int kind;
        int inHundred;
    } odds[] = {{CardLoseOneSecond, 9},    {CardLoseTwoSeconds, 10}, {CardOneMorePercent, 10}, {CardTwoMorePercent, 5},
                {CardThreeMorePercent, 5}, {CardExtraRow, 10},       {CardTwoExtraRows, 5},    {CardPoints, 15},
                {CardGainOneSecond, 15},   {CardOneLessPercent, 16}};
    const int draws = 40000;
    int seen[Penalty::KindCount] = {};
    for (int i = 0; i < draws; ++i) {
        const int kind = chooser->drawHidden();
        // The kind indexes the array below, so a value out of range must end the test first.
        ASSERT_TRUE(kind > CardNone && kind < Penalty::KindCount) << kind;
        ++seen[kind];
    }
    // The odds add up to 100, so a draw of a kind missing from the table leaves this sum short of
    // the number of draws.
    int covered = 0;
    for (const auto &o : odds) {
        const double p = o.inHundred / 100.0;
        // A count's standard deviation is sqrt(n p (1 - p)). For five in a hundred that is about
        // 43.6, so the count may lie up to 218 from 2000.
        const double spread = 5.0 * std::sqrt(draws * p * (1.0 - p));
        EXPECT_NEAR(seen[o.kind], draws * p, spread) << "kind " << o.kind;
        covered += seen[o.kind];
    }
    EXPECT_EQ(covered, draws) << "only these kinds are dealt";
}

TEST_F(ChooserTest, TargetJustBelowOneStillDealsThePercentCard)
{
    // 0.1 has no exact binary form, so ten additions end just under 1.0. The card counts as maxed
    // at 1.0 itself, not at a value that merely rounds to it.
    double target = 0.0;
    for (int i = 0; i < 10; ++i)
        target += 0.1;
    ASSERT_LT(target, 1.0);
    game.target = target;
    chooser->open(-400, 40);
    EXPECT_EQ(chooser->placeKind[3], CardOneMorePercent);
}

TEST_F(ChooserTest, RefusalSoundsOncePerPress)
{
    openInPlace();
    // Over the panel but on no card.
    game.input.x = 122.0f;
    game.input.y = 42.0f;
    // What a player hears: the refusal's sound, once for each press however long it is held.
    bindGameSounds();
    int refusals = 0;
    for (int press = 0; press < 2; ++press) {
        game.input.buttons = 1;
        for (int held = 0; held < 30; ++held) {
            // Emptied before each tick, so that a sound is not counted again in later ticks.
            game.dj.playLog.clear();
            tick();
            for (const PlayEntry &played : game.dj.playLog.sounds())
                refusals += played.slot == static_cast<int>(SoundSlot::Refused) && played.frequency == 1000;
        }
        game.input.buttons = 0;
        // The chooser has to see the button up in an update before the next press can count as
        // new.
        tick();
        EXPECT_FALSE(chooser->buzzed) << "released";
    }
    EXPECT_EQ(refusals, 2);
    EXPECT_FALSE(chooser->taken);
    EXPECT_EQ(chooser->result(), CardNone);
}

TEST_F(ChooserTest, HiddenCardShowsRandomUntilItIsTaken)
{
    openInPlace();
    // Set after opening, because the deal fills the places and would overwrite it.
    chooser->placeKind[0] = CardLoseOneSecond;
    pointAt(0);
    tick(12);
    EXPECT_STREQ(cardCaption(chooser->caption), "Random...");
    EXPECT_EQ(chooser->placeImage[0], chooser->kindImage[CardHidden]);

    game.input.buttons = 1;
    tick();
    game.input.buttons = 0;
    EXPECT_EQ(chooser->result(), CardLoseOneSecond);
    EXPECT_STREQ(cardCaption(chooser->caption), "Lose one second.");
    EXPECT_EQ(chooser->placeImage[0], chooser->kindImage[CardLoseOneSecond]) << "turned over";
    // The pointer still rests on place 0, yet the caption must stay that of the taken card.
    tick(30);
    EXPECT_STREQ(cardCaption(chooser->caption), "Lose one second.");
}

TEST_F(ChooserTest, CardEdgesDoNotCount)
{
    // Offsets 1 to 31 hit and 0 and 32 miss, on both axes. The other axis is held at 16, the
    // middle, so a failure points to one edge.
    chooser->open(100, 50);
    const int left = 100 + chooser->placeX[0];
    const int top = 50 + chooser->placeY[0];
    const struct {
        int dx, dy;
        bool hit;
    } points[] = {{0, 16, false}, {1, 16, true}, {31, 16, true}, {32, 16, false},
                  {16, 0, false}, {16, 1, true}, {16, 31, true}, {16, 32, false}};
    for (const auto &p : points)
        EXPECT_EQ(chooser->hits(0, left + p.dx, top + p.dy), p.hit) << p.dx << ", " << p.dy;
}

TEST_F(ChooserTest, SlidesInAndOutInWholeStepsEverySecondTick)
{
    // The panel moves 20 pixels a step: -400 to 120 is 520 pixels or 26 steps, and 120 to 700 is
    // 580 or 29. To 130 it is 530, and the 10 left after 26 steps are less than a step, so it
    // rests at 120.
    const struct {
        int from, to;
        int steps;
        int resting;
    } slides[] = {
        {-400, 120, 26, 120}, {120, 700, 29, 700}, {-400, 130, 26, 120}, // not a multiple of the step: stops short
    };
    for (const auto &slide : slides) {
        chooser->open(slide.from, 40);
        chooser->setTarget(slide.to, 40);
        int steps = 0, last = chooser->panelX(), lastStepTick = 0;
        for (int i = 0; i < 200; ++i) {
            tick();
            if (chooser->panelX() != last) {
                ++steps;
                if (lastStepTick) {
                    EXPECT_EQ(tickCount - lastStepTick, 2);
                }
                lastStepTick = tickCount;
                last = chooser->panelX();
            }
        }
        EXPECT_EQ(steps, slide.steps) << slide.from << " to " << slide.to;
        EXPECT_EQ(chooser->panelX(), slide.resting) << slide.from << " to " << slide.to;
        EXPECT_EQ(chooser->panelY, 40);
    }

    // The Game waits for the panel to pass x = 640 on its way out.
    chooser->open(120, 40);
    chooser->setTarget(700, 40);
    int steps = 0;
    // Passing is strict: 26 steps of 20 bring the panel from 120 to exactly 640, so it takes a
    // 27th, to 660.
    while (chooser->panelX() <= 640 && steps < 100) {
        const int before = chooser->panelX();
        tick();
        steps += chooser->panelX() != before;
    }
    EXPECT_EQ(steps, 27);
}

TEST_F(ChooserTest, TakenCardGrowsThenThePanelSlidesOut)
{
    openInPlace();
    tick(3);
    pointAt(3);
    game.input.buttons = 1;
    tick();
    game.input.buttons = 0;
    ASSERT_TRUE(chooser->taken);
    EXPECT_EQ(chooser->result(), CardOneMorePercent);
    EXPECT_EQ(chooser->zoomPlace, 3);
    EXPECT_EQ(chooser->placeX[3], settings->width / 2 - 16);
    EXPECT_EQ(chooser->placeY[3], settings->height / 2 - 16);
    for (int place = 0; place < 3; ++place)
        EXPECT_EQ(chooser->placeImage[place], chooser->kindImage[chooser->placeKind[place]]) << "revealed";

    // Further clicks are ignored until reset.
    pointAt(4);
    game.input.buttons = 1;
    tick();
    game.input.buttons = 0;
    EXPECT_EQ(chooser->result(), CardOneMorePercent);

    // The target is set while the card is still zooming, and the panel must hold still until
    // zoomPlace is back at -1.
    chooser->setTarget(700, 40);
    // The tick of the click may already have grown the card once.
    int zoomSteps = (chooser->zoomW - 32) / 3;
    while (chooser->zoomPlace != -1 && zoomSteps < 1000) {
        const int before = chooser->zoomW;
        tick();
        EXPECT_EQ(chooser->panelX(), 120) << "no slide while the card grows";
        // A step is a tick that changes the width. Growth adds 3, so a card already 35 wide
        // entered the loop with one step counted.
        zoomSteps += chooser->zoomW != before;
    }
    EXPECT_EQ(zoomSteps, 40);
    EXPECT_EQ(chooser->zoomW, 32);
    EXPECT_EQ(chooser->placeX[3], 250);
    EXPECT_EQ(chooser->placeY[3], 320);
    for (int place = 0; place < 3; ++place)
        EXPECT_EQ(chooser->placeImage[place], chooser->kindImage[CardHidden]) << "face down again";

    tick(2);
    EXPECT_GT(chooser->panelX(), 120);
    chooser->reset();
    EXPECT_FALSE(chooser->taken);
}

TEST_F(ChooserTest, CaptionIsDrawnCentredUnderThePanel)
{
    BITMAP *drawn = create_bitmap(settings->width, settings->height);
    BITMAP *expected = create_bitmap(settings->width, settings->height);
    chooser->open(-2000, 40); // the panel and its cards are off the picture
    chooser->caption = CardPoints;
    clear_to_color(drawn, makecol(0, 0, 0));
    chooser->draw(drawn);
    clear_to_color(expected, makecol(0, 0, 0));
    // The palette is set before drawing because it supplies the font's colours. A text colour of
    // -1 keeps those colours, and a background of -1 leaves the picture showing through.
    set_palette(game.fontPalette);
    textout_centre_ex(expected, game.font, "3000 POINTS!", settings->width / 2, 450, -1, -1);
    int differing = 0, lit = 0;
    for (int y = 0; y < drawn->h; ++y) {
        for (int x = 0; x < drawn->w; ++x) {
            differing += getpixel(drawn, x, y) != getpixel(expected, x, y);
            lit += getpixel(drawn, x, y) != makecol(0, 0, 0);
        }
    }
    EXPECT_EQ(differing, 0);
    // Two black pictures would match as well, so some text must be there.
    EXPECT_GT(lit, 0);
    destroy_bitmap(drawn);
    destroy_bitmap(expected);
}

} // namespace
