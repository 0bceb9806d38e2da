/*
 * Serves one scripted failure per instance: the constructor binds a loopback socket and starts a
 * worker thread running serve(), which accepts connections and passes each to answer().
 * Connections are handled one after another, so a slow answer delays the next client. The worker
 * learns of the end only through the stopping flag. stop() sets it, joins the worker and only then
 * closes the listener, so the descriptor is not closed under a running poll.
 */
#include "LoopbackSocketServer.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Binding to port 0 lets the kernel pick a free port, which getsockname reads back. On failure the
// result is -1 and port is left as it was.
int listenOnLoopback(int &port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// MSG_NOSIGNAL turns a write to a closed peer into an error; a SIGPIPE would end the whole test
// process.
void sendText(int connection, const char *text)
{
    (void)!send(connection, text, std::strlen(text), MSG_NOSIGNAL);
}

} // namespace

LoopbackSocketServer::LoopbackSocketServer(Behaviour behaviour) : behaviour(behaviour)
{
    listener = listenOnLoopback(port);
    if (listener < 0) {
        port = 0;
        return;
    }
    worker = std::thread([this] { serve(); });
}

LoopbackSocketServer::~LoopbackSocketServer()
{
    stop();
}

// Can be called again: the second time the worker is no longer joinable and listener is -1. port
// keeps its value, so url() still names the old address.
void LoopbackSocketServer::stop()
{
    stopping.store(true);
    if (worker.joinable())
        worker.join();
    if (listener >= 0)
        close(listener);
    listener = -1;
}

int LoopbackSocketServer::closedPort()
{
    int port = 0;
    const int fd = listenOnLoopback(port);
    if (fd >= 0)
        close(fd);
    return port;
}

void LoopbackSocketServer::serve()
{
    while (!stopping.load()) {
        pollfd ready{listener, POLLIN, 0};
        // The 20 ms time-out bounds how long an idle worker takes to notice stopping.
        if (poll(&ready, 1, 20) <= 0)
            continue;
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        accepted.fetch_add(1);
        answer(connection);
    }
    for (int connection : held)
        close(connection);
    held.clear();
}

void LoopbackSocketServer::answer(int connection)
{
    // Read the request head (bounded) before answering.
    std::string request;
    // At most 50 rounds of up to 20 ms, so a client that sends nothing is answered after about a
    // second.
    for (int wait = 0; wait < 50 && request.find("\r\n\r\n") == std::string::npos; ++wait) {
        pollfd ready{connection, POLLIN, 0};
        if (poll(&ready, 1, 20) <= 0)
            continue;
        char chunk[512];
        const ssize_t got = recv(connection, chunk, sizeof(chunk), 0);
        if (got <= 0)
            break;
        request.append(chunk, got);
    }
    switch (behaviour) {
    case NeverAnswer:
        // Left open so that the client sees silence and no hang-up; serve() closes it once
        // stopping is set.
        held.push_back(connection);
        return;
    case CutBody:
        sendText(connection, "HTTP/1.1 200 OK\r\nContent-Length: 400\r\nConnection: close\r\n\r\nAnn/1/3/500/Bo");
        break;
    case HttpError:
        sendText(connection, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 12\r\nConnection: close\r\n\r\n"
                             "Ann/1/3/500/");
        break;
    case Redirect:
        sendText(connection, "HTTP/1.1 301 Moved Permanently\r\nLocation: http://127.0.0.1:1/\r\n"
                             "Content-Length: 12\r\nConnection: close\r\n\r\nAnn/1/3/500/");
        break;
    case SlowVersion:
        if (request.find("version.php") != std::string::npos) {
            // Sleeps in 10 ms steps so that stop() can cut the wait short.
            for (int waited = 0; waited < SlowAnswerMs && !stopping.load(); waited += 10)
                poll(nullptr, 0, 10);
            sendText(connection, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n2.0.1");
        } else {
            sendText(connection, "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: close\r\n\r\nAnn/1/3/500/");
        }
        break;
    case Flood: {
        sendText(connection, "HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\nConnection: close\r\n\r\nAnn/1/3/500/");
        // The count below starts at 12, the length of "Ann/1/3/500/", which already went out as
        // part of the promised body.
        const std::string filler(4096, 'z');
        // Stops as soon as the reader hangs up.
        for (size_t sent = 12; sent < 1048576 && !stopping.load(); sent += filler.size())
            if (send(connection, filler.data(), filler.size(), MSG_NOSIGNAL) < 0)
                break;
        break;
    }
    case HangUp:
        break;
    }
    close(connection);
}
