#include "effects/ParticleEmitter.h"

#include <allegro.h>
#include <cstdlib>

#include "app/Clock.h"
#include "app/Log.h"
#include "app/Resources.h"
#include "effects/Particle.h"

namespace
{

// Sine and cosine of a whole-degree angle from Allegro's fixed-point tables (256 steps per turn).
float quantisedSin(int degrees)
{
    return fixtof(fixsin(itofix(degrees * 256 / 360)));
}

float quantisedCos(int degrees)
{
    return fixtof(fixcos(itofix(degrees * 256 / 360)));
}

// A random offset in -(range - 1)..(range - 1) as the difference of two draws. A range below one
// would divide by zero; it then gives no offset (the two draws are still taken).
int spreadOffset(int range)
{
    if (range < 1)
        range = 1;
    const int plus = std::rand() % range;
    const int minus = std::rand() % range;
    return plus - minus;
}

} // namespace

ParticleEmitter::ParticleEmitter() = default;

ParticleEmitter::~ParticleEmitter()
{
    if (strip)
        destroy_bitmap(strip);
}

void ParticleEmitter::load(const char *path, int frameTotal, int width, int height, int stepInterval)
{
    strip = loadBitmapChecked(path);
    frames = frameTotal;
    frameW = width;
    frameH = height;
    rotations.create(frames, frameW, frameH);
    interval = stepInterval;
    tick = tickCount;
}

void ParticleEmitter::burst(int n, int x, int y, int boxW, int boxH, float spread, float fall, float speed,
                            float jitter, int life, float opacity)
{
    count = n < 0 ? 0 : n > MaxParticles ? MaxParticles : n;
    BITMAP *frame = createBitmapChecked(frameW, frameH);
    if (opacity < 0.0f)
        opacity = 0.0f;
    if (opacity > 1.0f)
        opacity = 1.0f;

    for (int i = 0; i < count; ++i) {
        // Busy slots are skipped and the burst reaches one slot further, so it still makes n particles
        // unless it runs out of slots.
        if (particles[i]) {
            if (count < MaxParticles)
                ++count;
            continue;
        }

        const int frameIndex = frames > 0 ? std::rand() % frames : 0;
        const int left = frameIndex * frameW;
        clear_to_color(frame, makecol(255, 0, 255));
        masked_blit(strip, frame, left, 0, 0, 0, frameW, frameH);

        const int px = x + spreadOffset(static_cast<int>(boxW * spread));
        const int py = y + spreadOffset(static_cast<int>(boxH * spread));

        // Outwards from the centre, within the quarter the particle lies in; level with the centre
        // counts as left of it.
        int heading;
        if (px > x)
            heading = py < y ? std::rand() % 90 + 90 : std::rand() % 90;
        else
            heading = py < y ? std::rand() % 90 + 180 : std::rand() % 90 + 270;
        const float vx = speed * quantisedSin(heading);
        const float vy = speed * quantisedCos(heading);

        // The speed also sets how many ticks pass between the particle's steps.
        const int wobble = jitter > 0.0f ? spreadOffset(static_cast<int>(jitter * 100.0f)) : 0;
        const int stepInterval = static_cast<int>(speed + wobble);

        const int plus = std::rand() % 10 + life;
        const int steps = plus - std::rand() % 10;

        particles[i] = std::make_unique<Particle>();
        particles[i]->setup(frame, static_cast<float>(px), static_cast<float>(py), vx, vy, fall, steps, stepInterval,
                            opacity, frameIndex);
    }
    destroy_bitmap(frame);
}

void ParticleEmitter::update()
{
    logWrite("PE update() called!\n", 2);
    if (std::abs(tickCount - tick) > interval) {
        bool anyHeld = false;
        for (int i = 0; i < count; ++i) {
            Particle *particle = particles[i].get();
            if (!particle)
                continue;
            anyHeld = true;
            particle->update();
            if (!particle->isAlive())
                particles[i].reset();
        }
        if (!anyHeld)
            count = 0;
        tick = tickCount;
    }
    logWrite("PE update() DONE!\n", 3);
}

void ParticleEmitter::draw(BITMAP *target)
{
    logDraw("PE draw() called!\n");
    for (int i = 0; i < count; ++i) {
        Particle *particle = particles[i].get();
        if (!particle || !particle->isAlive())
            continue;
        const int angle = particle->nextAngle();
        BITMAP *turned = rotations.turned(particle->picture(), particle->frame(), angle);
        // A picture the cache was not made for turns on its own.
        if (!turned)
            turned = particle->turnOwnPicture(angle);
        particle->drawTurned(target, turned);
    }
    logDraw("PE draw() DONE!\n");
}

void ParticleEmitter::drawPlain(BITMAP *target)
{
    for (int i = 0; i < count; ++i) {
        if (particles[i])
            particles[i]->draw(target);
    }
}

void ParticleEmitter::clear()
{
    for (int i = 0; i < count; ++i)
        particles[i].reset();
}
