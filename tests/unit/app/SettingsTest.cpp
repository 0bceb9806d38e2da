/*
 * Feeds small config.ini texts to Settings::load and checks the fields that come out: limits,
 * fallbacks, text lengths and the built-in defaults. Table tests push many texts through the
 * fixture's one record, while the tests of the shipped settings call load directly and need the
 * file in the working directory left as it was. One test goes the other way, saving a changed
 * record and reading the file again. The tick rate test needs no file, since it only calls
 * tickRateFor.
 */
#include <allegro.h>
#include <cstring>
#include <string>

#include "HeadlessTest.h"
#include "app/Clock.h"
#include "app/Game.h"
#include "app/Settings.h"

namespace
{

class SettingsTest : public HeadlessTest
{
  protected:
    // Loads a fresh record from the given config.ini text.
    void loadFrom(const std::string &text)
    {
        // Replaces the whole file, so nothing of an earlier case's text can reach the next load.
        writeFile("config.ini", text);
        loaded.load();
    }
    // One record serves all the cases of a table, so a field that load failed to set would still
    // hold the previous case's value and show up as a mismatch.
    Settings loaded;
};

struct ClampCase {
    const char *section;
    const char *key;
    const char *value;
    // A pointer to member lets one table cover different int settings; the loop applies it to the
    // loaded record.
    int Settings::*field;
    int expected;
};

TEST_F(SettingsTest, ValuesAreBroughtIntoRange)
{
    // Out-of-range values do not all end at the nearest limit. A clock_speed of 2 becomes 5 and
    // 5000 becomes 1000, but a self_optimize_limit of -3 or 1001 goes to 30 either way, and the
    // flags turn 7 into 1 for allow_online and into 0 for self_optimize. A negative shade such as
    // -40 is legal and must survive. The entries at the ends of the int range catch limits applied
    // after arithmetic that overflows.
    const ClampCase cases[] = {
        {"time", "clock_speed", "2", &Settings::clock_speed, 5},
        {"time", "clock_speed", "5000", &Settings::clock_speed, 1000},
        {"time", "clock_speed", "200", &Settings::clock_speed, 200},
        {"misc", "allow_online", "7", &Settings::allow_online, 1},
        {"misc", "allow_online", "-1", &Settings::allow_online, 1},
        {"misc", "self_optimize", "7", &Settings::self_optimize, 0},
        {"misc", "self_optimize_limit", "-3", &Settings::self_optimize_limit, 30},
        {"misc", "self_optimize_limit", "1001", &Settings::self_optimize_limit, 30},
        {"debug", "debug_level", "9", &Settings::debug_level, 5},
        {"debug", "debug_level", "-2", &Settings::debug_level, 0},
        {"audio", "sfx", "300", &Settings::sfx, 255},
        {"audio", "music", "-5", &Settings::music, 0},
        {"audio", "mspeed", "2500", &Settings::mspeed, 2000},
        {"gui", "r", "999", &Settings::r, 255},
        {"gui", "segments", "2", &Settings::segments, 5},
        {"gui", "still_background", "4", &Settings::still_background, 1},
        {"gui", "mouse_icon", "-1", &Settings::mouse_icon, 1},
        {"gui", "shade", "-40", &Settings::shade, -40},
        {"water", "wwidth", "900", &Settings::wwidth, 400},
        {"water", "wheight", "-20", &Settings::wheight, 0},
        {"water", "wwidth", "-2147483648", &Settings::wwidth, 0},
        {"gui", "segments", "1000000000", &Settings::segments, Settings::MaxSegments},
        {"gui", "shade", "2147483647", &Settings::shade, Settings::MaxShade},
        {"gui", "shade", "-2147483648", &Settings::shade, -Settings::MaxShade},
        {"audio", "sfx", "lots", &Settings::sfx, 0},
    };
    for (const ClampCase &c : cases) {
        // The mode line comes first because a text without a complete one gives the default
        // record. The first case thus reads [graphics], mode = 640 480 32, [time], clock_speed =
        // 2.
        loadFrom(std::string("[graphics]\nmode = 640 480 32\n[") + c.section + "]\n" + c.key + " = " + c.value + "\n");
        EXPECT_EQ(loaded.*(c.field), c.expected) << c.section << "." << c.key << " = " << c.value;
    }
}

TEST_F(SettingsTest, HugeNumbersStayInRange)
{
    // The first number does not fit even 64 bits and the second does not fit 32, so how they
    // convert is left open: the checks ask only that the results lie within the limits, not at
    // which end.
    loadFrom("[graphics]\nmode = 640 480 32\n[audio]\nsfx = 99999999999999999999\n[time]\nclock_speed = "
             "-99999999999\n");
    EXPECT_GE(loaded.sfx, 0);
    EXPECT_LE(loaded.sfx, 255);
    EXPECT_GE(loaded.clock_speed, 5);
    EXPECT_LE(loaded.clock_speed, 1000);
}

TEST_F(SettingsTest, WindowedIsFullScreenOnlyForFalseInAnyCase)
{
    const struct {
        const char *value;
        // Allegro's driver numbers: 1 is full screen, 2 is windowed.
        int card;
    } cases[] = {{"FALSE", 1}, {"false", 1}, {"FaLsE", 1}, {"TRUE", 2}, {"0", 2}, {"", 2}, {"FALSEX", 2}, {"no", 2}};
    // The match is on the whole word, so FALSEX counts as windowed, as do an empty value and 0.
    for (const auto &c : cases) {
        loadFrom(std::string("[graphics]\nmode = 640 480 32\nwindowed = ") + c.value + "\n");
        EXPECT_EQ(loaded.card, c.card) << "windowed = '" << c.value << "'";
    }
}

TEST_F(SettingsTest, MouseSpeedIsLimited)
{
    const struct {
        const char *value;
        // Limits are 0.1 and 5: 9.5 comes down to 5, while 0 and -3 come up to 0.1, so the speed
        // never stops or reverses the mouse.
        float speed;
    } cases[] = {{"0", 0.1f}, {"9.5", 5.0f}, {"2.5", 2.5f}, {"-3", 0.1f}};
    for (const auto &c : cases) {
        loadFrom(std::string("[graphics]\nmode = 640 480 32\n[gui]\nmouse_speed = ") + c.value + "\n");
        EXPECT_FLOAT_EQ(loaded.mouse_speed, c.speed) << c.value;
    }
}

TEST_F(SettingsTest, MissingOrBrokenFileGivesTheDefaults)
{
    // A mode with one, two or five numbers is dropped whole: 800 600 gives 320 x 240, not 800 x
    // 600 with a default depth.
    for (const char *text : {"", "no sections at all\n=\n[\n", "[graphics]\nmode = 800 600\n",
                             "[graphics]\nmode = 1 2 3 4 5\n", "[graphics]\nmode = 640\n"}) {
        loadFrom(text);
        EXPECT_EQ(loaded.card, 1) << text;
        EXPECT_EQ(loaded.width, 320) << text;
        EXPECT_EQ(loaded.height, 240) << text;
        EXPECT_EQ(loaded.depth, 32) << text;
        EXPECT_STREQ(loaded.level, "LOW") << text;
        EXPECT_EQ(loaded.clock_speed, 60) << text;
        EXPECT_EQ(loaded.segments, 100) << text;
        EXPECT_EQ(loaded.self_optimize, 1) << text;
        EXPECT_EQ(loaded.self_optimize_limit, 30) << text;
        EXPECT_STREQ(loaded.wunder_water, "border.pcx") << text;
        EXPECT_STREQ(loaded.wwater_surface, "vortec.pcx") << text;
        EXPECT_STREQ(loaded.online_url, DefaultOnlineUrl) << text;
        EXPECT_EQ(loaded.allow_online, 0) << text;
        EXPECT_EQ(loaded.mouse_icon, 1) << text;
        EXPECT_FLOAT_EQ(loaded.mouse_speed, 1.0f) << text;
        EXPECT_EQ(loaded.framerate, 0) << text;
        EXPECT_EQ(loaded.no_water_change, 0) << text;
        EXPECT_EQ(loaded.shade, 2) << text;
    }
}

// The setting is kept as written (5..1000); the clock runs at no fewer than 60 ticks a second.
TEST(TickRateTest, ClockSpeedBelowSixtyRunsAtSixty)
{
    // The cases 59, 60 and 61 pin the turning point: 59 is raised to 60, and from 60 up the
    // setting is used unchanged.
    const struct {
        int clockSpeed, ticks;
    } cases[] = {{5, 60}, {30, 60}, {59, 60}, {60, 60}, {61, 61}, {200, 200}, {1000, 1000}};
    for (const auto &c : cases)
        EXPECT_EQ(tickRateFor(c.clockSpeed), c.ticks) << c.clockSpeed;
}

TEST_F(SettingsTest, ModeWithNonNumbersGivesZeros)
{
    // Three words count as a complete mode, so each reads as 0 and the 320 x 240 defaults do not
    // step in, unlike a mode with the wrong number of values.
    loadFrom("[graphics]\nmode = wide tall deep\n");
    EXPECT_EQ(loaded.width, 0);
    EXPECT_EQ(loaded.height, 0);
    EXPECT_EQ(loaded.depth, 0);
}

TEST_F(SettingsTest, LongTextsAreCutOrReplaced)
{
    const std::string longLevel(100, 'H');
    // The two names lie on either side of the limit: 28 characters are replaced, 17 are kept
    // whole.
    loadFrom("[graphics]\nmode = 640 480 32\nlevel = " + longLevel +
             "\n[water]\nwunder_water = a_very_long_picture_name.pcx\nwwater_surface = surface17chars.pc\n");
    EXPECT_EQ(std::strlen(loaded.level), 31u);
    // The composed path must fit 32 characters: an overlong name falls back to the default picture.
    EXPECT_STREQ(loaded.wunder_water, "border.pcx");
    EXPECT_STREQ(loaded.wwater_surface, "surface17chars.pc");
}

TEST_F(SettingsTest, SaveWritesTheSevenKeysAndKeepsTheRest)
{
    loadFrom("# my settings\n[graphics]\n# how big\nmode = 640 480 32\nwindowed = TRUE\nlevel = HIGH\n"
             "[audio]\nsfx = 10\nmusic = 20\npan = 77\n[gui]\nmouse_speed = 1.0\nmouse_icon = 1\n"
             "[water]\nwwidth = 123\n[misc]\nallow_online = 0\n");
    // The global is pointed at this test's record only for the save. Nothing in between may return
    // early, as an ASSERT would, or the global would be left pointing at a record that dies with
    // the test.
    Settings *previous = settings;
    settings = &loaded;
    loaded.card = 1;
    std::strcpy(loaded.level, "MEDIUM");
    loaded.mouse_speed = 2.5f;
    loaded.mouse_icon = 0;
    loaded.allow_online = 1;
    // The saved volumes come from the game's DJ, not from the record, whose sfx and music still
    // hold the 10 and 20 loaded above.
    game.dj.sfxVolume = 126;
    game.dj.musicVolume = 64;
    loaded.save();
    settings = previous;

    // Comments in the file are invisible to load, so their survival can only be checked in the raw
    // text.
    const std::string text = readFile("config.ini");
    EXPECT_NE(text.find("# how big"), std::string::npos);
    EXPECT_NE(text.find("wwidth = 123"), std::string::npos);
    EXPECT_NE(text.find("pan = 77"), std::string::npos);

    // A second record shows that the values went through the file; the first one holds the changes
    // whether or not they were written.
    Settings reread;
    reread.load();
    EXPECT_EQ(reread.card, 1);
    EXPECT_STREQ(reread.level, "MEDIUM");
    EXPECT_EQ(reread.sfx, 126);
    EXPECT_EQ(reread.music, 64);
    EXPECT_FLOAT_EQ(reread.mouse_speed, 2.5f);
    EXPECT_EQ(reread.mouse_icon, 0);
    EXPECT_EQ(reread.allow_online, 1);
    EXPECT_EQ(reread.pan, 77);
    EXPECT_EQ(reread.wwidth, 123);
}

TEST_F(SettingsTest, ShippedDefaultsAreLaidOutForPlay)
{
    // The build copies the shipped config.ini into the test's working directory.
    loaded.load();
    // The shipped file differs from the built-in defaults here (windowed 640 x 480 and HIGH,
    // against full screen 320 x 240 and LOW), so these checks also prove that the file was found.
    EXPECT_EQ(loaded.card, 2);
    EXPECT_EQ(loaded.width, 640);
    EXPECT_EQ(loaded.height, 480);
    EXPECT_EQ(loaded.depth, 32);
    EXPECT_STREQ(loaded.level, "HIGH");
    EXPECT_EQ(loaded.clock_speed, 60);
    EXPECT_EQ(loaded.wwidth, 400);
    EXPECT_EQ(loaded.wheight, 400);
    EXPECT_GT(loaded.wdamper, 0);
    EXPECT_EQ(loaded.allow_online, 0);
    EXPECT_EQ(loaded.debug_level, 0);
}

} // namespace

namespace
{

TEST_F(SettingsTest, ScaleAndFrameLimit)
{
    struct Case {
        const char *line;
        int scale;
        int maxFps;
    };
    // A scale of 0 in the record stands for auto and can only be had by that word: a written 0
    // gives 1. For max_fps a written 0 is kept, while -1 or a word falls back to 60. Values that
    // are too large stop at 8 and 1000.
    const Case cases[] = {
        {"", 1, 60},
        {"scale = auto\nmax_fps = 0\n", 0, 0},
        {"scale = AUTO\nmax_fps = 30\n", 0, 30},
        {"scale = 2\nmax_fps = 144\n", 2, 144},
        {"scale = 8\n", 8, 60},
        {"scale = 9\nmax_fps = 99999999999\n", 8, 1000},
        {"scale = 0\nmax_fps = -1\n", 1, 60},
        {"scale = -3\nmax_fps = lots\n", 1, 60},
        {"scale = big\n", 1, 60},
        {"scale =\nmax_fps =\n", 1, 60},
    };
    for (const Case &c : cases) {
        // The lines carry no section header, so they must directly follow the mode line to belong
        // to [graphics].
        loadFrom(std::string("[graphics]\nmode = 640 480 32\n") + c.line);
        EXPECT_EQ(loaded.scale, c.scale) << c.line;
        EXPECT_EQ(loaded.max_fps, c.maxFps) << c.line;
    }
}

TEST_F(SettingsTest, ShippedScaleIsAutoAndFramesArePaced)
{
    loaded.load();
    EXPECT_EQ(loaded.scale, 0);
    EXPECT_EQ(loaded.max_fps, 60);
}

} // namespace
