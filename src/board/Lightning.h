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

  private:
    void zigZag(Bolt *bolt, int bundle);
};
