#pragma once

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

    Title();

    void init();
    void build();
    void loadHelp();
    void goToPage(int page);
    void restart();
    void update();
    void updateWidgets();
    void handle(int value);
    void draw(BITMAP *dest);
    // Releases the widgets, pumps, water and bitmaps.
    void destroy();

    Water *water;
    int currentPage;
    int pendingPage;
    int switchTick;
    int switchDelay;
    int heldValue;
    BITMAP *work;
    // What lies under the pool's water in work (backdrop and border, which never change), kept so
    // that only the pool is repainted each frame; the rest of work keeps them from the first frame.
    BITMAP *poolUnderlay = nullptr;
    bool surroundingsPainted = false;
    BITMAP *waterBitmap;
    BITMAP *border;
    BITMAP *background;
    BITMAP *scratch;
    Pump *leftPump;
    Pump *rightPump;
    Option *widgets[WidgetSlots];

  private:
    void buildMenus();
    Option *addWidget(int slot, const char *caption, int page, int kind, int x, int y, int w, int h, int value,
                      int zoomDelay);
    // The item shown by the widget whose click is being handled (or by the given slot's widget).
    int shownItem(int slot) const;
    void setVolumeCaption(int slot, const char *format, int volume);
    void setMouseCaption();
    void adjustVolumes(int value);
    void cancelOptions();

    Option *clickedWidget;
};
