#include "effects/Firework.h"

#include <allegro.h>
#include <cstdlib>

#include "app/Clock.h"
#include "app/Game.h"
#include "app/Log.h"
#include "app/Resources.h"
#include "app/Settings.h"
#include "effects/ParticleEmitter.h"

namespace
{

const int GlareAtBurst = 50;
// The strongest lift of the screen toward the burst's colour (of 255): a gentle glow, never a flash.
const int BrightestGlare = 6;

} // namespace

void Firework::launch()
{
    tick = 0;
    x = std::rand() % Display::FrameWidth;
    y = static_cast<float>(Display::FrameHeight - std::rand() % 100);
    rise = static_cast<float>(std::rand() % 10 + 10);
    steps = std::rand() % 25 + 25;
    glare = 0;
    // A full, bright hue: pale mixes of three random channels read as grey on the dark screen.
    const float hue = static_cast<float>(std::rand() % 360);
    const float saturation = 0.75f + static_cast<float>(std::rand() % 25) / 100.0f;
    const float value = 0.9f + static_cast<float>(std::rand() % 10) / 100.0f;
    int red, green, blue;
    hsv_to_rgb(hue, saturation, value, &red, &green, &blue);
    colour = makecol(red, green, blue);
}

void Firework::update()
{
    logWrite("FIREWORK update() called!\n", 2);
    if (std::abs(tickCount - tick) > 1) {
        if (steps > 0) {
            tick = tickCount;
            --steps;
            y -= rise;
            rise -= 0.5f;
            if (steps == 0) {
                const int up = std::rand() % 350;
                const int down = std::rand() % 350;
                game.dj.playSoundAt(SoundSlot::Bang, up - down + 1000);
                game.starEmitter->burst(35, x, static_cast<int>(y), 100, 100, 0.5f, 0.48f, 4.0f, 0.08f, 30, 1.0f);
                glare = GlareAtBurst;
            }
        }
        // After the burst the tick is no longer stored, so the glare fades by one at every update.
        if (glare > 0)
            --glare;
    }
    logWrite("FIREWORK update() DONE!\n", 3);
}

void Firework::drawTrail(BITMAP *target) const
{
    // When rise turns negative the offsets point upwards, so the dots still lie behind the rocket.
    if (steps < 1)
        return;
    // The largest dot is the rocket; the smaller ones trail below it.
    for (int k = 0; k < 5; ++k)
        circlefill(target, x, static_cast<int>(y + k * rise), 5 - k, colour);
}

void Firework::drawGlare(BITMAP *target) const
{
    if (glare < 1)
        return;
    set_trans_blender(getr(colour), getg(colour), getb(colour), 0);
    drawLitSprite(target, target, 0, 0, makecol32(getr(colour), getg(colour), getb(colour)),
                  glare * BrightestGlare / GlareAtBurst);
}

void Firework::stop()
{
    steps = 0;
    glare = 0;
}
