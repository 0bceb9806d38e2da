#pragma once

#include <memory>

#include "effects/RotationCache.h"

class Particle;
struct BITMAP;

// Up to 500 particles made from one small picture. A burst scatters particles in a box around a
// point; the emitter steps them at its own interval and draws them in slot order.
class ParticleEmitter
{
  public:
    static constexpr int MaxParticles = 500;

    ParticleEmitter();
    ~ParticleEmitter();
    ParticleEmitter(const ParticleEmitter &) = delete;
    ParticleEmitter &operator=(const ParticleEmitter &) = delete;

    // frames 0: the picture is one frame; otherwise each particle takes one of the frames, which
    // lie side by side from the left edge.
    void load(const char *path, int frames, int frameW, int frameH, int interval);
    // The one way to make particles: up to n of them in free slots from slot 0 on.
    void burst(int n, int x, int y, int boxW, int boxH, float spread, float fall, float speed, float jitter, int life,
               float opacity = 1.0f);
    void update();
    // Particles of one frame at one angle share a turned picture.
    void draw(BITMAP *target);
    // Every particle turns its own picture: the reference for draw.
    void drawPlain(BITMAP *target);
    // Destroys the particles below count; count itself falls back to 0 at the next update.
    void clear();

    std::unique_ptr<Particle> particles[MaxParticles];
    int interval = 0;
    int tick = 0;
    int count = 0;
    BITMAP *strip = nullptr;
    int frames = 0;
    int frameW = 0;
    int frameH = 0;
    RotationCache rotations;
};
