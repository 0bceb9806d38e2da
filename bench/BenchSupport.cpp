/*
 * Gives the benchmarks a common yardstick, a headless game environment and a way to run one figure
 * on several pixel paths. The time of a frame-sized memcpy is measured once per process, and the
 * reporting functions divide by it. Pixel-path figures are collected in a list first and handed to
 * the benchmark library later, so registerPixelPathBenchmarks must run after the static
 * initialisers that fill the list and before the benchmarks are run.
 */
#include "BenchSupport.h"
#include "PlaySettings.h"

#include <algorithm>
#include <allegro.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/Game.h"
#include "app/Resources.h"
#include "app/Settings.h"

double memcpyUnitSeconds()
{
    static double unit = 0.0;
    if (unit > 0.0)
        return unit;
    const size_t bytes = 640 * 480 * 4;
    std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
    double best = 1e9;
    // The fastest of 200 copies counts, so a round slowed by an interruption or cold caches does
    // not inflate the unit.
    for (int round = 0; round < 200; ++round) {
        auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
    }
    unit = best;
    return unit;
}

void reportUnits(benchmark::State &state)
{
    // The inverted rate is elapsed time / (iterations x unit): 1000 iterations in 0.5 s with a
    // unit of 0.0001 s give 0.5 / 0.1 = 5 units.
    state.counters["units"] = benchmark::Counter(static_cast<double>(state.iterations()) * memcpyUnitSeconds(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void recordTimedPart(benchmark::State &state, std::chrono::steady_clock::time_point start, double &totalSeconds)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    totalSeconds += seconds;
}

void reportTimedUnits(benchmark::State &state, double totalSeconds)
{
    if (state.iterations() > 0)
        state.counters["units"] = totalSeconds / static_cast<double>(state.iterations()) / memcpyUnitSeconds();
}

static void BM_MemcpyUnit(benchmark::State &state)
{
    const size_t bytes = 640 * 480 * 4;
    std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    reportUnits(state);
}
BENCHMARK(BM_MemcpyUnit);

void benchHeadlessSetup()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    // Exit handlers run in reverse order of registration, so this call has to precede the
    // std::atexit below.
    install_allegro(SYSTEM_NONE, &errno, atexit);
    // Runs before Allegro's own exit: what the game still holds is freed while bitmaps can be.
    std::atexit([] { game.freeObjects(); });
    // create_bitmap uses the current colour depth, so this must come before the buffer is made.
    set_color_depth(32);
    settings = makePlaySettings();
    game.settings = settings;
    buffer = create_bitmap(640, 480);
    tickRate = 60;
    const char *dir = std::getenv("VIVIDURA_GAME_DIR");
    if (chdir(dir && *dir ? dir : VIVIDURA_GAME_DIR) != 0)
        std::abort();
}

namespace
{

struct PixelPathBenchmark {
    const char *name;
    void (*run)(benchmark::State &);
    bool manualTime;
};

std::vector<PixelPathBenchmark> &pixelPathBenchmarks()
{
    // Built on first use, because static initialisers in other source files add to it in no fixed
    // order.
    static std::vector<PixelPathBenchmark> all;
    return all;
}

} // namespace

int addPixelPathBenchmark(const char *name, void (*run)(benchmark::State &), bool manualTime)
{
    pixelPathBenchmarks().push_back({name, run, manualTime});
    return static_cast<int>(pixelPathBenchmarks().size());
}

void registerPixelPathBenchmarks()
{
    const bool forcedByEnvironment = std::getenv("VIVIDURA_PIXEL_PATH") != nullptr;
    for (const PixelPathBenchmark &figure : pixelPathBenchmarks()) {
        for (PixelPath path : {PixelPath::Plain, PixelPath::Sse2, PixelPath::Avx2}) {
            // Relies on the paths being listed in ascending order: once one exceeds the best, the
            // rest do too.
            if (path > bestPixelPath())
                break;
            if (forcedByEnvironment && path != pixelPath())
                continue;
            const std::string name = std::string(figure.name) + "/" + pixelPathName(path);
            // Captured by value, since the library calls this after the loop variables are gone.
            auto run = [figure, path, forcedByEnvironment](benchmark::State &state) {
                if (!forcedByEnvironment)
                    setPixelPath(path);
                figure.run(state);
                if (!forcedByEnvironment)
                    setPixelPath(bestPixelPath());
            };
            benchmark::internal::Benchmark *registered = benchmark::RegisterBenchmark(name.c_str(), run);
            registered->Unit(benchmark::kMicrosecond);
            if (figure.manualTime)
                registered->UseManualTime();
        }
    }
}
