#include <allegro.h>
#include <cstdlib>

#include "BenchSupport.h"
#include "app/Clock.h"
#include "app/Game.h"
#include "effects/ParticleEmitter.h"

namespace
{

// The four emitters of the game, each holding all 500 of its particles spread over the screen,
// long-lived so that none dies while it is measured.
struct FullEmitters {
    ParticleEmitter fluff, zip, star, fire;
    ParticleEmitter *all[4] = {&fluff, &zip, &star, &fire};

    FullEmitters()
    {
        benchHeadlessSetup();
        std::srand(1);
        tickCount = 0;
        fluff.load("./data/images/fluff.bmp", 0, 8, 8, 2);
        zip.load("./data/images/zip.bmp", 0, 8, 8, 0);
        star.load("./data/images/stars.pcx", 4, 16, 16, 0);
        fire.load("./data/images/fire.bmp", 4, 16, 16, 0);
        for (ParticleEmitter *emitter : all)
            emitter->burst(ParticleEmitter::MaxParticles, 320, 240, 640, 480, 0.5f, 0.0f, 1.0f, 0.0f, 1000000);
    }
};

FullEmitters &emitters()
{
    static FullEmitters full;
    return full;
}

void BM_FourEmittersUpdate(benchmark::State &state)
{
    FullEmitters &full = emitters();
    for (auto _ : state) {
        ++tickCount;
        for (ParticleEmitter *emitter : full.all)
            emitter->update();
    }
    reportUnits(state);
}
BENCHMARK(BM_FourEmittersUpdate);

void BM_FourEmittersDraw(benchmark::State &state)
{
    FullEmitters &full = emitters();
    for (auto _ : state) {
        for (ParticleEmitter *emitter : full.all)
            emitter->draw(buffer);
        benchmark::ClobberMemory();
    }
    reportUnits(state);
}
BENCHMARK(BM_FourEmittersDraw);

// The biggest burst of the game (the flash peak) made and cleared again.
void BM_BurstOf500(benchmark::State &state)
{
    benchHeadlessSetup();
    ParticleEmitter fluff;
    fluff.load("./data/images/fluff.bmp", 0, 8, 8, 2);
    for (auto _ : state) {
        fluff.burst(500, 200, 200, 200, 200, 1.0f, 0.01f, 1.0f, 0.05f, 100, 0.5f);
        fluff.clear();
    }
    reportUnits(state);
}
BENCHMARK(BM_BurstOf500);

} // namespace
