#pragma once

#include <benchmark/benchmark.h>
#include <chrono>

// Every figure is also printed in "units": the time of one 640 x 480 x 32 memcpy measured in the
// same run, so that results from different machines can be compared.
double memcpyUnitSeconds();

// Reports the benchmark's mean time per iteration as a ratio to the memcpy unit (counter "units").
void reportUnits(benchmark::State &state);

// For benchmarks timed by hand (UseManualTime): sets the iteration's time to the part since start and
// adds it to totalSeconds.
void recordTimedPart(benchmark::State &state, std::chrono::steady_clock::time_point start, double &totalSeconds);

// Reports the mean timed part in units (counter "units"). reportUnits would divide the whole time of
// the iterations, the untimed work between the timed parts included.
void reportTimedUnits(benchmark::State &state, double totalSeconds);

// Allegro without a display, 32-bit colour, working directory with the generated data.
void benchHeadlessSetup();

// Figures measured once for every pixel path the processor has, named "name/plain", "name/sse2" and
// "name/avx2": each run takes its path with setPixelPath and leaves the best one behind. When
// VIVIDURA_PIXEL_PATH is set, each figure runs once as "name/<that path>" without choosing a path
// itself, so that the two ways of forcing a path can be compared on the same figure.
int addPixelPathBenchmark(const char *name, void (*run)(benchmark::State &), bool manualTime);
// Registers them; called by main once the processor has been asked what it has.
void registerPixelPathBenchmarks();

#define PIXEL_PATH_BENCHMARK(function)                                                                                 \
    [[maybe_unused]] const int function##OnEveryPath = addPixelPathBenchmark(#function, function, false)
#define PIXEL_PATH_BENCHMARK_MANUAL_TIME(function)                                                                     \
    [[maybe_unused]] const int function##OnEveryPath = addPixelPathBenchmark(#function, function, true)
