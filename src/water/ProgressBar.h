#pragma once

struct BITMAP;

// A horizontal bar of a share 0..1 against a target share: it pulses towards white while the target
// is not reached (faster as the fill nears it) and flashes once when it is. It draws into its own
// bitmap, which a HUD panel places; the mask-coloured background leaves the empty part see-through.
class ProgressBar
{
  public:
    ProgressBar() = default;
    // Frees the bar's picture; one owner each, so no copies.
    ~ProgressBar();
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;
    void create(int width, int height, bool pulseSound, bool showText);
    void init(int width, int height, int barColour, int bgColour, float target, bool pulseSound);
    void restart(int barColour, int bgColour, float target);
    void setBarColour(int colour);
    void setTarget(float value);
    void setFill(float value);
    void update();
    // Draws the bar's picture when what it shows changed since the last draw.
    void draw();
    BITMAP *bitmap() const { return canvas; }
    // A number for the picture last drawn, new with every picture drawn by any bar.
    int pictureVersion() const { return version; }
    bool isComplete() const { return complete; }

    // Moves each of red, green and blue of a up by |a - b| x t (t clamped to 0..1).
    static int blendTowards(int a, int b, float t);

    int width = 0;
    int height = 0;
    bool pulseSound = false;
    bool showText = false;
    int bgBase = 0;
    int bgColour = 0;
    int barBase = 0;
    int barColour = 0;
    int lastPulseTick = 0;
    int pulseInterval = 0;
    float pulse = 0.0f;
    bool rising = true;
    bool pulsing = true;
    bool complete = false;
    int fillPixels = 0;
    float fill = 0.0f;
    float target = 0.0f;
    BITMAP *canvas = nullptr;

  private:
    // Everything the picture is drawn from.
    struct Look {
        int fillPixels = 0, barColour = 0, bgColour = 0, markerX = 0;
        bool complete = false, showText = false;
        float fill = 0.0f, target = 0.0f;
        bool operator==(const Look &other) const;
    };
    Look look() const;
    Look drawnLook;
    bool drawn = false;
    int version = 0;

    void createCanvas();
    void shadeBar();
    void drawMarker();
};
