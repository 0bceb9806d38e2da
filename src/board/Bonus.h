#pragma once

struct BITMAP;

// A bonus item: a small animated picture on a piece of the board. The pointer picks it up by
// entering it; it then glides into the inventory beside the board and acts when it is used.
class Bonus
{
  public:
    enum Type {
        Clock = 1,
        Bomb = 2,
        Bolt = 3,
        Percent = 4,
        Ultima = 5,
    };

    Bonus();
    // Frees its picture strip; one owner each, so no copies.
    ~Bonus();
    Bonus(const Bonus &) = delete;
    Bonus &operator=(const Bonus &) = delete;

    void setup(int type, const char *image, int x, int y, int w, int h, int frames, int cell);
    void update(int mx, int my);
    void draw(BITMAP *bitmap, int dw, int dh);
    bool activate();

    // The steps of one update.
    void animate();
    void pickUp(int mx, int my);
    void glide();

    bool isAlive() const { return alive != 0; }
    // Taken off the board: used, or the level has ended.
    void remove() { alive = 0; }
    // Where it stands, in board coordinates, and the inventory place it glides to.
    int left() const { return x; }
    int top() const { return y; }
    void glideTo(int slotLeft, int slotTop)
    {
        targetX = slotLeft;
        targetY = slotTop;
    }

    // What the board, the views and the tests read of an item.
    int kind() const { return type; }
    int width() const { return w; }
    int height() const { return h; }
    bool isCollected() const { return collected != 0; }
    bool pointerInside() const { return inside != 0; }
    int goalLeft() const { return targetX; }
    int goalTop() const { return targetY; }
    int frameIndex() const { return frame; }
    int ticksPerFrame() const { return frameDelay; }
    BITMAP *pictureStrip() const { return strip; }

    // Fixtures only: a state that play would reach, set without the play.
    void setKindForTest(int kind) { type = kind; }
    void setCollectedForTest() { collected = 1; }
    void forgetPointerForTest() { inside = 0; }
    void placeForTest(int left, int top, int goalX, int goalY, int lastMoveTick);
    void showFrameForTest(int index) { frame = index; }

  private:
    int x = 0, y = 0;
    unsigned char alive = 0;
    int w = 0, h = 0;
    int targetX = 0, targetY = 0;
    int frame = 0;
    int frames = 0;
    int frameDelay = 0;
    int moveTick = 0;
    unsigned char inside = 0;
    unsigned char collected = 0;
    int type = 0;
    BITMAP *strip = nullptr;
    int animTick = 0;
    int cell = 0;
};
