#pragma once

#include <array>
#include <memory>

struct BITMAP;

// A spout on the title screen pouring thin translucent jets of water. A jet that reaches its bottom
// reports where it landed, and the title turns that point into a ripple. Draws in screen coordinates.
class Pump
{
  public:
    static constexpr int JetSlots = 5000;
    static constexpr int SpawnsPerTick = 5;

    // One falling streak, owned by its slot.
    struct Jet {
        int x;
        int y;
        int bottom;
        int length;
        int maxLength;
        int colour;
        int alpha;
        int speed;
    };

    Pump() = default;
    Pump(const Pump &) = delete;
    Pump &operator=(const Pump &) = delete;

    void setup(int imageX, int imageY, int xMin, int yMin, int xMax, int yMax, int fall);
    void update();
    void draw(BITMAP *target);
    void spawn();
    // The last landing point, handed over once; 0 when nothing landed since the last call.
    int takeDropX();
    int takeDropY();

    // An empty slot is free; the lowest free one takes the next jet.
    std::array<std::unique_ptr<Jet>, JetSlots> jets;
    BITMAP *image = nullptr;
    int imageX = 0;
    int imageY = 0;
    int xMin = 0;
    int xMax = 0;
    int yMin = 0;
    int yMax = 0;
    int fall = 0;
    int dropX = 0;
    int dropY = 0;
};
