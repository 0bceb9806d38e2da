#include "app/Settings.h"

#include <allegro.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "app/DataFileCheck.h"
#include "app/DataFiles.h"
#include "app/Game.h"

Settings *settings = nullptr;

const char *const DefaultOnlineUrl = "http://127.0.0.1:8642";
const char *const DefaultScoreKey = "vividura-open-table";

namespace
{

int clampInt(int value, int low, int high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

// Case-insensitive comparison with Allegro's own case mapping; lengths must match too.
bool equalsIgnoringCase(const char *a, const char *b)
{
    while (*a && *b) {
        if (utolower(static_cast<unsigned char>(*a)) != utolower(static_cast<unsigned char>(*b)))
            return false;
        ++a;
        ++b;
    }
    return *a == *b;
}

// The water pictures a config.ini without its own choice shows.
const char *const UnderWaterDefault = dataFiles::nameInImages(dataFiles::PoolFloorImage);
const char *const SurfaceDefault = dataFiles::nameInImages(dataFiles::SurfaceImage);

// A water image name whose path would not fit the 32-character buffers falls back to the default.
char *imageName(const char *value, const char *fallback)
{
    if (!value || std::strlen(value) > static_cast<size_t>(Settings::MaxImageName))
        value = fallback;
    return ustrdup(value);
}

// Allegro hands back the default for a key that is present with an empty value; an empty value
// means "not FALSE", so it has to be told apart from a missing key.
const char *windowedText()
{
    const char *value = get_config_string("graphics", "windowed", nullptr);
    if (value)
        return value;
    const char **names = nullptr;
    int count = list_config_entries("graphics", &names);
    bool present = false;
    for (int i = 0; i < count; ++i)
        present = present || ustricmp(names[i], "windowed") == 0;
    free_config_entries(&names);
    return present ? "" : "FALSE";
}

// Allegro reads config.ini as UTF-8 into line buffers of 256 bytes. A malformed sequence can send
// its reader into an endless loop, and a multi-byte character at the end of a long line is written
// past the end of its buffer, so a damaged file would hang or crash the game. Every byte that does not
// belong to a well-formed sequence, and every non-ASCII byte of a line too long for the buffers, is
// replaced by '?'; returns whether anything was replaced.
bool repairUtf8(std::string &text)
{
    const size_t LongLine = 240;
    bool repaired = false;
    size_t i = 0;
    size_t lineStart = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80                    ? 1
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
        for (size_t k = 1; k < length; ++k)
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                length = 0;
        if (length == 0) {
            text[i] = '?';
            repaired = true;
            length = 1;
        }
        i += length;
        if (lead == '\n' || i == text.size()) {
            if (i - lineStart >= LongLine) {
                for (size_t k = lineStart; k < i; ++k) {
                    if (static_cast<unsigned char>(text[k]) >= 0x80) {
                        text[k] = '?';
                        repaired = true;
                    }
                }
            }
            lineStart = i;
        }
    }
    return repaired;
}

// The bytes of config.ini, repaired; false when nothing needed repairing (or there is no file).
bool repairedConfig(std::string &text)
{
    std::ifstream file("config.ini", std::ios::binary);
    if (!file)
        return false;
    std::stringstream content;
    content << file.rdbuf();
    text = content.str();
    return repairUtf8(text);
}

// graphics.scale: "auto" is 0; a whole number is held to 1..8; missing, empty or anything else is 1.
int scaleSetting(const char *text)
{
    if (!text)
        return 1;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (equalsIgnoringCase(text, "auto"))
        return 0;
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text)
        return 1;
    return value < 1 ? 1 : value > 8 ? 8 : static_cast<int>(value);
}

// graphics.max_fps: 0 (unlimited) up to 1000; missing, empty, negative or not a number is 60.
int frameLimitSetting(const char *text)
{
    if (!text)
        return 60;
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || value < 0)
        return 60;
    return value > 1000 ? 1000 : static_cast<int>(value);
}

} // namespace

Settings::Settings() = default;

Settings::~Settings()
{
    std::free(wunder_water);
    std::free(wwater_surface);
    std::free(online_url);
    std::free(score_key);
}

bool Settings::isLow() const
{
    return std::strcmp(level, "LOW") == 0;
}

bool Settings::isMedium() const
{
    return std::strcmp(level, "MEDIUM") == 0;
}

void Settings::load()
{
    push_config_state();
    std::string repaired;
    // A FIFO or a folder in the place of config.ini would block or mislead the start: it counts as
    // missing, and every key takes its default.
    if (!DataFileCheck::isRegularFile("config.ini"))
        set_config_data("", 0);
    else if (repairedConfig(repaired))
        set_config_data(repaired.data(), static_cast<int>(repaired.size()));
    else
        set_config_file("config.ini");

    card = equalsIgnoringCase(windowedText(), "FALSE") ? 1 : 2;

    int count = 0;
    char **argv = get_config_argv("graphics", "mode", &count);
    if (count == 3) {
        width = std::atoi(argv[0]);
        height = std::atoi(argv[1]);
        depth = std::atoi(argv[2]);
    } else {
        allegro_message("ERROR:  Incorrect amount of arguments in graphics.mode in config.ini");
        width = 320;
        height = 240;
        depth = 32;
    }
    scale = scaleSetting(get_config_string("graphics", "scale", nullptr));
    max_fps = frameLimitSetting(get_config_string("graphics", "max_fps", nullptr));
    const char *detail = get_config_string("graphics", "level", "LOW");
    std::strncpy(level, detail ? detail : "LOW", sizeof(level) - 1);
    level[sizeof(level) - 1] = '\0';

    sfx = clampInt(get_config_int("audio", "sfx", 0), 0, 255);
    music = clampInt(get_config_int("audio", "music", 0), 0, 255);
    pan = clampInt(get_config_int("audio", "pan", 0), 0, 255);
    mspeed = clampInt(get_config_int("audio", "mspeed", 0), 0, 2000);

    framerate = get_config_int("time", "framerate", 0);
    clock_speed = clampInt(get_config_int("time", "clock_speed", 60), 5, 1000);

    r = clampInt(get_config_int("gui", "r", 0), 0, 255);
    g = clampInt(get_config_int("gui", "g", 0), 0, 255);
    b = clampInt(get_config_int("gui", "b", 0), 0, 255);
    // Past 255 either way one band already takes every channel to its end; the bound keeps
    // shade + 5 and the running colour far from overflow.
    shade = clampInt(get_config_int("gui", "shade", 2), -MaxShade, MaxShade);
    // One rectangle is drawn per band: more bands than the screen has rows draw nothing new.
    segments = clampInt(get_config_int("gui", "segments", 100), 5, MaxSegments);
    still_background = get_config_int("gui", "still_background", 1);
    if (still_background != 0 && still_background != 1)
        still_background = 1;
    mouse_icon = get_config_int("gui", "mouse_icon", 1);
    if (mouse_icon != 0 && mouse_icon != 1)
        mouse_icon = 1;
    mouse_speed = get_config_float("gui", "mouse_speed", 1.0f);
    // A NaN compares false both ways; it takes the default.
    if (!(mouse_speed >= 0.1f))
        mouse_speed = mouse_speed != mouse_speed ? 1.0f : 0.1f;
    if (mouse_speed > 5.0f)
        mouse_speed = 5.0f;

    // The grid has no room past 400, and a negative size is no bitmap at all.
    wwidth = clampInt(get_config_int("water", "wwidth", 0), 0, MaxWaterSize);
    wheight = clampInt(get_config_int("water", "wheight", 0), 0, MaxWaterSize);
    wdamper = get_config_int("water", "wdamper", 0);
    wsmooth = get_config_int("water", "wsmooth", 0);
    wclear_init = get_config_int("water", "wclear_init", 0);
    std::free(wunder_water);
    wunder_water = imageName(get_config_string("water", "wunder_water", UnderWaterDefault), UnderWaterDefault);
    std::free(wwater_surface);
    wwater_surface = imageName(get_config_string("water", "wwater_surface", SurfaceDefault), SurfaceDefault);
    no_water_change = get_config_int("water", "no_water_change", 0);

    allow_online = get_config_int("misc", "allow_online", 0);
    if (allow_online < 0 || allow_online > 1)
        allow_online = 1;
    self_optimize = get_config_int("misc", "self_optimize", 1);
    if (self_optimize < 0 || self_optimize > 1)
        self_optimize = 0;
    self_optimize_limit = get_config_int("misc", "self_optimize_limit", 30);
    if (self_optimize_limit < 0 || self_optimize_limit > 1000)
        self_optimize_limit = 30;
    std::free(online_url);
    online_url = ustrdup(get_config_string("misc", "online_url", DefaultOnlineUrl));
    std::free(score_key);
    score_key = ustrdup(get_config_string("misc", "score_key", DefaultScoreKey));

    debug_level = clampInt(get_config_int("debug", "debug_level", 0), 0, 5);

    pop_config_state();
}

void Settings::save()
{
    // Something other than a file in the place of config.ini (a FIFO would block the game for good)
    // is left alone; the settings stay in force for this run.
    struct stat info;
    if (lstat("config.ini", &info) == 0 && !DataFileCheck::isRegularFile("config.ini")) {
        logWrite("config.ini is not a regular file: the settings were not saved\n", 0);
        return;
    }
    push_config_state();
    // Allegro rewrites the whole file; a damaged one is written back repaired first.
    std::string repaired;
    if (repairedConfig(repaired))
        std::ofstream("config.ini", std::ios::binary) << repaired;
    set_config_file("config.ini");
    set_config_string("graphics", "windowed", card == 1 ? "FALSE" : "TRUE");
    set_config_string("graphics", "level", level);
    set_config_int("audio", "sfx", game.dj.sfxVolume);
    set_config_int("audio", "music", game.dj.musicVolume);
    set_config_float("gui", "mouse_speed", mouse_speed);
    set_config_int("gui", "mouse_icon", mouse_icon);
    set_config_int("misc", "allow_online", allow_online);
    pop_config_state();
    // The record holds what the file now holds, so a later Cancel returns to the volumes saved last.
    sfx = game.dj.sfxVolume;
    music = game.dj.musicVolume;
}
