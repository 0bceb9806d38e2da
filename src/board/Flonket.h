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

    // Open to the tests that set a piece up in a given state; the board and the game go through
    // the methods above.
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

  private:
    // False when the picture already shows these inputs and was left as it is.
    bool paint(int index, int fill, float r, float g, float b, float alpha);
    void ripple();
    void stampIntoWater();

  public:
    // The picture of a sunk piece as the pool shows it: blurred, darkened and tinted by the water.
    // Target and picture have the same size; mask pixels stay transparent.
    static void drawSubmerged(BITMAP *picture, BITMAP *target);
};
