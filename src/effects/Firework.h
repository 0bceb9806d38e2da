#pragma once

struct BITMAP;

// A rocket that rises from the bottom of the screen trailing shrinking dots, bursts into stars with
// a bang and lifts the whole screen gently toward its colour for a moment. A new firework is done.
class Firework
{
  public:
    void launch();
    // One step; the owner calls it only while the firework is not done.
    void update();
    void drawTrail(BITMAP *target) const;
    void drawGlare(BITMAP *target) const;
    bool isDone() const { return steps <= 0 && glare <= 0; }
    void stop();

    int tick = 0;
    int x = 0;
    float y = 0.0f;
    float rise = 0.0f;
    int steps = 0;
    int glare = 0;
    int colour = 0;
};
