// The real score service under load on loopback: 50 clients at once make 10,000 submissions and
// table reads. Every valid submission is stored once, every forged one is refused, every table
// read is well formed, and names with quotes, semicolons, percent signs, slashes and UTF-8 arrive
// byte for byte. (Throughput and latency are figures of bench/ServiceLoadBench.cpp, which drives
// the same load loop.)
#include <csignal>
#include <cstdio>
#include <curl/curl.h>
#include <dlfcn.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "HeadlessTest.h"
#include "ServiceLoad.h"

namespace
{

const char *const Key = "load-test-key";

// The service executable, started on a free loopback port with its own database and no rate limit
// (all clients share one address).
class ServiceUnderLoad
{
  public:
    explicit ServiceUnderLoad(const std::string &database)
    {
        const std::string executable = gameDir() + "/../server/vividura-server";
        int out[2];
        if (pipe(out) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execl(executable.c_str(), executable.c_str(), "--host", "127.0.0.1", "--port", "0", "--db",
                  database.c_str(), "--key", Key, "--rate-limit", "0", "--max-connections-per-address", "0", "--log",
                  "/dev/null", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE *lines = fdopen(out[0], "r");
        char line[256] = {};
        if (lines && std::fgets(line, sizeof(line), lines))
            std::sscanf(line, "listening on http://127.0.0.1:%d", &port);
        if (lines)
            std::fclose(lines);
    }

    ~ServiceUnderLoad()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    pid_t pid = -1;
    int port = 0;
};

// Reads every stored row straight from the service's SQLite file (the library is opened at run
// time: the game itself does not link it).
std::vector<std::pair<std::string, int>> storedRows(const std::string &database)
{
    std::vector<std::pair<std::string, int>> rows;
    void *library = dlopen("libsqlite3.so.0", RTLD_NOW);
    if (!library)
        return rows;
    using Open = int (*)(const char *, void **, int, const char *);
    using Prepare = int (*)(void *, const char *, int, void **, const char **);
    using Step = int (*)(void *);
    using Text = const unsigned char *(*)(void *, int);
    using Bytes = int (*)(void *, int);
    using Int = int (*)(void *, int);
    using Finish = int (*)(void *);
    auto open = reinterpret_cast<Open>(dlsym(library, "sqlite3_open_v2"));
    auto prepare = reinterpret_cast<Prepare>(dlsym(library, "sqlite3_prepare_v2"));
    auto step = reinterpret_cast<Step>(dlsym(library, "sqlite3_step"));
    auto text = reinterpret_cast<Text>(dlsym(library, "sqlite3_column_text"));
    auto bytes = reinterpret_cast<Bytes>(dlsym(library, "sqlite3_column_bytes"));
    auto integer = reinterpret_cast<Int>(dlsym(library, "sqlite3_column_int"));
    auto finalize = reinterpret_cast<Finish>(dlsym(library, "sqlite3_finalize"));
    auto closeDb = reinterpret_cast<Finish>(dlsym(library, "sqlite3_close"));
    void *db = nullptr;
    const int readOnly = 1;
    if (open(database.c_str(), &db, readOnly, nullptr) == 0) {
        void *statement = nullptr;
        if (prepare(db, "SELECT name, score FROM scores", -1, &statement, nullptr) == 0) {
            const int row = 100;
            while (step(statement) == row)
                rows.emplace_back(std::string(reinterpret_cast<const char *>(text(statement, 0)), bytes(statement, 0)),
                                  integer(statement, 1));
            finalize(statement);
        }
        closeDb(db);
    }
    dlclose(library);
    return rows;
}

class ServiceLoadTest : public HeadlessTest
{
};

TEST_F(ServiceLoadTest, FiftyClientsStoreEveryValidScoreOnceAndNoForgedOne)
{
    const std::string database = workDir + "/scores.db";
    ServiceUnderLoad service(database);
    ASSERT_GT(service.port, 0) << "the service did not start";

    ServiceLoadPlan plan;
    plan.port = service.port;
    plan.clients = 50;
    plan.requestsPerClient = 200;
    plan.key = Key;
    const ServiceLoadResult result = runServiceLoad(plan);
    for (const std::string &problem : result.problems)
        ADD_FAILURE() << problem;
    EXPECT_EQ(result.refusedByRateLimit, 0);

    std::map<std::string, int> stored;
    for (const auto &row : storedRows(database)) {
        EXPECT_TRUE(stored.emplace(row.first, row.second).second) << "stored twice: " << row.first;
        EXPECT_EQ(result.stored.count(row.first), 1u) << "stored but not validly submitted: " << row.first;
    }
    EXPECT_EQ(stored, result.stored);
    EXPECT_EQ(result.stored.size(), static_cast<size_t>(plan.clients * plan.requestsPerClient / 2));
    EXPECT_EQ(result.readSeconds.size(), static_cast<size_t>(plan.clients * plan.requestsPerClient / 4));

    // The best rows come back in the table with their names intact; a slash, which would split a
    // field, is the one character shown differently.
    std::string table;
    CURL *curl = curl_easy_init();
    const std::string url =
        "http://127.0.0.1:" + std::to_string(service.port) + "/games/vividura/highscore.php?action=get";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &table);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char *data, size_t size, size_t count, void *target) {
            static_cast<std::string *>(target)->append(data, size * count);
            return size * count;
        });
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    curl_easy_cleanup(curl);
    ASSERT_TRUE(wellFormedTable(table));
    const std::string best =
        "\"';%_\xc3\xa9" + std::to_string(plan.clients - 1) + "-" + std::to_string(plan.requestsPerClient - 3);
    EXPECT_EQ(table.compare(0, best.size() + 1, best + "/"), 0) << table.substr(0, 80);
}

} // namespace
