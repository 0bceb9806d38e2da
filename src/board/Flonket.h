#pragma once

struct BITMAP;

// One piece of the board: a tile floating on the water that pulses, breathes, glows near the
// pointer, and fades out and sinks when it is worked. A sunk piece counts as under water.
class Flonket
{
  public:
    enum Type {
        Plain = 1,
        Double = 2,
        Stone = 3,
        Changer = 4,
        Tenfold = 5,
    };

    Flonket();
    // Frees its two pictures; one owner each, so no copies.
    ~Flonket();
    Flonket(const Flonket &) = delete;
    Flonket &operator=(const Flonket &) = delete;

    void setup(int x, int y, int w, int h, bool fades_in, int level);
    void rollType();
    void update(int mx, int my);
    void draw(BITMAP *canvas);
    void repaint();
    void touch(int mx, int my);
    void sink();

    // The wide hit test the board uses to find the piece under a point; ignores floating.
    bool contains(int px, int py) const;
    // The touch area: the pointer makes the piece react when it enters this box.
    bool inTouchArea(int mx, int my) const;
    bool isSteady() const { return floating == 1 && sinking != 1; }
    bool isFloating() const { return floating == 1; }
    int pieceType() const { return type; }
    // Where it stands on the board's canvas, and its size.
    int left() const { return x; }
    int top() const { return y; }
    int width() const { return w; }
    int height() const { return h; }

    // The animation steps of one update, in the order update runs them.
    void breathe();
    void cycleType();
    void pulse();
    void glowNear(int mx, int my);
    void fadeStep();

    // How it looks and moves now.
    float currentBrightness() const { return brightness; }
    float currentGlow() const { return glow; }
    bool isBrightening() const { return brightening != 0; }
    int currentOpacity() const { return opacity; }
    int currentInset() const { return inset; }
    // A changer's colour: 0..2, the type it turns into less one.
    int colourCycle() const { return cycle; }
    bool isFading() const { return fading != 0; }
    bool isSinking() const { return sinking != 0; }
    bool pointerInside() const { return inside != 0; }
    int chimeFrequency() const { return chime; }
    int levelDealt() const { return level; }
    BITMAP *picture() const { return image; }
    BITMAP *framedPicture() const { return frameImage; }

    // Fixtures only: a piece in a state that play would reach, set without the play.
    void placeForTest(int left, int top, int width, int height);
    void setLevelForTest(int dealtLevel) { level = dealtLevel; }
    void setTypeForTest(int kind) { type = kind; }
    void setColourForTest(int colour) { cycle = colour; }
    // A changer's colour with no steps taken yet, the last one at the given tick.
    void restartColourCycleForTest(int colour, int lastStepTick);
    void setLookForTest(float brightnessValue, float glowValue);
    void setBrighteningForTest(bool rising) { brightening = rising; }
    void setFadeForTest(bool fadingNow, bool sinkingNow, int opacityValue);
    void setFloatingForTest(bool floats) { floating = floats; }
    void setInsetForTest(int value) { inset = value; }
    void setBreathForTest(int value, bool shrinking);
    // The next breath or pulse step is due at the current tick.
    void makeBreathDueForTest();
    void makePulseDueForTest();
    void forgetPointerForTest() { inside = 0; }
    // The next draw paints and frames the picture afresh.
    void forgetPaintForTest();

  private:
    int x = 0, y = 0;
    int w = 0, h = 0;
    BITMAP *image = nullptr;
    BITMAP *frameImage = nullptr;
    int cycle = 0;
    int cycleTick = 0;
    int cycles = 0;
    int inset = 0;
    unsigned char insetShrinking = 0;
    int breathTick = 0;
    unsigned char floating = 0;
    unsigned char inside = 0;
    int type = 0;
    int level = 0;
    int chime = 1000;
    float brightness = 0.0f;
    float glow = 0.0f;
    unsigned char brightening = 0;
    int pulseTick = 0;
    int hoverTick = 0;
    unsigned char fading = 0;
    unsigned char sinking = 0;
    int fadeTick = 0;
    int opacity = 0;

    // What the last repaint painted with, and what the frame picture was last stretched from: a
    // repaint with the same inputs would give the same picture, so it is skipped.
    static const int PaintKeySize = 9;
    int paintKey[PaintKeySize] = {};
    bool painted = false;
    int paintVersion = 0;
    int framedVersion = -1;
    int framedInset = -1;

    // False when the picture already shows these inputs and was left as it is.
    bool paint(int index, int fill, float r, float g, float b, float alpha);
    void ripple();
    void stampIntoWater();

  public:
    // The picture of a sunk piece as the pool shows it: blurred, darkened and tinted by the water.
    // Target and picture have the same size; mask pixels stay transparent.
    static void drawSubmerged(BITMAP *picture, BITMAP *target);
};
