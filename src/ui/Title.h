#pragma once

#include <memory>

struct BITMAP;
class Water;
class Pump;
class Option;

// The screen outside play: framed title water over a background, two pumps pouring into it, and
// pages of widgets rising out of the water. Page 0 is the main menu, 1 the high-score view, 2 the
// options screen; the credits and help pages come from the help file. A click becomes an action.
// The title water is shown stretched over (60, 110)-(580, 440) of the screen. Screen positions
// (the pointer, the pumps' landing drops, the widgets) map onto its grid through this rectangle, so
// ripples start under the pointer and a sunk widget lies where it went under.
int titleWaterColumn(int gridWidth, float screenX);
int titleWaterRow(int gridHeight, float screenY);
float titleWaterScaleX(int gridWidth);
float titleWaterScaleY(int gridHeight);

class Title
{
  public:
    static const int WidgetSlots = 220;
    static const int MenuSlots = 26;
    static const int NoSwitchPending = 2147483647;
    // Where the water shows on the title screen.
    static const int PoolX = 60, PoolY = 110, PoolW = 520, PoolH = 330;

    // The pages; from the credits on they are filled from the help file. Widgets of page -1 show on
    // every help page.
    enum Page {
        NoPage = -1,
        PageMainMenu = 0,
        PageHighScores = 1,
        PageOptions = 2,
        PageCredits = 3,
        PageMadeWith = 4,
        PageTips = 5,
        PageKeys = 6,
        PageFirstHelp = 7,
        PageLastHelp = 42,
    };

    // What a click on a widget asks for: the widget's value. The help file's buttons use the page
    // links (15 to 60); every link and the page it opens are in linkedPage.
    enum class Action {
        None = 0,
        NewGame = 1,
        HighScores = 2,
        Options = 3,
        Credits = 4,
        Help = 5,
        Quit = 6,
        ScoreList = 7,
        LocalOrOnline = 8,
        MainMenuOrResume = 9,
        Update = 10,
        DisplayMode = 11,
        Graphics = 12,
        Save = 13,
        Cancel = 14,
        FirstPageLink = 15,
        LastPageLink = 60,
        Label = 100,
        SfxSlider = 110,
        MusicSlider = 111,
        MouseSlider = 112,
        MouseSupport = 120,
        AllowOnline = 121,
    };

    // The page a click with this value opens (outside a pause for MainMenuOrResume), or NoPage.
    static int linkedPage(int value);

    Title();
    // Frees the widgets, pumps, water and bitmaps; one owner each, so no copies.
    ~Title();
    Title(const Title &) = delete;
    Title &operator=(const Title &) = delete;

    void init();
    void build();
    void loadHelp();
    void goToPage(int page);
    void restart();
    void update();
    void updateWidgets();
    void handle(int value);
    void draw(BITMAP *dest);
    std::unique_ptr<Water> water;
    int currentPage;
    int pendingPage;
    int switchTick;
    int switchDelay;
    int heldValue;
    // The backdrop and the pool's border, which never change: the frame starts as a copy of them.
    BITMAP *surroundings;
    bool surroundingsPainted = false;
    BITMAP *waterBitmap;
    BITMAP *border;
    BITMAP *background;
    BITMAP *scratch;
    std::unique_ptr<Pump> leftPump;
    std::unique_ptr<Pump> rightPump;
    std::unique_ptr<Option> widgets[WidgetSlots];

  private:
    void buildMenus();
    Option *addWidget(int slot, const char *caption, int page, int kind, int x, int y, int w, int h, int value,
                      int zoomDelay);
    // The item shown by the widget whose click is being handled (or by the given slot's widget).
    int shownItem(int slot) const;
    void setVolumeCaption(int slot, const char *format, int volume);
    void setMouseCaption();
    // The handler's parts, each for one purpose; each returns whether the action was its own.
    bool startOrLeave(Action action);
    bool changeScoreView(Action action);
    bool changeSetting(Action action);
    void startNewGame();
    void resumeGame();
    void adjustSlider(Action action);
    void setMouseSupport();
    void cancelOptions();

    Option *clickedWidget;
};
