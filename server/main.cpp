// vividura-server: the reference online high-score service for Vividura.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "AccessLog.h"
#include "HttpServer.h"
#include "RateLimiter.h"
#include "ScoreDatabase.h"
#include "ScoreService.h"
#include "TableKeeper.h"

namespace
{

const char *const usage =
    "usage: vividura-server [OPTION VALUE]...\n"
    "  --host ADDRESS     address to listen on (default 127.0.0.1)\n"
    "  --port N           port to listen on, 0 for any free one (default 8642)\n"
    "  --db TARGET        SQLite file of the score table (default vividura-scores.db), or a\n"
    "                     PostgreSQL connection URI (postgresql://user@host:port/database)\n"
    "  --key TEXT         key of the check value; must equal the game's misc.score_key\n"
    "  --key-file FILE    read the key from the first line of FILE (keeps it out of the process list)\n"
    "  --version TEXT     version text the game is compared with (default 2.0.1)\n"
    "  --log FILE         access log (one line per request); standard output when not given\n"
    "  --rate-limit N     submissions a minute from one address (default 10; 0: no limit)\n"
    "  --max-connections N               open connections in all (default 4096; 0: no cap)\n"
    "  --max-connections-per-address N   open connections from one address (default 64; 0: no cap)\n"
    "  --timeout SECONDS  time for a request head, for the next request on an idle connection and\n"
    "                     for taking an answer (default 5)\n"
    "  --trusted-proxy ADDRESS  requests from this reverse proxy count under the last address of\n"
    "                     their X-Forwarded-For header (rate limit and access log)\n"
    "  --replay-window SECONDS  a submission equal in name, score and level to one stored within\n"
    "                     this time stores nothing new (default 86400)\n";

// The game's built-in key, for a service that runs with the game's default config.ini.
const char *const defaultKey = "vividura-open-table";

struct Options {
    std::string host = "127.0.0.1";
    int port = 8642;
    std::string database = "vividura-scores.db";
    std::string key = defaultKey;
    std::string version = "2.0.1";
    std::string log;
    int rateLimit = 10;
    int timeoutSeconds = 5;
    int replayWindow = 86400;
    HttpServer::Limits limits;
};

// Takes the first line without its line end. getline drops the newline but leaves the carriage
// return of a file with CRLF ends, which would otherwise become part of the key. An empty file
// counts as unreadable, since getline extracts nothing.
bool readKeyFile(const char *path, std::string &key)
{
    std::ifstream file(path);
    if (!file || !std::getline(file, key))
        return false;
    if (!key.empty() && key.back() == '\r')
        key.pop_back();
    return true;
}

// Accepts the text only when strtol consumes it to the end and the number lies within low and
// high; value is left alone otherwise. For "80x" strtol stops at the x, so the text is refused. A
// number too big for long comes back as the largest long and fails the ranges used here.
bool parseNumber(const char *text, long low, long high, int &value)
{
    char *end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    // Empty text needs its own test: strtol reads nothing from it and leaves end at the
    // terminator, which would pass as 0.
    if (*text == '\0' || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Reads the arguments as pairs of option and value over the defaults in options. A repeated option
// overwrites the earlier value, and --key and --key-file share one field, so the later of them
// wins. On false, options may be partly changed.
bool parseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const char *option = argv[i];
        if (!std::strcmp(option, "--help")) {
            std::fputs(usage, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc)
            return false;
        const char *value = argv[++i];
        bool ok = true;
        if (!std::strcmp(option, "--host")) {
            options.host = value;
        } else if (!std::strcmp(option, "--port")) {
            ok = parseNumber(value, 0, 65535, options.port);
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
        } else if (!std::strcmp(option, "--log")) {
            options.log = value;
        } else if (!std::strcmp(option, "--rate-limit")) {
            ok = parseNumber(value, 0, 1000000, options.rateLimit);
        } else if (!std::strcmp(option, "--max-connections")) {
            ok = parseNumber(value, 0, 1000000, options.limits.maxConnections);
        } else if (!std::strcmp(option, "--max-connections-per-address")) {
            ok = parseNumber(value, 0, 1000000, options.limits.maxConnectionsPerAddress);
        } else if (!std::strcmp(option, "--timeout")) {
            ok = parseNumber(value, 1, 3600, options.timeoutSeconds);
        } else if (!std::strcmp(option, "--trusted-proxy")) {
            options.limits.trustedProxy = value;
        } else if (!std::strcmp(option, "--replay-window")) {
            ok = parseNumber(value, 0, 100000000, options.replayWindow);
        } else {
            return false;
        }
        if (!ok)
            return false;
    }
    // Done after the loop so that the default is converted too: 5 gives 5000 ms. The upper bound
    // of 3600 gives 3600000, well within an int.
    options.limits.readTimeoutMs = options.limits.idleTimeoutMs = options.limits.writeTimeoutMs =
        options.timeoutSeconds * 1000;
    return true;
}

// Every connection is a descriptor: take all the process may have, and keep the cap below it.
void fitConnectionsToDescriptors(HttpServer::Limits &limits)
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return;
    // A process may raise its soft limit as far as the hard one without privileges. The limit is
    // read again afterwards, so that a refused setrlimit leaves room computed from the value
    // really in force.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
    // 64 descriptors stay out of the connection count for whatever else the process opens. With a
    // limit of 1024, room is 960 and a cap of 4096 drops to 960; a cap of 0, meaning none, becomes
    // 960 as well.
    const long room = static_cast<long>(files.rlim_cur) - 64;
    if (room > 0 && (limits.maxConnections == 0 || limits.maxConnections > room))
        limits.maxConnections = static_cast<int>(room);
}

} // namespace

int main(int argc, char **argv)
{
    // Signals go to one waiting thread, which stops the server; blocked before any thread starts,
    // so that every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fputs(usage, stderr);
        return 2;
    }
    // A client that goes away, or a log reader that does, must not end the service.
    signal(SIGPIPE, SIG_IGN);
    // Must run between parsing and building the server, which is given the limits as they stand
    // then.
    fitConnectionsToDescriptors(options.limits);

    ScoreDatabase database;
    if (!database.open(options.database)) {
        // A PostgreSQL target is not printed here, because a connection URI can carry a password.
        std::fprintf(stderr, "cannot open %s: %s\n",
                     ScoreDatabase::isPostgres(options.database) ? "the PostgreSQL database" : options.database.c_str(),
                     database.error().c_str());
        return 1;
    }
    TableKeeper keeper(database, options.replayWindow);
    if (!keeper.start())
        return 1;
    AccessLog log;
    if (!log.open(options.log)) {
        std::fprintf(stderr, "cannot open the log %s\n", options.log.c_str());
        return 1;
    }
    RateLimiter limiter(options.rateLimit);
    ScoreService service(keeper, limiter, options.key, options.version);
    // The handler holds service by reference, so service is declared first and, as locals are
    // destroyed in reverse order, outlives server.
    HttpServer server(
        options.limits,
        [&service](const HttpRequest &request, HttpResponse &response) { return service.handle(request, response); },
        log);
    // Service and server need each other, so the server is passed in once both exist, and before
    // run handles requests.
    service.attach(server);

    const int port = server.listen(options.host, options.port);
    if (port <= 0)
        return 1;
    // The first line of standard output, before any log line: tests and scripts read the port here.
    std::printf("listening on http://%s:%d\n", options.host.c_str(), port);
    // Standard output is fully buffered when it is a pipe or file; without the flush a waiting
    // script would not see the port.
    std::fflush(stdout);

    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    // Bounded: what is in flight gets three seconds, then the keeper stores what it was given.
    server.run(3000);
    // The stopper may still wait when the loop ended by itself; SIGUSR1 is ours and only wakes it.
    kill(getpid(), SIGUSR1);
    // The thread uses server and stopSignals of this frame and must end before they do. If SIGINT
    // or SIGTERM has woken it already, the extra SIGUSR1 just stays pending.
    stopper.join();
    keeper.stop();
    log.close();
    return 0;
}
