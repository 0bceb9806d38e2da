#pragma once

// Every tunable value of the game, read once from config.ini. Field names are the config.ini keys.
class Settings
{
  public:
    Settings();
    ~Settings();
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    void load();
    // Writes the seven keys the options screen changes; every other key and comment stays.
    void save();

    int card = 2;
    int sfx = 0;
    int music = 0;
    int pan = 0;
    int mspeed = 0;
    int width = 320;
    int height = 240;
    int depth = 32;
    // Whole factor the 640 x 480 picture is shown at, 1..8; 0 = the largest that fits the desktop.
    int scale = 1;
    // Frames drawn per second at most; 0 = as many as the machine can.
    int max_fps = 60;
    char level[32] = "LOW";
    int clock_speed = 60;
    int framerate = 0;
    int r = 0, g = 0, b = 0;
    int shade = 2;
    int segments = 100;
    int still_background = 1;
    int mouse_icon = 1;
    float mouse_speed = 1.0f;
    int no_water_change = 0;
    int wwidth = 0;
    int wheight = 0;
    int wdamper = 0;
    int wsmooth = 0;
    int wclear_init = 0;
    char *wunder_water = nullptr;
    char *wwater_surface = nullptr;
    int allow_online = 0;
    int self_optimize = 1;
    int self_optimize_limit = 30;
    int debug_level = 0;
    // Where the online high-score service lives, and the key its check values are made with.
    char *online_url = nullptr;
    char *score_key = nullptr;

    bool isLow() const;
    bool isMedium() const;

    // Longest water image name that fits the 32-character path "./data/images/" + name.
    static const int MaxImageName = 17;
    // Ranges the drawing can honour: water grid sides, gradient bands, darkening per band.
    static const int MaxWaterSize = 400;
    static const int MaxSegments = 480;
    static const int MaxShade = 255;
};

extern Settings *settings;

extern const char *const DefaultOnlineUrl;
extern const char *const DefaultScoreKey;
