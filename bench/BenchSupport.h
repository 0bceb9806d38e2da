#pragma once

#include <benchmark/benchmark.h>

// Every figure is also printed in "units": the time of one 640 x 480 x 32 memcpy measured in the
// same run, so that results from different machines can be compared.
double memcpyUnitSeconds();

// Reports the benchmark's mean time per iteration as a ratio to the memcpy unit (counter "units").
void reportUnits(benchmark::State &state);

// Allegro without a display, 32-bit colour, working directory with the generated data.
void benchHeadlessSetup();
