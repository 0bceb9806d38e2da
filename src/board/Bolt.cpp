/*
 * Grows one lightning segment from a fixed start towards a pair of goal lines. Setup picks a
 * slightly random heading, update moves the head along it, and draw joins start and head with a
 * white core and coloured edges. Every update first asks whether the head has passed a goal line,
 * which ends the segment; after that it neither moves nor draws.
 */
#include "board/Bolt.h"

#include <allegro.h>
#include <cstdlib>

#include "app/Clock.h"
#include "app/Log.h"

namespace
{

// Angles count from straight down towards the right, since x moves by the sine and y by the
// cosine: 135 gives about 0.71 and -0.71, right and up the screen.
int baseAngle(int kind)
{
    switch (kind) {
    case Bolt::UpRight:
        return 135;
    case Bolt::DownRight:
        return 45;
    case Bolt::UpLeft:
        return 225;
    case Bolt::DownLeft:
        return 315;
    default:
        return 0;
    }
}

// Allegro's fixed-point tables, 256 steps to the turn; screen y grows downwards.
float sineOf(int degrees)
{
    const int steps = degrees * 256 / 360;
    return fixsin(itofix(steps)) / 65536.0f;
}

float cosineOf(int degrees)
{
    const int steps = degrees * 256 / 360;
    return fixcos(itofix(steps)) / 65536.0f;
}

} // namespace

Bolt::Bolt() = default;

void Bolt::setup(int px, int py, int goal_x, int goal_y, int boltKind, int boltColour, int boltSpeed)
{
    x = static_cast<float>(px);
    startX = px;
    y = static_cast<float>(py);
    startY = py;
    goalX = goal_x;
    goalY = goal_y;
    colour = boltColour;
    kind = boltKind;
    angle = baseAngle(kind);
    alive = 1;
    const int turnOne = rand() % 15;
    const int turnOther = rand() % 15;
    // The two draws of 0 to 14 turn the heading by -14 to 14 degrees, so it keeps its diagonal
    // direction.
    angle += turnOne - turnOther;
    speed = boltSpeed;
}

void Bolt::moveHeadForTest(float headX, float headY)
{
    x = headX;
    y = headY;
}

// Crossing one of the two lines is enough, and asking has a side effect: it clears alive.
bool Bolt::arrived()
{
    bool past = false;
    switch (kind) {
    case UpRight:
        past = goalX < x || goalY > y;
        break;
    case DownRight:
        past = goalX < x || goalY < y;
        break;
    case UpLeft:
        past = goalX > x || goalY > y;
        break;
    case DownLeft:
        past = goalX > x || goalY < y;
        break;
    default:
        return false;
    }
    if (past)
        alive = 0;
    return past;
}

void Bolt::update()
{
    logWrite("BOLT update() called!\n", 2);
    // The arrival test comes first, so a head past its goal takes no further step.
    if (!arrived() && std::abs(tickCount - tick) > 1 && alive) {
        x += speed * sineOf(angle);
        y += speed * cosineOf(angle);
        tick = tickCount;
    }
    if (alive)
        logWrite("BOLT update() DONE!\n", 3);
}

void Bolt::draw(BITMAP *bitmap)
{
    logDraw("BOLT draw() called!\n");
    if (!alive)
        return;
    const int headX = static_cast<int>(x);
    const int headY = static_cast<int>(y);
    line(bitmap, startX, startY, headX, headY, makecol(255, 255, 255));
    const int shifts[4] = {1, -1, 2, -2};
    for (int shift : shifts)
        line(bitmap, startX + shift, startY, headX + shift, headY, colour);
    logDraw("BOLT draw() DONE!\n");
}
