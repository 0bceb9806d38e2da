// vividura-server: the reference online high-score service for Vividura.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <httplib.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "ScoreDatabase.h"
#include "ScoreService.h"

namespace
{

const char *const usage =
    "usage: vividura-server [--host ADDRESS] [--port N] [--db FILE] [--key TEXT | --key-file FILE] [--version TEXT]\n"
    "  --host      address to listen on (default 127.0.0.1)\n"
    "  --port      port to listen on, 0 for any free one (default 8642)\n"
    "  --db        SQLite file of the score table (default vividura-scores.db)\n"
    "  --key       key of the check value; must equal the game's misc.score_key\n"
    "  --key-file  read the key from the first line of FILE (keeps it out of the process list)\n"
    "  --version   version text the game is compared with (default 2.0.1)\n";

// The game's built-in key, for a service that runs with the game's default config.ini.
const char *const defaultKey = "vividura-open-table";

// These defaults are repeated in the usage text, so a change here needs the same change there.
struct Options {
    std::string host = "127.0.0.1";
    int port = 8642;
    std::string database = "vividura-scores.db";
    std::string key = defaultKey;
    std::string version = "2.0.1";
};

bool readKeyFile(const char *path, std::string &key)
{
    std::ifstream file(path);
    if (!file || !std::getline(file, key))
        return false;
    // getline removes only the line feed; a file with Windows line ends would otherwise leave a
    // carriage return in the key, and no check value would match.
    if (!key.empty() && key.back() == '\r')
        key.pop_back();
    return true;
}

// Reads the arguments as pairs of option and value, except --help, which exits at once. A later
// option overrides an earlier one; --key and --key-file set the same field, so the last of them
// counts.
bool parseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const char *option = argv[i];
        if (!std::strcmp(option, "--help")) {
            std::fputs(usage, stdout);
            std::exit(0);
        }
        // An option in last place has no value to read, so it is refused before argv is indexed
        // further.
        if (i + 1 >= argc)
            return false;
        const char *value = argv[++i];
        if (!std::strcmp(option, "--host")) {
            options.host = value;
        } else if (!std::strcmp(option, "--port")) {
            char *end = nullptr;
            const long port = std::strtol(value, &end, 10);
            // For "80x" end stops at the x and the value is refused. A number too large for long
            // becomes LONG_MAX, which the range check turns away.
            if (*end != '\0' || port < 0 || port > 65535)
                return false;
            options.port = static_cast<int>(port);
        } else if (!std::strcmp(option, "--db")) {
            options.database = value;
        } else if (!std::strcmp(option, "--key")) {
            options.key = value;
        } else if (!std::strcmp(option, "--key-file")) {
            if (!readKeyFile(value, options.key)) {
                std::fprintf(stderr, "cannot read key file %s\n", value);
                return false;
            }
        } else if (!std::strcmp(option, "--version")) {
            options.version = value;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

// Returns 2 for bad arguments, 1 when the database or the port cannot be opened, and 0 after the
// server has stopped.
int main(int argc, char **argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fputs(usage, stderr);
        return 2;
    }

    // The service keeps a reference to the database, and the server's handlers point to the
    // service. Declared in this order they are destroyed in reverse, so none outlives what it
    // uses.
    ScoreDatabase database;
    if (!database.open(options.database)) {
        std::fprintf(stderr, "cannot open %s: %s\n", options.database.c_str(), database.error().c_str());
        return 1;
    }
    ScoreService service(database, options.key, options.version);
    httplib::Server server;
    // Each kept-alive connection holds a worker while it lasts; with fewer workers than clients the
    // others queue behind whole connections. Requests are short, so many workers cost little.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    service.install(server);

    // Signals go to one waiting thread, which stops the server cleanly.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask, so it is set before any thread starts. A thread without it
    // could take the signal by its default action and end the process before the stopper sees it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    int port = options.port;
    if (port == 0) {
        // The system picks the port here, so the returned number is kept for the line printed
        // below.
        port = server.bind_to_any_port(options.host);
    } else if (!server.bind_to_port(options.host, port)) {
        port = -1;
    }
    if (port <= 0) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", options.host.c_str(), options.port);
        return 1;
    }
    std::printf("listening on http://%s:%d\n", options.host.c_str(), port);
    // Output to a pipe or file is buffered in blocks, so without the flush a reader waiting for
    // the port would see nothing while the server runs.
    std::fflush(stdout);

    std::atomic<bool> stopping{false};
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        // Set before stop, so that main finds it true once listening ends and does not send a
        // second signal.
        stopping.store(true);
        server.stop();
    });
    server.listen_after_bind();
    // Should the server end by itself, wake the stopper so that it can be joined.
    if (!stopping.load())
        kill(getpid(), SIGTERM);
    // The thread uses locals of main by reference, and destroying a std::thread that was not
    // joined terminates the process.
    stopper.join();
    return 0;
}
