/*
 * Setup copies a frame into a private bitmap and starts the life count. Update moves the particle
 * once its tick interval has passed, and drawing turns the copy on a second bitmap and blends it.
 * The spin steps in nextAngle, so it follows the drawing rate and not the ticks.
 */
#include "effects/Particle.h"

#include <allegro.h>
#include <cstdint>
#include <cstdlib>

#include "app/Clock.h"
#include "app/Log.h"
#include "app/Resources.h"

Particle::~Particle()
{
    if (image)
        destroy_bitmap(image);
    if (turnImage)
        destroy_bitmap(turnImage);
}

void Particle::setup(BITMAP *frame, float atX, float atY, float moveX, float moveY, float pull, int steps,
                     int stepInterval, float fade, int frameNumber)
{
    frameIndex = frameNumber;
    x = atX;
    y = atY;
    vx = moveX;
    vy = moveY;
    fall = pull;
    life = maxLife = steps;
    interval = stepInterval;
    opacity = fade;
    alive = 1;
    angle = 0;
    tick = 0;
    image = createBitmapChecked(frame->w, frame->h);
    turnImage = createBitmapChecked(frame->w, frame->h);
    clear_to_color(image, makecol(255, 0, 255));
    draw_sprite(image, frame, 0, 0);
}

void Particle::update()
{
    logWrite("PARTICLE update() called!\n", 5);
    if (alive && std::abs(tickCount - tick) > interval) {
        x += vx;
        --life;
        y += vy;
        // The pull is added after the move, so the first step still uses the launch speed.
        vy += fall;
        if (life <= 0)
            alive = 0;
        tick = tickCount;
    }
    logWrite("PARTICLE update() DONE!\n", 5);
}

int Particle::fadeLevel() const
{
    // With 15 of 30 steps left and opacity 1 this gives 127.
    return static_cast<int>(static_cast<float>(life) / static_cast<float>(maxLife) * opacity * 255.0f);
}

int Particle::nextAngle()
{
    angle += 2;
    if (angle > 360)
        angle = 0;
    // Allegro counts 256 steps to a turn, so 90 degrees becomes 64.
    return itofix(angle * 256 / 360);
}

void Particle::drawTurned(BITMAP *target, BITMAP *turned) const
{
    const int level = fadeLevel();
    set_trans_blender(0, 0, 0, level);
    drawTransSprite(target, turned, static_cast<int>(x), static_cast<int>(y), level);
}

void Particle::draw(BITMAP *target)
{
    if (!alive)
        return;
    drawTurned(target, turnOwnPicture(nextAngle()));
}

BITMAP *Particle::turnOwnPicture(int turn)
{
    // rotate_sprite skips mask pixels, so without the clearing the last angle would show through.
    clear_to_color(turnImage, makecol(255, 0, 255));
    rotate_sprite(turnImage, image, 0, 0, turn);
    return turnImage;
}
