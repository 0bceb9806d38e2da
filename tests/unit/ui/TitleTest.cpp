#include <allegro.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "UiFixture.h"
#include "app/Game.h"
#include "ui/Option.h"
#include "ui/Title.h"
#include "water/Water.h"

namespace
{

class TitleTest : public UiFixture
{
  protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Every test reads its own help file: two help pages linked to each other and a shared
        // way back to the main menu.
        unlink("data/pf_help.dat");
        writeFile("data/pf_help.dat", helpFile());
    }

    void TearDown() override
    {
        game.title.reset();
        title = nullptr;
        UiFixture::TearDown();
    }

    static std::string field(const std::string &text, size_t size)
    {
        std::string bytes = text;
        bytes.resize(size, '\0');
        return bytes;
    }

    static std::string integers(std::initializer_list<int> values)
    {
        std::string bytes;
        for (int v : values)
            for (int i = 0; i < 4; ++i)
                bytes += static_cast<char>((static_cast<unsigned>(v) >> (8 * i)) & 0xFF);
        return bytes;
    }

    static std::string helpFile()
    {
        return field("STABLE", 1024) + field("How to play", 1024) + integers({7, 0, 0, 400, 40, 0, 0, 0}) +
               field("BUTTON", 1024) + integers({7, 300, 280, 150, 45, 25, 1, 1}) + field("Next", 100) +
               field("BUTTON", 1024) + integers({-1, 20, 280, 200, 45, 15, 1, 2}) + field("Main Menu", 100) +
               field("Back to Game", 100) + field("STABLE", 1024) + field("Second page", 1024) +
               integers({8, 0, 0, 400, 40, 0, 0, 0});
    }

    void build()
    {
        game.title = std::make_unique<Title>();
        title = game.title.get();
        title->build();
    }

    void step(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            ++tickCount;
            title->update();
        }
    }

    // Presses the left button over a widget's middle for one tick and lets go.
    void click(int slot)
    {
        const Option *widget = title->widgets[slot].get();
        pointAt(widget->x + widget->w / 2.0f, widget->y + widget->h / 2.0f);
        game.input.buttons = 1;
        step();
        game.input.buttons = 0;
        pointAway();
    }

    // Requests a page and waits until it is current.
    void openPage(int page)
    {
        title->goToPage(page);
        step(31);
        ASSERT_EQ(title->currentPage, page);
    }

    // Holds the knob of a slider and drags it to a screen x.
    void dragSlider(int slot, float toX)
    {
        const Option *slider = title->widgets[slot].get();
        pointAt(slider->x + slider->sliderPos + 10.0f, slider->y + slider->h / 2.0f);
        game.input.buttons = 1;
        step();
        pointAt(toX, 0);
        step();
        game.input.buttons = 0;
        step(2);
        pointAway();
    }

    static std::string configValue(const char *section, const char *key)
    {
        push_config_state();
        set_config_file("config.ini");
        std::string value = get_config_string(section, key, "(missing)");
        pop_config_state();
        return value;
    }

    // How well a widget's caption stands out in a frame: the mean brightness of the caption's bright
    // glyph pixels less that of the face around the glyphs, taken from the widget's own caption
    // layer. A sunk face lies a few pixels off its place (its pulse, the water's grid), so the best
    // of the nearby offsets counts.
    static double captionContrast(BITMAP *frame, const Option *widget)
    {
        BITMAP *layer = widget->textLayer;
        const int mask = makecol(255, 0, 255);
        auto brightness = [](int c) { return 0.299 * getr(c) + 0.587 * getg(c) + 0.114 * getb(c); };
        auto glyphAt = [&](int i, int j) {
            return i >= 0 && j >= 0 && i < layer->w && j < layer->h && getpixel(layer, i, j) != mask;
        };
        std::vector<std::pair<int, int>> glyphs, faces;
        for (int j = 0; j < layer->h; ++j)
            for (int i = 0; i < layer->w; ++i) {
                if (glyphAt(i, j)) {
                    if (brightness(getpixel(layer, i, j)) >= 150)
                        glyphs.emplace_back(i, j);
                    continue;
                }
                bool nearGlyph = false, clear = true;
                for (int dj = -4; dj <= 4; ++dj)
                    for (int di = -4; di <= 4; ++di)
                        if (glyphAt(i + di, j + dj)) {
                            nearGlyph = true;
                            if (std::abs(di) <= 2 && std::abs(dj) <= 2)
                                clear = false;
                        }
                if (nearGlyph && clear)
                    faces.emplace_back(i, j);
            }
        if (glyphs.empty() || faces.empty())
            return 0.0;
        auto seen = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < frame->w && y < frame->h ? brightness(getpixel(frame, x, y)) : 0.0;
        };
        // The offset where the caption is seen best as a whole, then the weakest quarter of it, so
        // that one scrambled letter counts.
        int left = layer->w, right = 0;
        for (const auto &p : glyphs)
            left = std::min(left, p.first), right = std::max(right, p.first);
        const int bandWidth = std::max(1, (right - left + 4) / 4);
        double bestTotal = -1e9, weakestBand = 0.0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                double glyphSum[4] = {}, faceSum[4] = {};
                int glyphCount[4] = {}, faceCount[4] = {};
                for (const auto &p : glyphs) {
                    const int band = std::min(3, std::max(0, (p.first - left) / bandWidth));
                    glyphSum[band] += seen(widget->x + p.first + dx, widget->y + p.second + dy);
                    ++glyphCount[band];
                }
                for (const auto &p : faces) {
                    const int band = std::min(3, std::max(0, (p.first - left) / bandWidth));
                    faceSum[band] += seen(widget->x + p.first + dx, widget->y + p.second + dy);
                    ++faceCount[band];
                }
                double total = 0.0, weakest = 1e9;
                for (int band = 0; band < 4; ++band) {
                    if (!glyphCount[band] || !faceCount[band])
                        continue;
                    const double contrast = glyphSum[band] / glyphCount[band] - faceSum[band] / faceCount[band];
                    total += contrast;
                    weakest = std::min(weakest, contrast);
                }
                if (total > bestTotal) {
                    bestTotal = total;
                    weakestBand = weakest;
                }
            }
        return weakestBand;
    }

    Title *title = nullptr;
};

TEST_F(TitleTest, MainMenuEntriesFlyInThirtyTicksApart)
{
    build();
    std::vector<int> firstStep(6, -1);
    for (int t = 0; t < 220; ++t) {
        step();
        for (int slot = 0; slot < 6; ++slot)
            if (firstStep[slot] < 0 && title->widgets[slot]->zoomStarted)
                firstStep[slot] = tickCount;
    }
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ(firstStep[slot], 8 + 30 * slot) << slot;
    // With the pointer away every entry has sunk into the water.
    for (int t = 0; t < 120; ++t)
        step();
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_FALSE(title->widgets[slot]->shown) << slot;
}

TEST_F(TitleTest, PageSwitchKeepsTheOldPageForThirtyTicksThenFliesTheNewOneIn)
{
    build();
    click(2); // "Options"
    const int requested = tickCount;
    ASSERT_EQ(title->pendingPage, 2);
    std::vector<int> firstStep(26, -1);
    while (tickCount < requested + 30 * 16 + 40) {
        step();
        if (tickCount <= requested + 30)
            ASSERT_EQ(title->currentPage, 0) << "tick " << tickCount - requested;
        else
            ASSERT_EQ(title->currentPage, 2) << "tick " << tickCount - requested;
        for (int slot = 10; slot < 26; ++slot)
            if (firstStep[slot] < 0 && title->widgets[slot]->zoomStarted)
                firstStep[slot] = tickCount - requested;
    }
    for (int slot = 10; slot < 26; ++slot)
        EXPECT_EQ(firstStep[slot], 30 * (slot - 9) + 8) << slot;
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_TRUE(title->widgets[slot]->sinking) << slot;
}

TEST_F(TitleTest, HeldClickRestartsThePageChange)
{
    build();
    const Option *options = title->widgets[2].get();
    pointAt(options->x + 20.0f, options->y + 20.0f);
    game.input.buttons = 1;
    step(40);
    EXPECT_EQ(title->currentPage, 0);
    game.input.buttons = 0;
    pointAway();
    step(31);
    EXPECT_EQ(title->currentPage, 2);
}

TEST_F(TitleTest, SfxSliderSetsTheVolumeAndItsCaption)
{
    build();
    openPage(2);
    EXPECT_STREQ(title->widgets[14]->text, "SFX: 78%");
    dragSlider(15, 295 + 117.5f);
    EXPECT_EQ(title->widgets[15]->sliderPos, 117);
    EXPECT_EQ(game.dj.sfxVolume, 126);
    EXPECT_STREQ(title->widgets[14]->text, "SFX: 49%");
    dragSlider(15, 2000);
    EXPECT_EQ(game.dj.sfxVolume, 255);
    EXPECT_STREQ(title->widgets[14]->text, "SFX: 100%");
    dragSlider(17, 0);
    EXPECT_EQ(game.dj.musicVolume, 0);
    EXPECT_STREQ(title->widgets[16]->text, "Music: 0%");
    EXPECT_EQ(title->heldValue, 0) << "released";
}

TEST_F(TitleTest, MouseSliderNeverGoesBelowATenth)
{
    build();
    openPage(2);
    EXPECT_STREQ(title->widgets[20]->text, "Mouse: 100%");
    dragSlider(21, 0);
    EXPECT_FLOAT_EQ(settings->mouse_speed, 0.1f);
    EXPECT_STREQ(title->widgets[20]->text, "Mouse: 10%");
    dragSlider(21, 2000);
    EXPECT_FLOAT_EQ(settings->mouse_speed, 5.0f);
    EXPECT_STREQ(title->widgets[20]->text, "Mouse: 500%");
}

TEST_F(TitleTest, SaveWritesTheSevenKeys)
{
    build();
    openPage(2);
    click(13); // "High" -> MEDIUM
    EXPECT_STREQ(settings->level, "MEDIUM");
    click(11); // "Windowed" -> full screen
    EXPECT_EQ(settings->card, 1);
    click(23); // "Hardware" -> the game draws its own pointer
    EXPECT_EQ(settings->mouse_icon, 0);
    click(25); // "Disconnected" -> allowed
    EXPECT_EQ(settings->allow_online, 1);
    dragSlider(15, 295 + 117.5f);
    dragSlider(17, 295 + 47.5f);
    dragSlider(21, 295 + 94.5f);
    click(18); // "Save"
    EXPECT_EQ(title->pendingPage, 0);

    EXPECT_EQ(configValue("graphics", "level"), "MEDIUM");
    EXPECT_EQ(configValue("graphics", "windowed"), "FALSE");
    EXPECT_EQ(configValue("audio", "sfx"), "126");
    EXPECT_EQ(configValue("audio", "music"), "51");
    EXPECT_EQ(configValue("gui", "mouse_icon"), "0");
    EXPECT_FLOAT_EQ(std::stof(configValue("gui", "mouse_speed")), 94.0f / 235.0f * 5.0f);
    EXPECT_EQ(configValue("misc", "allow_online"), "1");
    EXPECT_EQ(configValue("graphics", "mode"), "640 480 32") << "other keys stay";
}

TEST_F(TitleTest, CancelRestoresTheVolumesSavedLast)
{
    build();
    openPage(2);
    // Before any Save, the volumes read at start-up.
    dragSlider(15, 295 + 117.5f);
    dragSlider(17, 295 + 10.5f);
    click(19); // "Cancel"
    EXPECT_EQ(game.dj.sfxVolume, 200);
    EXPECT_EQ(game.dj.musicVolume, 160);
    EXPECT_EQ(title->widgets[15]->sliderPos, static_cast<int>(200.0f / 255.0f * 235.0f));
    EXPECT_EQ(title->widgets[17]->sliderPos, static_cast<int>(160.0f / 255.0f * 235.0f));
    EXPECT_STREQ(title->widgets[14]->text, "SFX: 78%");
    EXPECT_STREQ(title->widgets[16]->text, "Music: 62%");
    EXPECT_EQ(title->pendingPage, 0);
    EXPECT_EQ(configValue("audio", "sfx"), "200") << "nothing saved";

    // SFX to 51 and saved; then moved again and cancelled: back to 51, not to 200.
    openPage(2);
    dragSlider(15, 295 + 47.5f);
    ASSERT_EQ(game.dj.sfxVolume, 51);
    click(18); // "Save"
    ASSERT_EQ(configValue("audio", "sfx"), "51");
    openPage(2);
    dragSlider(15, 2000);
    dragSlider(17, 0);
    click(19);
    EXPECT_EQ(game.dj.sfxVolume, 51);
    EXPECT_EQ(game.dj.musicVolume, 160);
    EXPECT_EQ(title->widgets[15]->sliderPos, static_cast<int>(51.0f / 255.0f * 235.0f));
    EXPECT_STREQ(title->widgets[14]->text, "SFX: 20%");
    EXPECT_EQ(configValue("audio", "sfx"), "51");
}

TEST_F(TitleTest, MainMenuResumesAPausedGameWithItsClock)
{
    build();
    game.resetState(GameState::PausedMenu);
    game.savedTicks = 12345;
    game.savedPending = 3;
    openPage(1);
    click(8); // "Main Menu"
    EXPECT_EQ(game.state(), GameState::Playing);
    EXPECT_EQ(tickCount, 12345);
    EXPECT_EQ(pendingTicks.load(), 3);
}

TEST_F(TitleTest, MainMenuOutsideAPauseGoesBackToPageZero)
{
    build();
    openPage(1);
    click(8);
    EXPECT_EQ(game.state(), GameState::TitleMenu);
    EXPECT_EQ(title->pendingPage, 0);
}

TEST_F(TitleTest, HighScoreViewSwitchesBetweenLocalAndOnline)
{
    build();
    openPage(1);
    Option *list = title->widgets[6].get();
    EXPECT_EQ(list->contentHeight, 3300);
    EXPECT_STREQ(title->widgets[7]->items[title->widgets[7]->selected()], "Local");
    click(7);
    EXPECT_TRUE(game.allowOnline);
    EXPECT_EQ(list->contentHeight, 3300);
    // The choice shows its next item once its fly-in has begun and its fade-out is over.
    step(100);
    EXPECT_STREQ(title->widgets[7]->items[title->widgets[7]->selected()], "Online");
    click(7);
    EXPECT_FALSE(game.allowOnline);
    EXPECT_EQ(list->contentHeight, 750);
}

TEST_F(TitleTest, HelpPagesComeFromTheHelpFileAndLinkToEachOther)
{
    build();
    ASSERT_NE(title->widgets[26], nullptr);
    EXPECT_STREQ(title->widgets[26]->text, "How to play");
    click(4); // "Help"
    step(31);
    ASSERT_EQ(title->currentPage, 7);
    // The shared button shows its first item outside a pause.
    EXPECT_EQ(title->widgets[28]->selected(), 0);
    click(27); // "Next" -> page 8
    step(31);
    EXPECT_EQ(title->currentPage, 8);
    EXPECT_TRUE(title->widgets[28]->onPage(8));
    click(28); // "Main Menu" -> page 0
    step(31);
    EXPECT_EQ(title->currentPage, 0);
}

TEST_F(TitleTest, QuitEndsTheLoop)
{
    build();
    click(5);
    EXPECT_TRUE(game.quit);
}

TEST_F(TitleTest, RestartZeroesTheClockAndOpensTheMainMenu)
{
    build();
    openPage(2);
    tickCount = 5000;
    pendingTicks = 4;
    title->restart();
    EXPECT_EQ(tickCount, 0);
    EXPECT_EQ(pendingTicks.load(), 0);
    step(31);
    EXPECT_EQ(title->currentPage, 0);
}

TEST_F(TitleTest, DrawShowsTheFramedWaterAndTheRaisedWidgets)
{
    build();
    BITMAP *dest = create_bitmap(640, 480);
    pointAt(250, 145); // over "New Game"
    for (int i = 0; i < 120; ++i) {
        step();
        title->draw(dest);
    }
    ASSERT_TRUE(title->widgets[0]->shown);
    ASSERT_EQ(title->widgets[0]->alpha, 255);
    // The raised entry covers the framed water at its place; elsewhere the water shows.
    // The framed water alone: the surroundings with the last water picture stretched over the pool.
    BITMAP *framedWater = create_bitmap(640, 480);
    blit(title->surroundings, framedWater, 0, 0, 0, 0, 640, 480);
    stretch_sprite(framedWater, title->waterBitmap, Title::PoolX, Title::PoolY, Title::PoolW, Title::PoolH);
    const Option *entry = title->widgets[0].get();
    const int x = entry->x + entry->w / 2, y = entry->y + entry->h - 8;
    EXPECT_NE(getpixel(dest, x, y), getpixel(framedWater, x, y));
    for (const auto &[wx, wy] : {std::pair{600, 300}, std::pair{520, 420}, std::pair{80, 130}})
        EXPECT_EQ(getpixel(dest, wx, wy), getpixel(framedWater, wx, wy)) << wx << "," << wy;
    destroy_bitmap(framedWater);
    destroy_bitmap(dest);
}

// The frame copies the surroundings only around the pool: the water's stretch must set every pixel
// of the pool, so the water's picture may never hold the mask colour, at any detail level, while
// the pool ripples under the pointer and the pumps, widgets sink into it and pages switch.
TEST_F(TitleTest, TheWaterPictureCoversThePoolInEveryFrame)
{
    for (const char *level : {"HIGH", "MEDIUM", "LOW"}) {
        SCOPED_TRACE(level);
        setLevel(level);
        settings->self_optimize = 0;
        build();
        BITMAP *frame = create_bitmap(640, 480);
        clear_to_color(frame, makecol(255, 0, 255));
        for (int i = 0; i < 420; ++i) {
            if (i == 200)
                openPage(2);
            if (i == 300)
                openPage(0);
            pointAt(80.0f + static_cast<float>((i * 7) % 480), 120.0f + static_cast<float>((i * 3) % 300));
            step();
            title->draw(frame);
            if (i % 15 != 0)
                continue;
            int maskPixels = 0;
            for (int y = 0; y < title->waterBitmap->h; ++y)
                for (int x = 0; x < title->waterBitmap->w; ++x)
                    maskPixels += getpixel(title->waterBitmap, x, y) == makecol(255, 0, 255);
            ASSERT_EQ(maskPixels, 0) << "frame " << i;
        }
        pointAway();
        destroy_bitmap(frame);
        game.title.reset();
        title = nullptr;
    }
}

TEST_F(TitleTest, LowDetailShowsAStillDarkPool)
{
    setLevel("LOW");
    build();
    BITMAP *dest = create_bitmap(640, 480);
    for (int i = 0; i < 5; ++i) {
        step();
        title->draw(dest);
    }
    EXPECT_EQ(getpixel(dest, 580 - 5, 440 - 5), makecol(0, 0, 0));
    destroy_bitmap(dest);
}

// Every main-menu caption stays readable while it lies under moving water, at every detail level:
// stirred by the pumps and by the pointer passing over the pool, over many frames.
TEST_F(TitleTest, SunkMainMenuCaptionsStayReadableAtEveryDetailLevel)
{
    for (const char *level : {"HIGH", "MEDIUM", "LOW"}) {
        SCOPED_TRACE(level);
        setLevel(level);
        // The whole pool ripples, as it does while the game keeps its frame rate.
        settings->self_optimize = 0;
        std::srand(17);
        build();
        BITMAP *frame = create_bitmap(640, 480);
        // The fly-in and the sinking, drawn frame by frame as the game does.
        for (int i = 0; i < 330; ++i) {
            step();
            title->draw(frame);
        }
        for (int slot = 0; slot < 6; ++slot)
            ASSERT_FALSE(title->widgets[slot]->shown) << slot;
        double lowest[6] = {1e9, 1e9, 1e9, 1e9, 1e9, 1e9};
        for (int frameIndex = 0; frameIndex < 40; ++frameIndex) {
            // The pointer sweeps along the right of the pool, beside the entries.
            pointAt(420.0f + static_cast<float>(frameIndex % 20) * 6.0f,
                    130.0f + static_cast<float>(frameIndex) * 5.0f);
            step(4);
            title->draw(frame);
            for (int slot = 0; slot < 6; ++slot)
                lowest[slot] = std::min(lowest[slot], captionContrast(frame, title->widgets[slot].get()));
        }
        for (int slot = 0; slot < 6; ++slot) {
            EXPECT_GE(lowest[slot], 70.0) << title->widgets[slot]->text;
        }
        pointAway();
        destroy_bitmap(frame);
        game.title.reset();
        title = nullptr;
    }
}

// The graphics choice shows the level in force; each click moves to the next, and Save writes it.
TEST_F(TitleTest, GraphicsChoiceMovesHighMediumLowAndSavesTheLevelShown)
{
    const struct {
        const char *before;
        int shownItem;
        const char *after;
    } cases[] = {{"HIGH", 0, "MEDIUM"}, {"MEDIUM", 1, "LOW"}, {"LOW", 2, "HIGH"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        setLevel(c.before);
        build();
        openPage(2);
        ASSERT_EQ(title->widgets[13]->selected(), c.shownItem);
        click(13);
        EXPECT_STREQ(settings->level, c.after);
        click(18); // "Save"
        EXPECT_EQ(configValue("graphics", "level"), c.after);
        game.title.reset();
        title = nullptr;
    }
}

TEST_F(TitleTest, MouseSliderSetsFiveTimesItsShareAsTheSpeed)
{
    build();
    openPage(2);
    dragSlider(21, 295 + 117.5f);
    EXPECT_FLOAT_EQ(settings->mouse_speed, 117.0f / 235.0f * 5.0f);
    EXPECT_STREQ(title->widgets[20]->text, "Mouse: 248%");
}

// The pointer and the pumps' landing drops stir the title water; a page switch clears what the sunk
// widgets left in it.
TEST_F(TitleTest, PointerAndPumpsStirTheWaterAndAPageSwitchClearsIt)
{
    auto stirredCells = [&](int firstColumn, int lastColumn, int firstRow, int lastRow) {
        int count = 0;
        for (int grid = 0; grid < 2; ++grid)
            for (int x = firstColumn; x <= lastColumn; ++x)
                for (int y = firstRow; y <= lastRow; ++y)
                    count += title->water->heights(grid)[Water::cell(x, y)] != 0;
        return count;
    };
    build();
    Water *water = title->water.get();
    // Where the drops land: the spouts pour between x 110..140 and 510..540, about 100 px down.
    const int leftFirst = titleWaterColumn(water->width, 100), leftLast = titleWaterColumn(water->width, 150);
    const int rightFirst = titleWaterColumn(water->width, 500), rightLast = titleWaterColumn(water->width, 550);
    const int dropLast = titleWaterRow(water->height, 160);
    const int middleFirst = titleWaterColumn(water->width, 300), middleLast = titleWaterColumn(water->width, 340);
    const int middleTop = titleWaterRow(water->height, 380), middleBottom = titleWaterRow(water->height, 420);
    step(40);
    EXPECT_GT(stirredCells(leftFirst, leftLast, 0, dropLast), 0) << "the left pump";
    EXPECT_GT(stirredCells(rightFirst, rightLast, 0, dropLast), 0) << "the right pump";
    EXPECT_EQ(stirredCells(middleFirst, middleLast, middleTop, middleBottom), 0) << "calm far from the pumps";
    pointAt(320, 400);
    step();
    EXPECT_NE(water->heights(0)[Water::cell(titleWaterColumn(water->width, 320), titleWaterRow(water->height, 400))], 0)
        << "the pointer";
    pointAway();

    // The main menu sinks into the water and stamps itself there; the switch to page 2 clears it.
    BITMAP *dest = create_bitmap(640, 480);
    for (int i = 0; i < 300; ++i) {
        step();
        title->draw(dest);
    }
    auto stampedPixels = [&] {
        int count = 0;
        for (int y = 0; y < water->boardLayer->h; ++y)
            for (int x = 0; x < water->boardLayer->w; ++x)
                count += getpixel(water->boardLayer, x, y) != makecol(255, 0, 255);
        return count;
    };
    ASSERT_GT(stampedPixels(), 1000);
    title->goToPage(2);
    while (title->currentPage != 2)
        step();
    EXPECT_EQ(stampedPixels(), 0);
    destroy_bitmap(dest);
}

// Mouse Support as the player clicks it: on "Hardware" the game takes over with its own pointer and
// the system's is hidden; on "Software" the system's pointer is shown again.
TEST_F(TitleTest, MouseSupportHidesOrShowsTheSystemPointer)
{
    using Request = Input::PointerRequest;
    const struct {
        int iconBefore, shownItem;
        Request request;
        int iconAfter;
    } cases[] = {{1, 0, Request::Hidden, 0}, {0, 1, Request::Shown, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shownItem == 0 ? "Hardware" : "Software");
        settings->mouse_icon = c.iconBefore;
        build();
        openPage(2);
        ASSERT_EQ(title->widgets[23]->selected(), c.shownItem);
        Input::systemPointerRequest = Request::None;
        click(23);
        EXPECT_EQ(Input::systemPointerRequest, c.request);
        EXPECT_EQ(settings->mouse_icon, c.iconAfter);
        game.title.reset();
        title = nullptr;
    }
    Input::systemPointerRequest = Request::None;
}

} // namespace
