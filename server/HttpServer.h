#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "AccessLog.h"

struct HttpRequest {
    std::string method;
    std::string path;
    std::string query;
    std::string address;
    // Names the connection waiting for a deferred answer (see HttpServer::deliver).
    uint64_t ticket = 0;
    std::chrono::steady_clock::time_point received;

    // The first value of a query parameter, percent-decoded; empty when absent.
    std::string param(const std::string &name) const;
    bool hasParam(const std::string &name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    static HttpResponse text(int status, const std::string &body);
};

// A small HTTP/1.1 server on one epoll loop: a connection costs a few hundred bytes while it waits
// for bytes, not a thread, so idle and slow clients cannot starve the others. Answers that need
// the database are handed back later from another thread with deliver().
class HttpServer
{
  public:
    struct Limits {
        // Open connections in all and from one address (0: no cap).
        int maxConnections = 4096;
        int maxConnectionsPerAddress = 64;
        // Time a client has to send a whole request head, to send the next request on a kept-alive
        // connection, and to take an answer.
        int readTimeoutMs = 5000;
        int idleTimeoutMs = 5000;
        int writeTimeoutMs = 5000;
        size_t maxTargetBytes = 2048;
        size_t maxHeadBytes = 8192;
        int maxHeaderLines = 40;
        // Requests from this address (a reverse proxy) are counted and logged under the last
        // address of their X-Forwarded-For header, the one the proxy itself added.
        std::string trustedProxy;
    };

    // Answers into the response and returns true, or returns false and calls deliver() later with
    // the request's ticket.
    using Handler = std::function<bool(const HttpRequest &, HttpResponse &)>;

    HttpServer(Limits limits, Handler handler, AccessLog &log);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds and listens; the port actually bound, or -1 with a reason on standard error.
    int listen(const std::string &host, int port);
    // Serves until stop(); then answers what is in flight for at most the given grace time.
    void run(int shutdownGraceMs = 3000);
    // Both may be called from any thread.
    void stop();
    void deliver(uint64_t ticket, HttpResponse response);

  private:
    enum class Phase { Idle, Head, Waiting, Writing };
    struct Connection {
        int fd = -1;
        uint64_t ticket = 0;
        std::string address;
        std::string input;
        std::string output;
        size_t written = 0;
        Phase phase = Phase::Idle;
        bool closeAfterWrite = false;
        bool inputEnded = false;
        bool headOnly = false;
        std::chrono::steady_clock::time_point deadline;
        // Kept for the access log line of the request being answered.
        std::string logTarget;
        std::string logMethod;
        std::string logAddress;
        std::chrono::steady_clock::time_point received;
    };

    void acceptAll();
    void readFrom(Connection &connection);
    void parseRequests(Connection &connection);
    void answer(Connection &connection, const HttpResponse &response);
    void flush(Connection &connection);
    void close(Connection &connection);
    void expire(std::chrono::steady_clock::time_point now, bool stopping);
    void takeDeliveries();
    void watch(Connection &connection, uint32_t events);

    Limits limits;
    Handler handler;
    AccessLog &log;
    int listener = -1;
    int epoll = -1;
    int wake = -1;
    std::atomic<bool> stopping{false};
    uint64_t nextTicket = 1;
    std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections;
    std::unordered_map<std::string, int> perAddress;

    std::mutex deliveryLock;
    std::vector<std::pair<uint64_t, HttpResponse>> deliveries;
};
