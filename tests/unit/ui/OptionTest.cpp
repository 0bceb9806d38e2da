/*
 * Runs widgets tick by tick, without drawing them, and checks when and how their state changes:
 * the fly-in, fades, sinking, clicks, item choice, dragging and scrolling. A test sets the
 * pointer, buttons or wheel first and then calls tick, which passes that input to the widget; the
 * input stays as set until the test changes it. Ticks are counted in the shared tickCount, so some
 * expected times are absolute and others are measured from a remembered start. clicked() answers
 * straight from the current input and needs no tick.
 */
#include <allegro.h>
#include <cmath>
#include <vector>

#include "UiFixture.h"
#include "app/Game.h"
#include "ui/Option.h"

namespace
{

// Keeps the widgets of a test alive and adds a helper that measures the fly-in in ticks.
class OptionTest : public UiFixture
{
  protected:
    void TearDown() override
    {
        // The widgets are destroyed here, while what the base fixture has set up still exists, and
        // not later together with the test object.
        owned.clear();
        UiFixture::TearDown();
    }

    // The last two arguments are the value that clicked() returns for this widget and the ticks to
    // wait before the fly-in begins.
    Option &widget(const char *caption, int kind, int x, int y, int w, int h, int value = 1, int zoomDelay = 0)
    {
        owned.push_back(makeWidget(caption, 0, kind, x, y, w, h, value, zoomDelay));
        return *owned.back();
    }

    // Ticks until the widget has taken its next zoom step; returns the tick it happened on.
    static int nextZoomStep(Option &option)
    {
        const int before = option.zoomStepsLeft;
        // The limit on tickCount ends the loop if the widget never steps, for example because it
        // is no longer zooming. The test then fails on the returned number instead of hanging.
        while (option.zoomStepsLeft == before && tickCount < 100000)
            tick(option);
        return tickCount;
    }

    std::vector<std::unique_ptr<Option>> owned;
};

// The waits shrink from 8 ticks by one each time until they reach 3: 8, 7, 6, 5, 4, 3 add up to
// tick 33, and nine more waits of 3 end the fly-in at tick 60. An interval of 2 means a step on
// every third tick.
TEST_F(OptionTest, ZoomStepsComeSlowerFirstThenEveryThirdTick)
{
    Option &entry = widget("New Game", OptionButton, 140, 120, 230, 50);
    std::vector<int> steps;
    while (entry.zooming)
        steps.push_back(nextZoomStep(entry));
    const std::vector<int> expected = {8, 15, 21, 26, 30, 33, 36, 39, 42, 45, 48, 51, 54, 57, 60};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(entry.zoomInterval, 2);

    // A second fly-in keeps the short interval: one step every third tick from the start.
    const int start = tickCount;
    entry.startZoom(0);
    EXPECT_EQ(nextZoomStep(entry) - start, 3);
    EXPECT_EQ(nextZoomStep(entry) - start, 6);
}

// The delay of 30 comes on top of the usual 8 ticks, giving 38. The second step follows 7 ticks
// later, at 45, as it does without a delay.
TEST_F(OptionTest, ZoomDelayPostponesOnlyTheFirstStep)
{
    Option &entry = widget("High Scores", OptionButton, 140, 175, 260, 50, 2, 30);
    EXPECT_EQ(nextZoomStep(entry), 38);
    EXPECT_EQ(entry.zoomDelay, 0);
    EXPECT_EQ(nextZoomStep(entry), 45);
}

// Position and size all move by one fifteenth of their whole distance at each step. After step 3
// the share is 0.2, so x is 28 and the width is 640 - 410 * 0.2 = 558.
TEST_F(OptionTest, ZoomRunsOnAStraightLineFromTheScreenWidthToItsPlace)
{
    const float x = 140, y = 120, w = 230, h = 50;
    Option &entry = widget("New Game", OptionButton, 140, 120, 230, 50);
    // It starts as wide as the screen, centred on the middle line.
    EXPECT_FLOAT_EQ(entry.zoomW, 640.0f);
    EXPECT_FLOAT_EQ(entry.zoomX, 0.0f);
    EXPECT_NEAR(entry.zoomY + entry.zoomH / 2, 240.0f, 0.01f);
    const float startY = entry.zoomY;
    for (int step = 1; step <= 15; ++step) {
        nextZoomStep(entry);
        const float along = step / 15.0f;
        EXPECT_NEAR(entry.zoomX, x * along, 0.01f) << step;
        EXPECT_NEAR(entry.zoomY, startY + (y - startY) * along, 0.01f) << step;
        EXPECT_NEAR(entry.zoomW, 640.0f + (w - 640.0f) * along, 0.05f) << step;
        EXPECT_NEAR(entry.zoomH, 640.0f / w * h + (h - 640.0f / w * h) * along, 0.05f) << step;
    }
    EXPECT_FALSE(entry.zooming);
}

// At x = 0 the flight covers no horizontal distance, so a slope taken as height over width would
// divide by zero. The test therefore checks that zoomY stays finite at each step and still arrives
// at 300.
TEST_F(OptionTest, WidgetAtTheLeftEdgeFliesStraightToItsPlace)
{
    Option &entry = widget("Edge", OptionChoice, 0, 300, 200, 40);
    while (entry.zooming) {
        nextZoomStep(entry);
        ASSERT_TRUE(std::isfinite(entry.zoomY));
        EXPECT_FLOAT_EQ(entry.zoomX, 0.0f);
    }
    EXPECT_NEAR(entry.zoomY, 300.0f, 0.01f);
}

TEST_F(OptionTest, RightButtonSkipsTheFlyInAndTheFadeGoesOn)
{
    Option &entry = widget("Options", OptionLabel, 140, 230, 220, 50);
    nextZoomStep(entry);
    ASSERT_TRUE(entry.zooming);
    // Bit 1 of the buttons is the right one, bit 0 the left. One tick is enough to end the fly-in,
    // but the fade already started has to run on to full alpha.
    game.input.buttons = 2;
    tick(entry);
    game.input.buttons = 0;
    EXPECT_FALSE(entry.zooming);
    EXPECT_TRUE(entry.shown);
    EXPECT_TRUE(entry.fading);
    for (int i = 0; i < 40; ++i)
        tick(entry);
    EXPECT_EQ(entry.alpha, 255);
    EXPECT_FALSE(entry.fading);
}

// Alpha goes from 0 to 255 in five steps of 51. Each change is recorded with its tick, so an extra
// or missing step is caught as well as a late one.
TEST_F(OptionTest, FadeInWaitsForTheFirstZoomStepThenStepsEverySixTicks)
{
    Option &label = widget("Mode: ", OptionLabel, 70, 120, 220, 35);
    struct Seen {
        int tick, alpha;
    };
    std::vector<Seen> changes;
    int last = label.alpha;
    for (int i = 0; i < 60; ++i) {
        tick(label);
        if (label.alpha != last)
            changes.push_back({tickCount, label.alpha});
        last = label.alpha;
    }
    // The first zoom step is at tick 8; the fade takes its first step on the tick after.
    const std::vector<std::pair<int, int>> expected = {{9, 51}, {15, 102}, {21, 153}, {27, 204}, {33, 255}};
    ASSERT_EQ(changes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(changes[i].tick, expected[i].first);
        EXPECT_EQ(changes[i].alpha, expected[i].second);
    }
    // A negative inset makes the face larger than its box. The fade may let it grow by two pixels
    // on each side at most.
    EXPECT_GE(label.inset, -2);
}

// Once settled, a button with no pointer over it is hidden and has alpha 0. The pointer brings it
// back with a red hover colour, and leaving turns the colour green and starts the fade-out.
TEST_F(OptionTest, ButtonSinksWhenThePointerLeavesAndRisesUnderIt)
{
    Option &entry = widget("Quit", OptionButton, 140, 395, 200, 50, 6);
    settle(entry);
    EXPECT_FALSE(entry.shown);
    EXPECT_EQ(entry.alpha, 0);

    pointAt(240, 420);
    tick(entry);
    EXPECT_TRUE(entry.shown);
    EXPECT_EQ(entry.hoverColour, makecol(139, 0, 0));
    for (int i = 0; i < 40; ++i)
        tick(entry);
    EXPECT_EQ(entry.alpha, 255);

    // The pointer's test is strict: on the edge counts as away.
    pointAt(140, 420);
    tick(entry);
    EXPECT_EQ(entry.hoverColour, makecol(0, 100, 0));
    EXPECT_TRUE(entry.fadingOut);
}

// Follows one click through the whole cycle: fade out, change the item while hidden, wait, fade
// in. Unlike a button, a settled choice stays visible without the pointer.
TEST_F(OptionTest, ChoiceClickFadesOutShowsTheNextItemAndRevealsItAfterTwentyTicks)
{
    Option &choice = widget("", OptionChoice, 420, 390, 150, 45, 8, 30);
    choice.setItem("Local", 0);
    choice.setItem("Online", 1);
    choice.selectItem(1);
    settle(choice);
    ASSERT_EQ(choice.alpha, 255);

    pointAt(500, 410);
    game.input.buttons = 1;
    EXPECT_EQ(choice.clicked(), 8);
    EXPECT_EQ(choice.clicked(), 8) << "a held button answers on every tick";
    game.input.buttons = 0;
    EXPECT_EQ(choice.selected(), 1) << "the item only changes at the end of the fade-out";
    // With the button released and the pointer away, the rest of the cycle has to run without
    // further input.
    pointAway();

    std::vector<int> stepTicks;
    int last = choice.alpha;
    while (choice.shown && tickCount < 1000) {
        tick(choice);
        if (choice.alpha != last)
            stepTicks.push_back(tickCount);
        last = choice.alpha;
    }
    // Five steps of 51 take alpha from 255 to 0. Only the shortest gap between two steps is fixed,
    // not the exact tick.
    ASSERT_EQ(stepTicks.size(), 5u);
    for (size_t i = 1; i < stepTicks.size(); ++i)
        EXPECT_GE(stepTicks[i] - stepTicks[i - 1], 6);
    EXPECT_EQ(choice.selected(), 0);
    EXPECT_STREQ(choice.items[choice.selected()], "Local");

    const int sunk = tickCount;
    // Twenty ticks pass while it is hidden, and it shows again on the next one, hence 21. If it
    // never came back, the loop would stop at 100 and the check would fail.
    while (!choice.shown && tickCount < sunk + 100)
        tick(choice);
    EXPECT_EQ(tickCount - sunk, 21);
    EXPECT_TRUE(choice.fading);
    EXPECT_FALSE(choice.fadingOut);
}

// clicked() returns the widget's value, or 0 when it was not hit. It does not wait for the end of
// an animation, but it needs the left button and a point strictly inside the box.
TEST_F(OptionTest, ClickAnswersWhileZoomingAndSinkingButNotOutside)
{
    Option &entry = widget("New Game", OptionButton, 140, 120, 230, 50, 1);
    game.input.buttons = 1;
    pointAt(200, 140);
    EXPECT_EQ(entry.clicked(), 1) << "zooming";
    entry.sink();
    EXPECT_EQ(entry.clicked(), 1) << "sinking";
    pointAt(140, 140);
    EXPECT_EQ(entry.clicked(), 0) << "on the edge";
    pointAt(200, 140);
    game.input.buttons = 2;
    EXPECT_EQ(entry.clicked(), 0) << "right button";
}

TEST_F(OptionTest, MainMenuButtonOffersItsSecondItemOnlyWhilePaused)
{
    struct Case {
        const char *second;
        GameState state;
        int expected;
    };
    const Case cases[] = {
        {"Back to Game", GameState::PausedMenu, 1},
        {"Back to Game", GameState::TitleMenu, 0},
        {"Back to Game", GameState::Playing, 0},
        {"", GameState::PausedMenu, 0},
        {"", GameState::TitleMenu, 0},
    };
    for (const Case &c : cases) {
        Option &button = widget("", OptionChoice, 300, 400, 150, 45, 9);
        button.setItem("Main Menu", 0);
        button.setItem(c.second, 1);
        // Each case first runs a tick in the paused state, where the second item may be chosen.
        // The tick in the tested state must then switch back to the first item, not merely leave
        // it as it was.
        game.resetState(GameState::PausedMenu);
        tick(button);
        game.resetState(c.state);
        tick(button);
        EXPECT_EQ(button.selected(), c.expected) << c.second << " in state " << static_cast<int>(c.state);
    }
}

// The position runs from 0 to 235, which is the width of 255 less 20. A half gives 117.5, cut to
// 117, and fractions outside 0 to 1 end at the nearest limit.
TEST_F(OptionTest, SliderKnobHitBoxIsStrictAndDragIsClamped)
{
    Option &slider = widget("", OptionSlider, 295, 190, 255, 35, 110);
    slider.setSlider(0.5f);
    EXPECT_EQ(slider.sliderPos, 117);
    slider.setSlider(3.0f);
    EXPECT_EQ(slider.sliderPos, 235);
    slider.setSlider(-1.0f);
    EXPECT_EQ(slider.sliderPos, 0);
    slider.setSlider(0.5f);

    // The knob spans 295 + 117 + 5 .. 295 + 117 + 15 across and 190 + 17 - 5 .. 190 + 17 + 5 down.
    struct Case {
        float x, y;
        bool over;
    };
    const Case cases[] = {{417, 207, false}, {417.5f, 207, true}, {426.5f, 207, true}, {427, 207, false},
                          {420, 202, false}, {420, 202.5f, true}, {420, 211.5f, true}, {420, 212, false}};
    for (const Case &c : cases) {
        pointAt(c.x, c.y);
        game.input.buttons = 1;
        tick(slider);
        EXPECT_EQ(slider.isDragging(), c.over) << c.x << ", " << c.y;
        game.input.buttons = 0;
        tick(slider);
        // The tick that grabs the knob may also move it, so it goes back to 117 for the next case,
        // whose points are worked out for that position.
        slider.setSlider(0.5f);
    }

    pointAt(420, 207);
    game.input.buttons = 1;
    tick(slider);
    ASSERT_TRUE(slider.isDragging());
    // Once grabbed, the knob follows the pointer's x wherever its y is. The position is the
    // distance from the left edge of the widget, so 100.7 becomes 100, and points far outside stop
    // at 235 or 0.
    pointAt(2000, 0);
    tick(slider);
    EXPECT_EQ(slider.sliderPos, 235);
    pointAt(-2000, 0);
    tick(slider);
    EXPECT_EQ(slider.sliderPos, 0);
    pointAt(295 + 100.7f, 0);
    tick(slider);
    EXPECT_EQ(slider.sliderPos, 100);
    EXPECT_FLOAT_EQ(slider.slider(), 100.0f / 235.0f);
    game.input.buttons = 0;
    tick(slider);
    EXPECT_FALSE(slider.isDragging());
}

// The thumb takes the share of the track that the 270 visible pixels have in the content: 270 *
// 270 / 3300 is 22. That leaves 270 - 22 = 248 as the lowest position.
TEST_F(OptionTest, ListThumbFollowsTheWheelWithinTheTrack)
{
    Option &list = widget("", OptionList, 70, 120, 500, 270, 7);
    list.setContentHeight(3300);
    EXPECT_EQ(list.thumbHeight, 22);

    // Rolling towards the player moves the thumb down five pixels a notch, within the track.
    // (Without a mouse driver the library keeps the wheel counter as the test set it.)
    struct Case {
        int wheel;
        int scrollPos;
    };
    // The expected position is -5 times the wheel value, kept within 0 to 248: -49 gives 245, 4
    // would give -20 and stops at 0, and -100 would give 500 and stops at 248.
    const Case cases[] = {{0, 0}, {-3, 15}, {4, 0}, {-49, 245}, {-100, 248}};
    for (const Case &c : cases) {
        game.input.wheel = c.wheel;
        tick(list);
        EXPECT_EQ(list.scrollPos, c.scrollPos) << c.wheel;
    }

    game.input.wheel = 0;
    tick(list);
    // This point is ten pixels below the top of the list, within the 22 pixels that the thumb
    // covers at position 0. While dragging, the thumb's top follows the pointer's y, even with x
    // far to the left.
    pointAt(70 + 500 - 25, 120 + 10);
    game.input.buttons = 1;
    tick(list);
    ASSERT_TRUE(list.isDragging());
    pointAt(0, 120 + 100);
    tick(list);
    EXPECT_EQ(list.scrollPos, 100);
    pointAt(0, 120 + 500);
    tick(list);
    EXPECT_EQ(list.scrollPos, 248);
    game.input.buttons = 0;
    tick(list);
}

// Page -1 matches 7 and 42 but not 6 or 0, so the help pages begin above 6. It also matches
// itself.
TEST_F(OptionTest, PageMinusOneBelongsToEveryHelpPage)
{
    Option &shared = widget("", OptionChoice, 100, 100, 100, 40);
    shared.page = -1;
    EXPECT_TRUE(shared.onPage(7));
    EXPECT_TRUE(shared.onPage(42));
    EXPECT_FALSE(shared.onPage(6));
    EXPECT_FALSE(shared.onPage(0));
    EXPECT_TRUE(shared.onPage(-1));
}

// nextItem() passes over the empty slot 1 and, from 2, over the empty slot 3 back to 0. With a
// single item filled in, it comes back to the same one.
TEST_F(OptionTest, ItemChoiceSkipsEmptySlotsAndWraps)
{
    Option &choice = widget("", OptionChoice, 100, 100, 100, 40);
    choice.setItem("A", 0);
    choice.setItem("C", 2);
    choice.nextItem();
    EXPECT_EQ(choice.selected(), 2);
    choice.nextItem();
    EXPECT_EQ(choice.selected(), 0);

    Option &single = widget("", OptionChoice, 100, 100, 100, 40);
    single.setItem("Main Menu", 0);
    single.nextItem();
    EXPECT_EQ(single.selected(), 0);

    // There are four slots, so 9 is cut to 3. Unlike nextItem(), selectItem() accepts an empty
    // slot. A text is cut to 29 characters, and writing to slot 4 changes nothing.
    choice.selectItem(9);
    EXPECT_EQ(choice.selectedItem, 3);
    choice.setItem("a text far longer than the twenty-nine characters an item holds", 1);
    EXPECT_EQ(std::string(choice.items[1]).size(), 29u);
    choice.setItem("ignored", 4);
    EXPECT_STREQ(choice.items[3], "");
}

// Freezing ends the fly-in and hides the frame. The 100 ticks are longer than a whole fly-in of
// 60, so any fade or zoom still running would show in alpha or inset, and a later startZoom() must
// have no effect.
TEST_F(OptionTest, FrozenWidgetOnlyHovers)
{
    Option &help = widget("Help", OptionChoice, 500, 400, 100, 40, 9);
    help.freeze();
    EXPECT_FALSE(help.zooming);
    EXPECT_FALSE(help.frameVisible);
    const int alpha = help.alpha;
    pointAt(550, 420);
    for (int i = 0; i < 100; ++i)
        tick(help);
    EXPECT_EQ(help.hoverColour, makecol(139, 0, 0));
    EXPECT_EQ(help.alpha, alpha);
    EXPECT_EQ(help.inset, 0);
    help.startZoom(0);
    EXPECT_FALSE(help.zooming);
}

} // namespace
