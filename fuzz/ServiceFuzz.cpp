// Anyone can send the service anything: every request, complete or not, gets an answer or a closed
// connection within bounded time, and the table it serves stays 100 rows of four fields.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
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

const char *const Key = "vividura-open-table";

struct Service {
    ScoreDatabase database;
    TableKeeper *keeper = nullptr;
    RateLimiter limiter{0};
    AccessLog log;
    ScoreService *service = nullptr;
    HttpServer *server = nullptr;
    int port = 0;
};

Service &runningService()
{
    static Service *running = nullptr;
    if (running)
        return *running;
    running = new Service;
    if (!running->database.open(":memory:"))
        std::abort();
    running->keeper = new TableKeeper(running->database, 86400);
    if (!running->keeper->start() || !running->log.open("/dev/null"))
        std::abort();
    running->service = new ScoreService(*running->keeper, running->limiter, Key, "2.0.1");
    HttpServer::Limits limits;
    limits.readTimeoutMs = limits.idleTimeoutMs = limits.writeTimeoutMs = 2000;
    limits.maxConnectionsPerAddress = 0;
    ScoreService *service = running->service;
    running->server = new HttpServer(
        limits,
        [service](const HttpRequest &request, HttpResponse &response) { return service->handle(request, response); },
        running->log);
    running->service->attach(*running->server);
    running->port = running->server->listen("127.0.0.1", 0);
    if (running->port <= 0)
        std::abort();
    HttpServer *server = running->server;
    // The server lives as long as the fuzzing process.
    std::thread([server] { server->run(); }).detach();
    return *running;
}

// Sends the bytes as they are, ends the sending side and reads until the service closes. The fuzzer's
// own timer signal can interrupt any of these calls; only a minute without an answer is a failure.
void exchange(int port, const uint8_t *data, size_t size)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0)
        std::abort();
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        // An interrupted connect goes on by itself; wait until it is done.
        pollfd done = {sock, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof(error);
        while (errno == EINTR && poll(&done, 1, 1000) <= 0 && !late()) {
        }
        if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0 || !(done.revents & POLLOUT))
            std::abort();
    }
    // Generous: on a loaded machine a loopback connection can wait seconds for the accept queue.
    timeval timeout = {60, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(sock, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR && !late())
            continue;
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    shutdown(sock, SHUT_WR);
    char reply[4096];
    for (;;) {
        const ssize_t n = recv(sock, reply, sizeof(reply), 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            break;
        if (n < 0 && errno == EINTR && !late())
            continue;
        if (n < 0) {
            std::fprintf(stderr, "the service did not answer within 60 seconds\n");
            std::abort();
        }
    }
    close(sock);
}

void checkTable(TableKeeper &keeper)
{
    const std::string table = keeper.pages()->text;
    size_t slashes = 0;
    for (char c : table) {
        if (c == '/')
            ++slashes;
        if (c == '\0')
            std::abort();
    }
    if (slashes != 4 * TablePages::TableRows || table.empty() || table.back() != '/')
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Service &service = runningService();
    exchange(service.port, data, size);
    checkTable(*service.keeper);
    return 0;
}
