/*
 * Measures the water's simulation step and its drawing separately, along with the translucent blit
 * and the two stages of composing and refracting the picture. The water benchmarks start from the
 * same helper, which seeds the random drops and advances the game clock by hand, so that runs are
 * comparable.
 */
#include <allegro.h>
#include <cstdlib>

#include "BenchSupport.h"
#include "app/Clock.h"
#include "app/Resources.h"
#include "app/Settings.h"
#include "water/Water.h"

namespace
{

// A water of the given size with a lively surface: many drops, stepped until they spread out.
Water *makeRipplingWater(int size)
{
    // Must come first: it creates the settings changed on the next line and enters the directory
    // the image paths are relative to.
    benchHeadlessSetup();
    settings->self_optimize = 0;
    Water *water = new Water("./data/images/border.pcx", "./data/images/vortec.pcx");
    water->create(size, size, 6, 1, 100);
    water->setSurfaceAlpha(60);
    std::srand(7);
    // Drops stay one pixel inside the edges: for size 400 the coordinates run from 1 to 398. The
    // size must be above 2, or the remainder has no valid divisor.
    for (int i = 0; i < 20; ++i)
        water->disturb(1 + std::rand() % (size - 2), 1 + std::rand() % (size - 2), 5000);
    for (int i = 0; i < 40; ++i) {
        ++tickCount;
        water->update();
    }
    return water;
}

// No drops are added in the loop, so each iteration steps on from the surface the last one left.
void BM_WaterUpdate(benchmark::State &state)
{
    Water *water = makeRipplingWater(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ++tickCount;
        water->update();
        benchmark::ClobberMemory();
    }
    reportUnits(state);
    delete water;
}
BENCHMARK(BM_WaterUpdate)->Arg(400)->Arg(100);

// The clock and surface stand still here, so the drawing is timed without any simulation steps.
// The canvas is 400 x 400 even for the smaller water.
void BM_WaterDraw(benchmark::State &state)
{
    Water *water = makeRipplingWater(static_cast<int>(state.range(0)));
    BITMAP *canvas = createBitmapChecked(400, 400);
    for (auto _ : state) {
        water->draw(canvas);
        benchmark::ClobberMemory();
    }
    reportUnits(state);
    destroy_bitmap(canvas);
    delete water;
}
BENCHMARK(BM_WaterDraw)->Arg(400)->Arg(100);

// The argument is the alpha passed to the blit. The target isn't cleared between iterations, so
// each blend works on the result of the one before.
void BM_TranslucentBlit(benchmark::State &state)
{
    benchHeadlessSetup();
    BITMAP *source = createBitmapChecked(400, 400);
    BITMAP *target = createBitmapChecked(400, 400);
    // Every eighth pixel is the mask colour, as in a surface texture with gaps between highlights.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            putpixel(source, x, y, (x + y) % 8 ? makecol(x % 256, y % 256, 90) : makecol(255, 0, 255));
    clear_to_color(target, makecol(20, 40, 60));
    const int alpha = static_cast<int>(state.range(0));
    for (auto _ : state) {
        translucentBlit(source, 0, 0, target, 0, 0, 400, 400, alpha);
        benchmark::ClobberMemory();
    }
    reportUnits(state);
    destroy_bitmap(source);
    destroy_bitmap(target);
}
BENCHMARK(BM_TranslucentBlit)->Arg(100)->Arg(128);

} // namespace

namespace
{

// The refraction alone (it recomposes the still picture first), to see where a frame's time goes.
void BM_WaterRefract(benchmark::State &state)
{
    Water *water = makeRipplingWater(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        water->refract();
        benchmark::ClobberMemory();
    }
    reportUnits(state);
    delete water;
}
BENCHMARK(BM_WaterRefract)->Arg(400);

// Times the composing step by itself; set against BM_WaterRefract at the same size, it shows how
// much of that time is left for bending the picture.
void BM_WaterCompose(benchmark::State &state)
{
    Water *water = makeRipplingWater(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        water->compose();
        benchmark::ClobberMemory();
    }
    reportUnits(state);
    delete water;
}
BENCHMARK(BM_WaterCompose)->Arg(400);

} // namespace
