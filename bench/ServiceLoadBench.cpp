// The score service under the load of 50 clients at once on loopback: 10,000 requests, three in
// four submissions (a third of those forged) and one in four table reads. Figures: requests per
// second, and the 99th percentile of one request's time (also in memcpy units).
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"
#include "highscores/ScoreCode.h"
#include "highscores/UrlEncoding.h"

namespace
{

// Given to the service on its command line and used by the clients for their codes, so both sides
// compute with the same key.
const char *const Key = "bench-key";
const int Clients = 50;
const int RequestsPerClient = 200;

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
    // The child's standard output becomes the pipe, through which the parent learns the port; its
    // error output is discarded.
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 2);
        // Port 0 lets the system pick a free port, so the real number is known only from the line
        // the service prints.
        execl(executable.c_str(), executable.c_str(), "--host", "127.0.0.1", "--port", "0", "--db", database.c_str(),
              "--key", Key, static_cast<char *>(nullptr));
        // Reached only if execl fails; _exit ends the child without running the exit handlers
        // inherited from the parent.
        _exit(127);
    }
    // With the parent's write end closed, fgets sees end of file if the child dies silently,
    // rather than waiting forever.
    close(out[1]);
    int port = 0;
    FILE *lines = fdopen(out[0], "r");
    char line[256] = {};
    // A missing or different first line leaves port at 0, which the caller takes as failure.
    if (lines && std::fgets(line, sizeof(line), lines))
        std::sscanf(line, "listening on http://127.0.0.1:%d", &port);
    if (lines)
        std::fclose(lines);
    return port;
}

// Throws the response body away. curl treats a return value other than the full byte count as a
// write error, so the whole size is reported as consumed.
size_t drop(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// Starts the service on an empty temporary directory, lets all client threads send their requests,
// then stops it and works out the figures from the merged request times.
void BM_ServiceUnderLoad(benchmark::State &state)
{
    char pattern[] = "/tmp/vividura-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string database = std::string(pattern) + "/scores.db";
    pid_t pid = -1;
    const int port = startService(database, pid);
    if (port <= 0) {
        state.SkipWithError("the service did not start");
        return;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    std::vector<double> latencies;
    std::mutex lock;
    int failures = 0;
    double seconds = 0.0;
    int round = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < Clients; ++c) {
            // The client number c is captured by value because the loop variable changes while the
            // threads run; the rest is shared by reference and outlives them, as they are joined
            // below.
            clients.emplace_back([&, c] {
                CURL *handle = curl_easy_init();
                curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, drop);
                curl_easy_setopt(handle, CURLOPT_TIMEOUT, 60L);
                // Keeps curl from using signals for its timeouts, which is needed with many
                // threads.
                curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
                // Times are gathered per thread and merged once at the end, so the lock doesn't
                // disturb the measured requests.
                std::vector<double> mine;
                int failed = 0;
                for (int i = 0; i < RequestsPerClient; ++i) {
                    std::string url = base + "/games/vividura/highscore.php?action=get";
                    // Of each four requests, 0 and 1 are genuine submissions, 2 is forged and 3
                    // reads the table.
                    if (i % 4 != 3) {
                        // The quotes, percent sign and slash make the name depend on correct
                        // encoding; round, client and request number make it unique.
                        const std::string name =
                            "b\"';%/" + std::to_string(round) + "-" + std::to_string(c) + "-" + std::to_string(i);
                        // Scores don't repeat within a round: client 0 starts at 1, client 2's
                        // request 5 gives 406, and the last is 1 + 49 * 200 + 199 = 10000.
                        const int score = 1 + c * RequestsPerClient + i;
                        // Flipping the lowest bit guarantees that a forged code differs from the
                        // right one.
                        const int code = scoreCode(name.c_str(), score, Key) ^ (i % 4 == 2 ? 1 : 0);
                        url = base + "/games/vividura/highscore.php?action=submit&name=" + percentEncode(name.c_str()) +
                              "&score=" + std::to_string(score) +
                              "&version=2.0.1&level=1&code=" + std::to_string(code) + "&best=3";
                    }
                    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
                    const auto sent = std::chrono::steady_clock::now();
                    // Only transfer errors count as failures. An HTTP error status still yields
                    // CURLE_OK, as CURLOPT_FAILONERROR isn't set.
                    failed += curl_easy_perform(handle) != CURLE_OK;
                    mine.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count());
                }
                curl_easy_cleanup(handle);
                std::lock_guard<std::mutex> guard(lock);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
                failures += failed;
            });
        }
        for (std::thread &client : clients)
            client.join();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ++round;
    }
    kill(pid, SIGTERM);
    // Waiting for the service to exit comes before deleting the database files it has open.
    waitpid(pid, nullptr, 0);
    std::remove(database.c_str());
    // SQLite may leave these side files. Those that don't exist are passed over, but rmdir needs
    // the directory empty.
    std::remove((database + "-journal").c_str());
    std::remove((database + "-wal").c_str());
    std::remove((database + "-shm").c_str());
    rmdir(pattern);
    if (failures) {
        state.SkipWithError("requests failed");
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    // With 10000 sorted times this is index 9900, so 99 in 100 requests were faster or equal.
    const double p99 = latencies[latencies.size() * 99 / 100];
    state.counters["requests_per_s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["p99_ms"] = p99 * 1000.0;
    state.counters["p99_units"] = p99 / memcpyUnitSeconds();
}

} // namespace

// Real time is used because the work happens in other threads and another process, which this
// thread's CPU time would miss.
BENCHMARK(BM_ServiceUnderLoad)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
