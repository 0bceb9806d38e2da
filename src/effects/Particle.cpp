#include "effects/Particle.h"

#include <allegro.h>
#include <cstdint>
#include <cstdlib>

#include "app/Clock.h"
#include "app/Log.h"
#include "app/Resources.h"

namespace
{

// Allegro's translucent blend of one 32-bit pixel. Allegro computes it in unsigned long; only the low
// 24 bits are kept, and those come out the same in 32-bit arithmetic, which vectorises.
inline uint32_t blendTrans32(uint32_t source, uint32_t dest, uint32_t level)
{
    const uint32_t redBlue = (((source & 0xFF00FFu) - (dest & 0xFF00FFu)) * level >> 8) + dest;
    const uint32_t green = (((source & 0xFF00u) - (dest & 0xFF00u)) * level >> 8) + (dest & 0xFF00u);
    return (redBlue & 0xFF00FFu) | (green & 0xFF00u);
}

// draw_trans_sprite with the translucency blender at `level`, for a 32-bit sprite on a 32-bit memory
// bitmap: the same clipping and the same pixels, without a call through the blender per pixel.
void drawTransSprite32(BITMAP *target, BITMAP *sprite, int x, int y, int level)
{
    int left = 0, top = 0, width = sprite->w, height = sprite->h;
    if (target->clip) {
        left = target->cl - x > 0 ? target->cl - x : 0;
        top = target->ct - y > 0 ? target->ct - y : 0;
        width = (target->cr - x < sprite->w ? target->cr - x : sprite->w) - left;
        height = (target->cb - y < sprite->h ? target->cb - y : sprite->h) - top;
        if (width <= 0 || height <= 0)
            return;
    }
    // Allegro's blender raises every level but 0 by one.
    const uint32_t weight = level ? static_cast<uint32_t>(level) + 1 : 0;
    for (int row = 0; row < height; ++row) {
        const uint32_t *from = reinterpret_cast<const uint32_t *>(sprite->line[top + row]) + left;
        uint32_t *to = reinterpret_cast<uint32_t *>(target->line[y + top + row]) + x + left;
        for (int column = 0; column < width; ++column) {
            const uint32_t pixel = from[column];
            const uint32_t blended = blendTrans32(pixel, to[column], weight);
            to[column] = pixel != MASK_COLOR_32 ? blended : to[column];
        }
    }
}

} // namespace

Particle::~Particle()
{
    if (image)
        destroy_bitmap(image);
    if (turnImage)
        destroy_bitmap(turnImage);
}

void Particle::setup(BITMAP *frame, float atX, float atY, float moveX, float moveY, float pull, int steps,
                     int stepInterval, float fade)
{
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
        vy += fall;
        if (life <= 0)
            alive = 0;
        tick = tickCount;
    }
    logWrite("PARTICLE update() DONE!\n", 5);
}

int Particle::fadeLevel() const
{
    return static_cast<int>(static_cast<float>(life) / static_cast<float>(maxLife) * opacity * 255.0f);
}

int Particle::nextAngle()
{
    angle += 2;
    if (angle > 360)
        angle = 0;
    return itofix(angle * 256 / 360);
}

void Particle::drawTurned(BITMAP *target, BITMAP *turned) const
{
    const int level = fadeLevel();
    set_trans_blender(0, 0, 0, level);
    if (bitmap_color_depth(target) == 32 && bitmap_color_depth(turned) == 32 && is_memory_bitmap(target))
        drawTransSprite32(target, turned, static_cast<int>(x), static_cast<int>(y), level);
    else
        draw_trans_sprite(target, turned, static_cast<int>(x), static_cast<int>(y));
}

void Particle::draw(BITMAP *target)
{
    if (!alive)
        return;
    const int turn = nextAngle();
    clear_to_color(turnImage, makecol(255, 0, 255));
    rotate_sprite(turnImage, image, 0, 0, turn);
    drawTurned(target, turnImage);
}
