#include <allegro.h>
#include <cstdlib>
#include <numeric>
#include <set>

#include "UiFixture.h"
#include "app/Game.h"
#include "ui/GUI.h"

namespace
{

class GUITest : public UiFixture
{
  protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        hud.create("./data/images/back2.pcx", 640, 480);
        dest = create_bitmap(640, 480);
    }

    void TearDown() override
    {
        destroy_bitmap(dest);
        UiFixture::TearDown();
    }

    void step(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            // The tick must advance before update(), since the background moves by ticks and not
            // by calls.
            ++tickCount;
            hud.update();
        }
    }

    // Runs the background until it has taken the given number of scroll steps.
    void scrollSteps(int steps)
    {
        // A scroll step is recognised by a change of scrollTick, so this loop would not end with a
        // background that stands still.
        for (int taken = 0; taken < steps;) {
            const int before = hud.scrollTick;
            step();
            taken += hud.scrollTick != before;
        }
    }

    // Counts the distinct colours down the middle column. A colour that came back further down
    // would be counted once.
    int bandsDown(int slot)
    {
        BITMAP *panel = hud.panels[slot]->bitmap;
        std::set<int> colours;
        for (int y = 0; y < panel->h; ++y)
            colours.insert(getpixel(panel, panel->w / 2, y));
        return static_cast<int>(colours.size());
    }

    GUI hud;
    BITMAP *dest = nullptr;
};

TEST_F(GUITest, PanelGradientBandCountsByDetailLevel)
{
    hud.addPanel(3, "Score", 420, 10, 210, 45);
    struct Case {
        const char *level;
        int segments;
        int bands;
    };
    const Case cases[] = {{"LOW", 100, 1}, {"MEDIUM", 100, 10}, {"HIGH", 100, 20}, {"HIGH", 12, 3}};
    for (const Case &c : cases) {
        setLevel(c.level);
        settings->segments = c.segments;
        settings->shade = 2;
        hud.setColour(250, 250, 250);
        hud.fillGradient(3);
        EXPECT_EQ(bandsDown(3), c.bands) << c.level << " " << c.segments;
    }
    // Each band darkens by the shade plus five.
    setLevel("MEDIUM");
    hud.fillGradient(3);
    BITMAP *panel = hud.panels[3]->bitmap;
    EXPECT_EQ(getpixel(panel, 100, 0), makecol(250, 250, 250));
    // Row 44 is the last of 45 and lies in the tenth band, nine steps below the first. With shade
    // 2 a step is 2 + 5 = 7, so 250 falls to 187.
    EXPECT_EQ(getpixel(panel, 100, 44), makecol(250 - 9 * 7, 250 - 9 * 7, 250 - 9 * 7));
}

// A number panel is drawn again only when the game asks and hears that it no longer shows its
// number: another number, another gradient (colour, shade, band count, detail level), or any drawing
// into the panel since it was marked.
TEST_F(GUITest, AMarkedPanelStillShowsItsNumberUntilItOrItsGradientChanges)
{
    struct Case {
        const char *name;
        void (*change)(GUI &);
        long long asked;
        bool stillShown;
    };
    const Case cases[] = {
        {"nothing", [](GUI &) {}, 7, true},
        {"another number", [](GUI &) {}, 8, false},
        {"another colour", [](GUI &g) { g.setColour(40, 90, 141); }, 7, false},
        {"another shade", [](GUI &) { settings->shade = 3; }, 7, false},
        {"another band count", [](GUI &) { settings->segments = 40; }, 7, false},
        {"another detail level", [](GUI &) { setLevel("MEDIUM"); }, 7, false},
        {"drawn over", [](GUI &g) { g.drawRoundRect(3, 0, 0, 20, 20, makecol(1, 2, 3)); }, 7, false},
        {"a picture drawn in", [](GUI &g) { g.drawInto(3, g.tile, 0, 0); }, 7, false},
        {"framed again", [](GUI &g) { g.drawFramed(3, nullptr, 0, 0); }, 7, false},
        {"its gradient filled again", [](GUI &g) { g.fillGradient(3); }, 7, false},
        {"its name shown", [](GUI &g) { g.setShowName(3, 1); }, 7, false},
        {"another panel drawn", [](GUI &g) { g.drawPanel(4); }, 7, true},
    };
    hud.addPanel(3, "Score", 420, 10, 210, 45);
    hud.addPanel(4, "Level", 420, 60, 210, 55);
    EXPECT_FALSE(hud.stillShows(3, 7)) << "never drawn";
    for (const Case &c : cases) {
        setLevel("HIGH");
        settings->segments = 20;
        settings->shade = 2;
        hud.setColour(40, 90, 140);
        hud.drawFramed(3, nullptr, 0, 0);
        hud.markShown(3, 7);
        c.change(hud);
        EXPECT_EQ(hud.stillShows(3, c.asked), c.stillShown) << c.name;
    }
}

TEST_F(GUITest, BackgroundScrollsOneTileAndRepeats)
{
    // The tile size comes from the loaded picture; with a size of zero the period below would mean
    // nothing.
    ASSERT_GT(hud.tileW, 0);
    EXPECT_EQ(hud.scrollX, -hud.tileW);
    EXPECT_EQ(hud.scrollY, -hud.tileH);
    hud.draw(dest);
    BITMAP *first = create_bitmap(640, 480);
    blit(dest, first, 0, 0, 0, 0, 640, 480);

    // One step every third tick, one pixel right and down.
    step(3);
    EXPECT_EQ(hud.scrollX, -hud.tileW + 1);
    EXPECT_EQ(hud.scrollY, -hud.tileH + 1);
    hud.draw(dest);
    // After one step the old pixel at (100, 100) must appear at (101, 101).
    EXPECT_EQ(getpixel(dest, 101, 101), getpixel(first, 100, 100));

    // Each axis wraps after its own tile size, so both are back together only after the least
    // common multiple: 12 steps for a 4 by 6 tile, for example. One step has been taken already,
    // hence period - 1.
    const int period = std::lcm(hud.tileW, hud.tileH);
    scrollSteps(period - 1);
    EXPECT_EQ(hud.scrollX, -hud.tileW);
    EXPECT_EQ(hud.scrollY, -hud.tileH);
    hud.draw(dest);
    EXPECT_EQ(differingPixels(first, dest), 0);
    destroy_bitmap(first);
}

TEST_F(GUITest, StillBackgroundNeverMoves)
{
    settings->still_background = 1;
    // At one step every third tick, 300 ticks would otherwise make 100 steps.
    step(300);
    EXPECT_EQ(hud.scrollX, -hud.tileW);
    EXPECT_EQ(hud.scrollY, -hud.tileH);
}

TEST_F(GUITest, PanelsShowOverTheBackgroundWithCutCorners)
{
    hud.addPanel(13, "Multiplier", 420, 250, 210, 45);
    hud.setShowName(13, 1);
    hud.setColour(0, 128, 0);
    hud.drawPanel(13);
    hud.draw(dest);
    // Magenta is Allegro's transparent colour in true-colour modes, which masked drawing skips.
    const int mask = makecol(255, 0, 255);
    // A cut corner lets the background through; the middle of the panel shows its gradient.
    EXPECT_EQ(getpixel(hud.panels[13]->bitmap, 0, 0), mask);
    EXPECT_NE(getpixel(dest, 420, 250), mask);
    // The panel's own (200, 40) lies at (620, 290) on the screen.
    EXPECT_EQ(getpixel(dest, 420 + 200, 250 + 40), getpixel(hud.panels[13]->bitmap, 200, 40));
    // The sheet is transparent where no panel lies.
    EXPECT_EQ(getpixel(hud.panelSheet, 5, 5), mask);
}

TEST_F(GUITest, SubPanelLiesInsideItsParent)
{
    hud.addPicturePanel(0, "Board Container", "./data/images/border.pcx", 10, 10, 400, 400);
    hud.addSubPanel(1, 0, "Board", 15, 15, 365, 365);
    BITMAP *board = create_bitmap(365, 365);
    clear_to_color(board, makecol(10, 20, 30));
    hud.drawInto(1, board, 0, 0);
    // The sub-panel's position counts from its parent: 10 + 15 = 25 on both axes.
    EXPECT_EQ(getpixel(hud.panelSheet, 25, 25), makecol(10, 20, 30));
    EXPECT_EQ(getpixel(hud.panelSheet, 10, 10), makecol(0, 100, 0)) << "the container's outer border";
    destroy_bitmap(board);
}

TEST_F(GUITest, SlotsOutsideTheTableOrTakenAreIgnored)
{
    hud.addPanel(3, "Score", 420, 10, 210, 45);
    BITMAP *first = hud.panels[3]->bitmap;
    hud.addPanel(3, "Again", 0, 0, 10, 10);
    EXPECT_EQ(hud.panels[3]->bitmap, first);
    EXPECT_STREQ(hud.panels[3]->name, "Score");
    hud.addPanel(30, "Beyond", 0, 0, 10, 10);
    hud.addPanel(-1, "Before", 0, 0, 10, 10);
    hud.addSubPanel(4, 9, "No parent", 0, 0, 10, 10);
    EXPECT_EQ(hud.panels[4], nullptr);
    for (int slot = 0; slot < GUI::PanelSlots; ++slot) {
        if (slot != 3) {
            EXPECT_EQ(hud.panels[slot], nullptr) << "slot " << slot;
        }
    }

    // Calls on slots outside the table or empty change no panel and draw nothing anywhere.
    BITMAP *before = create_bitmap(hud.panelSheet->w, hud.panelSheet->h);
    blit(hud.panelSheet, before, 0, 0, 0, 0, before->w, before->h);
    BITMAP *scoreBefore = create_bitmap(first->w, first->h);
    blit(first, scoreBefore, 0, 0, 0, 0, first->w, first->h);
    BITMAP *sprite = create_bitmap(10, 10);
    clear_to_color(sprite, makecol(250, 250, 0));
    const int showNameBefore = hud.panels[3]->showName;
    hud.setShowName(30, 1);
    hud.setShowName(-1, 1);
    hud.setShowName(7, 1);
    hud.drawFramed(-1, sprite, 0, 0);
    hud.drawFramed(7, sprite, 0, 0);
    hud.drawPanel(29);
    hud.drawPanel(30);
    hud.drawInto(31, sprite, 0, 0);
    hud.drawInto(-5, sprite, 0, 0);
    EXPECT_EQ(hud.panels[3]->showName, showNameBefore);
    EXPECT_EQ(differingPixels(hud.panelSheet, before), 0) << "the sheet was drawn on";
    EXPECT_EQ(differingPixels(first, scoreBefore), 0) << "the taken panel was drawn on";
    for (int slot = 0; slot < GUI::PanelSlots; ++slot) {
        if (slot != 3) {
            EXPECT_EQ(hud.panels[slot], nullptr) << "slot " << slot;
        }
    }
    destroy_bitmap(sprite);
    destroy_bitmap(scoreBefore);
    destroy_bitmap(before);

    hud.addPanel(5, "A name far longer than the thirty-two characters of a panel", 0, 0, 10, 10);
    EXPECT_EQ(std::string(hud.panels[5]->name).size(), 32u);
}

} // namespace

namespace
{

// Draws panels on a sheet smaller than the layout, one panel wholly off it and one cut by its edge,
// and ends with 7 when they were drawn and the cut one shows its top rim on the sheet.
[[noreturn]] void drawPanelsOffASmallSheet(BITMAP *dest)
{
    int status = 8;
    {
        GUI small;
        small.create("./data/images/back2.pcx", 320, 240);
        small.addPanel(3, "Score", 420, 10, 210, 45);
        small.addPanel(4, "Level", 200, 200, 210, 55);
        BITMAP *number = create_bitmap(210, 50);
        clear_to_color(number, makecol(255, 0, 255));
        for (int pass = 0; pass < 2; ++pass) {
            small.drawFramed(3, number, 0, 0);
            small.drawFramed(4, number, 0, 0);
            small.drawPanel(3);
            small.drawPanel(4);
        }
        small.draw(dest);
        status = getpixel(dest, 250, 200) == makecol(135, 206, 235) ? 7 : 8;
        destroy_bitmap(number);
    }
    // Everything freed before leaving, so that the leak check of a sanitizer build judges the
    // drawing only.
    std::exit(status);
}

TEST_F(GUITest, PanelsOffASmallSheetAreDrawnWithoutEndingTheGame)
{
    // The game ends (status 0) when a bitmap cannot be made, so the drawing runs in a child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(drawPanelsOffASmallSheet(dest), ::testing::ExitedWithCode(7), "");
}

} // namespace
