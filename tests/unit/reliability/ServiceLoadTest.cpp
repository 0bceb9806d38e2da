// The real score service under load on loopback: 50 clients at once make 10,000 submissions and
// table reads. Every valid submission is stored once, every forged one is refused, every table
// read is well formed, and names with quotes, semicolons, percent signs, slashes and UTF-8 arrive
// byte for byte. (Throughput and latency are figures of bench/ServiceLoadBench.cpp.)
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <curl/curl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "HeadlessTest.h"
#include "highscores/ScoreCode.h"
#include "highscores/UrlEncoding.h"

namespace
{

const char *const Key = "load-test-key";
const int Clients = 50;
const int RequestsPerClient = 200;

// The service executable, started on a free loopback port with its own database.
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
                  database.c_str(), "--key", Key, static_cast<char *>(nullptr));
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

// One client's connection to the service (kept open between requests, as a busy client would).
class LoopbackClient
{
  public:
    explicit LoopbackClient(int port) : base("http://127.0.0.1:" + std::to_string(port)), handle(curl_easy_init())
    {
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, keep);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    }
    ~LoopbackClient() { curl_easy_cleanup(handle); }
    LoopbackClient(const LoopbackClient &) = delete;
    LoopbackClient &operator=(const LoopbackClient &) = delete;

    // The status of the answer, 0 when none came; the body is in `body`.
    long get(const std::string &path)
    {
        body.clear();
        const std::string url = base + path;
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        long status = 0;
        if (curl_easy_perform(handle) == CURLE_OK)
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

    std::string body;

  private:
    static size_t keep(char *data, size_t size, size_t count, void *target)
    {
        static_cast<std::string *>(target)->append(data, size * count);
        return size * count;
    }

    std::string base;
    CURL *handle;
};

// A table answer: 100 rows of four fields, each ended by a slash, no NUL.
bool wellFormedTable(const std::string &body)
{
    size_t slashes = 0;
    for (char c : body) {
        if (c == '\0')
            return false;
        slashes += c == '/';
    }
    return slashes == 400 && !body.empty() && body.back() == '/';
}

class ServiceLoadTest : public HeadlessTest
{
};

TEST_F(ServiceLoadTest, FiftyClientsStoreEveryValidScoreOnceAndNoForgedOne)
{
    const std::string database = workDir + "/scores.db";
    ServiceUnderLoad service(database);
    ASSERT_GT(service.port, 0) << "the service did not start";

    std::mutex lock;
    std::map<std::string, int> submitted;
    std::vector<std::string> problems;
    std::atomic<int> forgedStored{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < Clients; ++c) {
        clients.emplace_back([&, c] {
            LoopbackClient client(service.port);
            auto problem = [&](const std::string &what) {
                std::lock_guard<std::mutex> guard(lock);
                if (problems.size() < 20)
                    problems.push_back(what);
            };
            for (int i = 0; i < RequestsPerClient; ++i) {
                if (i % 4 == 3) {
                    if (client.get("/games/vividura/highscore.php?action=get") != 200 || !wellFormedTable(client.body))
                        problem("table read " + std::to_string(c) + "/" + std::to_string(i));
                    continue;
                }
                // Names a player could type, cut to the game's 19 bytes.
                const std::string name = "\"';%/\xc3\xa9" + std::to_string(c) + "-" + std::to_string(i);
                const int score = 1 + c * RequestsPerClient + i;
                const bool forged = i % 4 == 2;
                const int code = scoreCode(name.c_str(), score, Key) ^ (forged ? 1 : 0);
                const std::string path =
                    "/games/vividura/highscore.php?action=submit&name=" + percentEncode(name.c_str()) +
                    "&score=" + std::to_string(score) + "&version=2.0.1&level=3&code=" + std::to_string(code) +
                    "&best=7";
                const long status = client.get(path);
                if (forged && status != 403)
                    problem("forged " + name + " got " + std::to_string(status));
                if (!forged && status != 200)
                    problem("valid " + name + " got " + std::to_string(status));
                if (!forged) {
                    std::lock_guard<std::mutex> guard(lock);
                    submitted[name] = score;
                }
            }
        });
    }
    for (std::thread &client : clients)
        client.join();
    for (const std::string &problem : problems)
        ADD_FAILURE() << problem;

    std::map<std::string, int> stored;
    for (const auto &row : storedRows(database)) {
        EXPECT_TRUE(stored.emplace(row.first, row.second).second) << "stored twice: " << row.first;
        EXPECT_EQ(submitted.count(row.first), 1u) << "stored but not validly submitted: " << row.first;
    }
    EXPECT_EQ(stored, submitted);
    EXPECT_EQ(submitted.size(), static_cast<size_t>(Clients * RequestsPerClient / 2));

    // The best rows come back in the table with their names intact; a slash, which would split a
    // field, is the one character shown differently.
    LoopbackClient client(service.port);
    ASSERT_EQ(client.get("/games/vividura/highscore.php?action=get"), 200);
    ASSERT_TRUE(wellFormedTable(client.body));
    const std::string best =
        "\"';%_\xc3\xa9" + std::to_string(Clients - 1) + "-" + std::to_string(RequestsPerClient - 3);
    EXPECT_EQ(client.body.compare(0, best.size() + 1, best + "/"), 0) << client.body.substr(0, 80);
}

} // namespace
