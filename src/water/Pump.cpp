/*
 * Simulates streaks of water that appear at random points in a rectangle, grow to a random length,
 * then fall until their top reaches a depth of their own. update() spawns first and then moves
 * every live jet, so a new jet already moves in its first tick. setup() has to come before it,
 * because spawn() takes remainders by the rectangle's width and height, which must be above zero.
 * Landing points wait in dropX and dropY until taken.
 */
#include "water/Pump.h"

#include <allegro.h>
#include <cstdlib>
#include <utility>

#include "app/Game.h"
#include "app/Log.h"
#include "app/Resources.h"

void Pump::setup(int x, int y, int left, int top, int right, int lowest, int fallDistance)
{
    imageX = x;
    imageY = y;
    xMin = left;
    yMin = top;
    xMax = right;
    yMax = lowest;
    fall = fallDistance;
    image = static_cast<BITMAP *>(game.miscData[2].dat);
}

void Pump::spawn()
{
    int slot = 0;
    while (slot < JetSlots && jets[slot])
        ++slot;
    if (slot == JetSlots)
        return;
    // The draws come in a fixed order so that a seeded generator gives the same jets.
    std::unique_ptr<Jet> jet = std::make_unique<Jet>();
    jet->x = xMin + std::rand() % (xMax - xMin);
    jet->y = yMin + std::rand() % (yMax - yMin);
    jet->length = 1;
    const int early = std::rand() % 10;
    const int late = std::rand() % 10;
    // The two draws move the landing depth by up to 9 pixels either way: fall 200, y 50, early 7
    // and late 2 give 245.
    jet->bottom = fall + jet->y - early + late;
    // Ranges from -3 to 16; at 1 or less the jet never grows and falls at once.
    jet->maxLength = std::rand() % 20 - 3;
    const int grey = std::rand() % 50;
    const int blue = std::rand() % 100;
    jet->colour = makecol(140 + grey, 140 + grey, 155 + blue);
    jet->alpha = std::rand() % 100 + 20;
    jet->speed = std::rand() % 5 + 1;
    jets[slot] = std::move(jet);
}

void Pump::update()
{
    logWrite("PUMP update() called!\n", 2);
    for (int i = 0; i < SpawnsPerTick; ++i)
        spawn();
    for (std::unique_ptr<Jet> &jet : jets) {
        if (!jet)
            continue;
        if (jet->length < jet->maxLength) {
            ++jet->length;
        } else {
            // True for 91 to 99, so about 9 falling ticks in 100 shift the jet, by -2 to 2 pixels.
            if (std::rand() % 100 > 90) {
                const int right = std::rand() % 3;
                const int left = std::rand() % 3;
                jet->x += right - left;
            }
            jet->y += jet->speed;
        }
        if (jet->y >= jet->bottom) {
            // One landing point is kept: a higher slot landing in the same tick overwrites it.
            dropX = jet->x;
            dropY = jet->y + jet->length;
            jet.reset();
        }
    }
    logWrite("PUMP update() DONE!\n", 3);
}

void Pump::draw(BITMAP *target)
{
    logDraw("PUMP draw() called!\n");
    drawMaskedSprite(target, image, imageX, imageY);
    // Each live jet uses two rand() values per frame, so drawing also changes what later spawns
    // get.
    for (const std::unique_ptr<Jet> &jet : jets) {
        if (!jet)
            continue;
        drawTranslucentLine(target, jet->x, jet->y, jet->x, jet->y + jet->length, jet->colour, jet->alpha);
        // A second, slightly slanted line makes the streak one or two pixels wide and shimmer.
        const int bottomOffset = std::rand() % 2;
        const int topOffset = std::rand() % 2;
        drawTranslucentLine(target, jet->x + topOffset, jet->y, jet->x + bottomOffset, jet->y + jet->length,
                            jet->colour, jet->alpha);
    }
    logDraw("PUMP draw() DONE!\n");
}

int Pump::takeDropX()
{
    // Clears x alone; y stays until takeDropY() is called.
    const int x = dropX;
    dropX = 0;
    return x;
}

int Pump::takeDropY()
{
    const int y = dropY;
    dropY = 0;
    return y;
}
