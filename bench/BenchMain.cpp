#include <cstring>

#include "BenchSupport.h"
#include "GameBench.h"

int main(int argc, char **argv)
{
    // Figures that need a fresh process (start-up time, peak memory) run in a copy of this program.
    if (argc == 3 && std::strcmp(argv[1], "--vividura-child") == 0)
        return runBenchChild(argv[2]);
    memcpyUnitSeconds();
    registerPixelPathBenchmarks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
