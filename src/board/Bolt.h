#pragma once

struct BITMAP;

// One straight segment of a lightning zig-zag. It runs from its start along a diagonal until its
// head passes a goal line; the Lightning then starts the next segment from there.
class Bolt
{
  public:
    enum Kind {
        Never = 0,
        UpRight = 1,
        DownRight = 2,
        UpLeft = 3,
        DownLeft = 4,
    };

    Bolt();

    void setup(int x, int y, int goal_x, int goal_y, int kind, int colour, int speed);
    void update();
    void draw(BITMAP *bitmap);
    bool arrived();
    int boltKind() const { return kind; }
    // Where its head is now.
    float headX() const { return x; }
    float headY() const { return y; }
    bool isAlive() const { return alive != 0; }
    int startRow() const { return startY; }

    // Fixtures only: the head moved, as the steps would move it.
    void moveHeadForTest(float headX, float headY);

  private:
    int kind = Never;
    float x = 0.0f, y = 0.0f;
    int startX = 0;
    int goalX = 0;
    int startY = 0;
    int goalY = 0;
    int tick = 0;
    int colour = 0;
    int angle = 0;
    int speed = 0;
    unsigned char alive = 0;
};
