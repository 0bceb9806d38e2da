#include "BenchSupport.h"

int main(int argc, char **argv)
{
    memcpyUnitSeconds();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
