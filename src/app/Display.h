#pragma once

#include <allegro.h>

class Settings;

// The game lays out every frame for 640 x 480. The display sets a video mode, places the 640 x 480
// picture in it (a whole-number factor where one fits, otherwise the largest picture that fits,
// centred on black), copies frames there and maps screen positions back into the frame.
class Display
{
  public:
    static const int FrameWidth = 640;
    static const int FrameHeight = 480;
    static const int MaxScale = 8;
    // Height kept free on the desktop for a panel and the window's title bar.
    static const int PanelRoom = 80;

    Display() = default;
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    // The largest whole factor whose window fits a desktop of this size (at least 1).
    static int autoScale(int desktopWidth, int desktopHeight);

    // Sets the video mode the settings ask for, with the fallbacks a player needs; false when no
    // mode at all could be set. Afterwards the colour depth for new bitmaps is 32.
    bool open(const Settings &settings);
    // Places the picture in an output of this size (also used without a screen).
    void layout(int outputWidth, int outputHeight);
    // Shows a 640 x 480 x 32 frame on the screen.
    void present(BITMAP *frame);
    // Draws a 640 x 480 x 32 frame scaled into a target of any depth at the layout's place.
    void presentTo(BITMAP *frame, BITMAP *target);
    // Frees the bitmaps the display made; the video mode itself ends with Allegro.
    void close();

    // A screen position as a frame position, held to the frame.
    void toFrame(int screenX, int screenY, float &frameX, float &frameY) const;
    // A frame position as the screen position of the middle of its pixel.
    void toScreen(float frameX, float frameY, int &screenX, int &screenY) const;
    // Screen pixels per frame pixel across.
    double zoom() const { return static_cast<double>(pictureWidth) / FrameWidth; }

    int outputWidth = FrameWidth;
    int outputHeight = FrameHeight;
    int pictureX = 0;
    int pictureY = 0;
    int pictureWidth = FrameWidth;
    int pictureHeight = FrameHeight;
    // The whole factor of the picture, or 0 when it is fitted by a non-whole one.
    int factor = 1;

  private:
    bool trySetMode(int card, int width, int height, int depth);
    void scaleInto(BITMAP *frame, BITMAP *target, int left, int top) const;

    // The scaled picture at 32 bits, for targets that are not 32-bit memory bitmaps (the screen).
    BITMAP *staging = nullptr;
};
