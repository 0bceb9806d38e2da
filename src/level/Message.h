#pragma once

struct BITMAP;

// A short word that shows up at the pointer, rises one pixel every second tick and vanishes when
// its lifetime is over. The Game keeps up to ten of them and deletes those that are done.
class Message
{
  public:
    static constexpr int MaxText = 31;

    Message(const char *text, int lifetime, int x, int y);

    void update();
    void draw(BITMAP *target) const;

    bool done = false;
    int x = 0;
    int y = 0;
    char text[MaxText + 1] = {};
    int lifetime = 0;
    int startTick = 0;
    int lastMoveTick = 0;
};
