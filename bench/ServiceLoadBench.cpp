// The score service under load on loopback, SQLite and PostgreSQL side by side in one run, with 50
// and 500 clients at once: table reads a second and submissions a second, each with its 99th
// percentile. The mixed figure of 50 clients (three submissions in four requests, a third of them
// forged) stays for comparison with earlier runs. The rate limit and the per-address connection cap
// are lifted (all clients share one address); nothing may be refused otherwise.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchSupport.h"
#include "PostgresServer.h"
#include "ServiceLoad.h"

namespace
{

const char *const Key = "bench-key";

// The server is looked up beside the game directory; an unset or empty variable falls back to the
// compiled-in path.
std::string serverPath()
{
    const char *fromEnv = std::getenv("VIVIDURA_GAME_DIR");
    return std::string(fromEnv && *fromEnv ? fromEnv : VIVIDURA_GAME_DIR) + "/../server/vividura-server";
}

// Starts the service on a free loopback port; returns its port, 0 when it did not start.
int startService(const std::string &database, pid_t &pid)
{
    int out[2];
    if (pipe(out) != 0)
        return 0;
    const std::string executable = serverPath();
    pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 2);
        execl(executable.c_str(), executable.c_str(), "--host", "127.0.0.1", "--port", "0", "--db", database.c_str(),
              "--key", Key, "--rate-limit", "0", "--max-connections-per-address", "0", "--log", "/dev/null",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    int port = 0;
    FILE *lines = fdopen(out[0], "r");
    char line[256] = {};
    if (lines && std::fgets(line, sizeof(line), lines))
        std::sscanf(line, "listening on http://127.0.0.1:%d", &port);
    if (lines)
        std::fclose(lines);
    return port;
}

enum EngineArgument { SqliteEngine = 0, PostgresEngine = 1 };

// The database of one benchmark run: a file in a fresh directory or a fresh PostgreSQL database.
std::string benchDatabase(int engine, std::string &directory)
{
    static int serial = 0;
    ++serial;
    if (engine == PostgresEngine) {
        PostgresServer &server = PostgresServer::shared();
        return server.running()
                   ? server.createDatabase("bench_" + std::to_string(getpid()) + "_" + std::to_string(serial))
                   : std::string();
    }
    char pattern[] = "/tmp/vividura-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return std::string();
    directory = pattern;
    return directory + "/scores.db";
}

void BM_Service(benchmark::State &state)
{
    const int engine = static_cast<int>(state.range(0));
    const int clients = static_cast<int>(state.range(1));
    const auto mix = static_cast<ServiceLoadPlan::Mix>(state.range(2));
    std::string directory;
    const std::string database = benchDatabase(engine, directory);
    if (database.empty()) {
        state.SkipWithError("no database (PostgreSQL did not start?)");
        return;
    }
    pid_t pid = -1;
    const int port = startService(database, pid);
    if (port <= 0) {
        state.SkipWithError("the service did not start");
        return;
    }
    // About 20,000 requests a run, however many clients share them.
    ServiceLoadPlan plan;
    plan.port = port;
    plan.clients = clients;
    plan.requestsPerClient = 20000 / clients;
    plan.mix = mix;
    plan.key = Key;
    ServiceLoadResult total;
    int round = 0;
    for (auto _ : state) {
        plan.tag = std::to_string(round++) + "r";
        ServiceLoadResult result = runServiceLoad(plan);
        total.readSeconds.insert(total.readSeconds.end(), result.readSeconds.begin(), result.readSeconds.end());
        total.submitSeconds.insert(total.submitSeconds.end(), result.submitSeconds.begin(), result.submitSeconds.end());
        total.wallSeconds += result.wallSeconds;
        total.refusedOtherwise += result.refusedOtherwise + result.transportFailures;
        total.refusedByRateLimit += result.refusedByRateLimit;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (!directory.empty()) {
        const std::string remove = "rm -rf '" + directory + "'";
        if (std::system(remove.c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", directory.c_str());
    }
    if (total.refusedOtherwise) {
        state.SkipWithError("requests failed or were refused");
        return;
    }
    const double requests = static_cast<double>(total.readSeconds.size() + total.submitSeconds.size());
    state.counters["requests_per_s"] = requests / total.wallSeconds;
    state.counters["refused_by_rate_limit"] = total.refusedByRateLimit;
    if (!total.readSeconds.empty()) {
        state.counters["reads_per_s"] = mix == ServiceLoadPlan::Mix::ReadsOnly
                                            ? static_cast<double>(total.readSeconds.size()) / total.wallSeconds
                                            : 0.0;
        state.counters["read_p99_ms"] = ServiceLoadResult::percentile(total.readSeconds, 0.99) * 1000.0;
    }
    if (!total.submitSeconds.empty()) {
        state.counters["submissions_per_s"] = mix == ServiceLoadPlan::Mix::SubmissionsOnly
                                                  ? static_cast<double>(total.submitSeconds.size()) / total.wallSeconds
                                                  : 0.0;
        state.counters["submit_p99_ms"] = ServiceLoadResult::percentile(total.submitSeconds, 0.99) * 1000.0;
    }
    const double p99 = ServiceLoadResult::percentile(
        mix == ServiceLoadPlan::Mix::ReadsOnly ? total.readSeconds : total.submitSeconds, 0.99);
    state.counters["p99_units"] = p99 / memcpyUnitSeconds();
}

void engineArguments(benchmark::internal::Benchmark *bench)
{
    bench->ArgNames({"postgres", "clients", "mix"});
    for (int engine : {SqliteEngine, PostgresEngine})
        for (int clients : {50, 500})
            for (ServiceLoadPlan::Mix mix : {ServiceLoadPlan::Mix::ReadsOnly, ServiceLoadPlan::Mix::SubmissionsOnly})
                bench->Args({engine, clients, static_cast<int>(mix)});
    for (int engine : {SqliteEngine, PostgresEngine})
        bench->Args({engine, 50, static_cast<int>(ServiceLoadPlan::Mix::Mixed)});
}

} // namespace

BENCHMARK(BM_Service)->Apply(engineArguments)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
