#pragma once

#include <memory>

struct BITMAP;
class Bolt;

// The strike of the bolt item: the screen whitens, a beam drops to the strike point, a disc grows
// there and forty segments zig-zag outwards in four bundles along its row and column. Only drawn;
// it changes nothing in the game.
class Lightning
{
  public:
    static const int BoltCount = 40;
    static const int BundleSize = 10;
    // Bundles of the bolts array.
    static const int Up = 0;
    static const int Left = 10;
    static const int Right = 20;
    static const int Down = 30;

    Lightning();
    ~Lightning();
    Lightning(const Lightning &) = delete;
    Lightning &operator=(const Lightning &) = delete;

    void strike(int x, int y, int left, int right, int top, int bottom);
    void update();
    void draw(BITMAP *bitmap);

    bool isActive() const { return active != 0; }
    // The strike point and the row and column the bundles run along.
    int strikeX() const { return x; }
    int strikeY() const { return y; }
    int leftEdge() const { return left; }
    int rightEdge() const { return right; }
    int topEdge() const { return top; }
    int bottomEdge() const { return bottom; }
    int flashLevel() const { return flash; }
    int beamLevel() const { return beam; }
    int lifeLeft() const { return life; }
    int discRadius() const { return radius; }
    const Bolt *bolt(int index) const { return bolts[index].get(); }
    Bolt *bolt(int index) { return bolts[index].get(); }

    // Fixtures: the next step due at once, or the strike's state as far on as the test needs.
    void setTickForTest(int value) { tick = value; }
    void setLifeForTest(int value) { life = value; }
    void setFlashForTest(int flashValue, int beamValue)
    {
        flash = flashValue;
        beam = beamValue;
    }

  private:
    void zigZag(Bolt *bolt, int bundle);

    int x = 0, y = 0;
    int left = 0, right = 0;
    int top = 0, bottom = 0;
    unsigned char active = 0;
    int flash = 0;
    int tick = 0;
    int beam = 0;
    int life = 0;
    int radius = 0;
    std::unique_ptr<Bolt> bolts[BoltCount];
};
