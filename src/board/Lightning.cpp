/*
 * A strike resets a set of counters and aims forty bolts from one point, and later updates and
 * draws play it out until its life is spent. The counters step together once more than three ticks
 * have passed, while the bolts are updated at every call, and a bolt that reaches its goal is
 * aimed again from where it stands. Drawing only reads the counters, as blend levels and as the
 * disc's size.
 */
#include "board/Lightning.h"

#include <allegro.h>
#include <cstdlib>

#include "app/Clock.h"
#include "app/Log.h"
#include "app/Resources.h"
#include "board/Bolt.h"

// All bolts are made once here and reused by each strike, so update and draw can follow the
// pointers without a null check.
Lightning::Lightning()
{
    for (std::unique_ptr<Bolt> &bolt : bolts)
        bolt = std::make_unique<Bolt>();
}

// Defined here, where Bolt is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete one.
Lightning::~Lightning() = default;

void Lightning::strike(int px, int py, int boxLeft, int boxRight, int boxTop, int boxBottom)
{
    x = px;
    y = py;
    left = boxLeft;
    right = boxRight;
    top = boxTop;
    bottom = boxBottom;
    active = 1;
    flash = 200;
    beam = 200;
    life = 25;
    radius = 0;
    for (int k = 0; k < BundleSize; ++k) {
        // Each bolt picks one of its bundle's two diagonals by chance: an up bolt, for instance,
        // heads for the box's right or left side with 20 as its goal height.
        const int b = rand() % 50 + 200;
        const int yellow = makecol(b, b, 0);
        if (rand() % 100 > 50)
            bolts[Up + k]->setup(x, y, right, 20, Bolt::UpRight, makecol(0, b, 0), 10);
        else
            bolts[Up + k]->setup(x, y, left, 20, Bolt::UpLeft, makecol(0, b, 0), 10);
        if (rand() % 100 > 50)
            bolts[Down + k]->setup(x, y, right, 420, Bolt::DownRight, yellow, 10);
        else
            bolts[Down + k]->setup(x, y, left, 420, Bolt::DownLeft, yellow, 10);
        if (rand() % 100 > 50)
            bolts[Left + k]->setup(x, y, 0, top, Bolt::UpLeft, yellow, 10);
        else
            bolts[Left + k]->setup(x, y, 0, bottom, Bolt::DownLeft, yellow, 10);
        if (rand() % 100 > 50)
            bolts[Right + k]->setup(x, y, 420, top, Bolt::UpRight, yellow, 10);
        else
            bolts[Right + k]->setup(x, y, 420, bottom, Bolt::DownRight, yellow, 10);
    }
}

void Lightning::update()
{
    logWrite("LIGHTNING update() called!\n", 2);
    if (!active)
        return;
    // The absolute difference also lets a step through when tickCount has gone back below the
    // stored tick. From a fresh strike the flash lasts 8 steps, the beam 10 and the whole strike
    // 25.
    if (std::abs(tickCount - tick) > 3) {
        flash -= 25;
        beam -= 20;
        radius += 5;
        tick = tickCount;
        --life;
    }
    for (const std::unique_ptr<Bolt> &bolt : bolts)
        bolt->update();
    // More of each bundle keeps zig-zagging as the strike grows old.
    const int reach = BundleSize - life / 5;
    // At life 25 the reach is 10 - 5 = 5, at 24 it is 10 - 4 = 6, and from life 4 down all ten
    // bolts of a bundle turn.
    for (int i = 0; i < reach && i < BundleSize; ++i) {
        zigZag(bolts[Up + i].get(), Up);
        zigZag(bolts[Down + i].get(), Down);
        zigZag(bolts[Left + i].get(), Left);
        zigZag(bolts[Right + i].get(), Right);
    }
    if (life <= 0)
        active = 0;
    logWrite("LIGHTNING update() DONE!\n", 2);
}

// A segment that has reached its goal line turns to the other diagonal of its bundle's direction.
// The up and down bundles turn between the box's left and right sides, the left and right bundles
// between its top and bottom.
void Lightning::zigZag(Bolt *bolt, int bundle)
{
    if (!bolt->arrived())
        return;
    const int a = rand() % 50;
    const int green = a + 200;
    const int colour = makecol(green / 2, green, green / 2);

    int first = Bolt::UpRight, second = Bolt::UpLeft; // first turns to second, second to first
    int edge = 20;
    int speedRange = 15;
    bool vertical = true;
    if (bundle == Down) {
        first = Bolt::DownRight;
        second = Bolt::DownLeft;
        edge = 420;
        speedRange = 25;
    } else if (bundle == Left) {
        first = Bolt::DownLeft;
        second = Bolt::UpLeft;
        vertical = false;
    } else if (bundle == Right) {
        first = Bolt::DownRight;
        second = Bolt::UpRight;
        edge = 420;
        vertical = false;
    }
    if (bolt->boltKind() != first && bolt->boltKind() != second)
        return;
    // The side swaps with the kind: an up bolt that went UpRight to the right side now goes UpLeft
    // to the left one.
    const bool fromFirst = bolt->boltKind() == first;
    const int speed = rand() % speedRange + 5;
    const int kind = fromFirst ? second : first;
    const int fromX = static_cast<int>(bolt->headX());
    const int fromY = static_cast<int>(bolt->headY());
    if (vertical)
        bolt->setup(fromX, fromY, fromFirst ? left : right, edge, kind, colour, speed);
    else
        bolt->setup(fromX, fromY, edge, fromFirst ? top : bottom, kind, colour, speed);
    // A bundle that has reached the edge starts beyond its goal line and stops here.
    bolt->arrived();
}

void Lightning::draw(BITMAP *bitmap)
{
    logDraw("LIGHTNING draw() called!\n");
    if (!active)
        return;
    if (flash > 0) {
        set_trans_blender(255, 255, 255, flash);
        drawLitSprite(bitmap, bitmap, 0, 0, makecol32(255, 255, 255), flash);
    }
    if (beam > 0) {
        set_trans_blender(0, 0, 0, beam);
        drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
        rectfill(bitmap, x - 5, 0, x + 5, y, makecol(255, 255, 255));
        circlefill(bitmap, x, y, radius, makecol(255, 255, 255));
        // Allegro's drawing mode is global, so later shapes would blend too if it stayed
        // translucent.
        drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
    }
    // The bolts fade with life, from nearly 255 at life 25 to 10 at life 1.
    set_trans_blender(0, 0, 0, static_cast<int>(life * 10.2));
    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
    for (int k = 0; k < BundleSize; ++k) {
        bolts[Up + k]->draw(bitmap);
        bolts[Left + k]->draw(bitmap);
        bolts[Right + k]->draw(bitmap);
        bolts[Down + k]->draw(bitmap);
    }
    drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
    logDraw("LIGHTNING draw() DONE!\n");
}
