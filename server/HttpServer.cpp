/*
 * Serves HTTP/1.x GET and HEAD requests from one thread around epoll; other threads reach it
 * through stop and deliver, which wake the loop through an eventfd. Bytes pass from readFrom to
 * parseRequests, which calls the handler, and the reply goes out through answer and flush, at once
 * or later when deliver hands it over by ticket. A connection normally moves through Idle, Head,
 * Waiting and Writing, then back to Idle if it is kept alive. listen must succeed before run, and
 * a call that closes a connection leaves references to it dangling.
 */
#include "HttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

// Percent-decoding as browsers and the game encode queries; a '+' is a blank, a broken escape is
// kept as it stands.
std::string decode(const std::string &text)
{
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            plain += ' ';
        } else if (c == '%' && i + 2 < text.size() + 0 && isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // Both digits were checked, so stoi cannot throw: in a%20b it gets 20, adds a blank,
            // and i skips the digits. A trailing %2 fails the length test and is copied unchanged.
            plain += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            plain += c;
        }
    }
    return plain;
}

// Finds the first pair whose decoded name matches and, if value is given, stores its decoded
// value, which is empty for a name without an equals sign. The query is split before it is
// decoded, so an escaped & or = inside a value stays part of that value.
bool findParam(const std::string &query, const std::string &name, std::string *value)
{
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const size_t equals = query.find('=', start);
        // equals may belong to a later pair or be npos, and both are greater than end. In a&b=1
        // the first pair has end 1 and equals 3, so its name is a and its value is empty.
        const size_t nameEnd = equals < end ? equals : end;
        if (decode(query.substr(start, nameEnd - start)) == name) {
            if (value)
                *value = equals < end ? decode(query.substr(equals + 1, end - equals - 1)) : std::string();
            return true;
        }
        start = end + 1;
    }
    return false;
}

const char *reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

std::string addressOf(const sockaddr_storage &peer)
{
    char text[INET6_ADDRSTRLEN] = "?";
    if (peer.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(peer).sin_addr, text, sizeof(text));
    else if (peer.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(peer).sin6_addr, text, sizeof(text));
    return text;
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

// An absent parameter and an empty one both give an empty string here; hasParam tells them apart.
std::string HttpRequest::param(const std::string &name) const
{
    std::string value;
    findParam(query, name, &value);
    return value;
}

bool HttpRequest::hasParam(const std::string &name) const
{
    return findParam(query, name, nullptr);
}

HttpResponse HttpResponse::text(int status, const std::string &body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    return response;
}

// Each epoll registration carries a 64-bit label: 0 for the wake-up event, UINT64_MAX for the
// listener and the ticket for a connection, so tickets must not take those two values.
HttpServer::HttpServer(Limits limits, Handler handler, AccessLog &log)
    : limits(limits), handler(std::move(handler)), log(log)
{
    epoll = epoll_create1(EPOLL_CLOEXEC);
    wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = 0;
    epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &event);
}

HttpServer::~HttpServer()
{
    for (auto &entry : connections)
        ::close(entry.second->fd);
    if (listener >= 0)
        ::close(listener);
    ::close(wake);
    ::close(epoll);
}

// Binds a numeric IPv4 or IPv6 address or localhost, without any name lookup, and returns the port
// in use, or -1 on failure. v4 and v6 are two views of the same storage, of which only the one
// matching the family is valid.
int HttpServer::listen(const std::string &host, int port)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    auto &v4 = reinterpret_cast<sockaddr_in &>(address);
    auto &v6 = reinterpret_cast<sockaddr_in6 &>(address);
    if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof(v4);
    } else if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof(v6);
    } else if (host == "localhost") {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<uint16_t>(port));
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(v4);
    } else {
        std::fprintf(stderr, "not a numeric address: %s\n", host.c_str());
        return -1;
    }
    listener = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(listener, 1024) != 0) {
        std::fprintf(stderr, "cannot listen on %s:%d: %s\n", host.c_str(), port, std::strerror(errno));
        return -1;
    }
    // With port 0 the system picks a free port, and only the bound socket can tell which.
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = UINT64_MAX;
    epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &event);
    return ntohs(address.ss_family == AF_INET ? v4.sin_port : v6.sin6_port);
}

void HttpServer::stop()
{
    // The flag is set before the wake-up; the other way round the loop could wake, miss it and go
    // back to sleep.
    stopping.store(true);
    const uint64_t one = 1;
    if (write(wake, &one, sizeof(one)) < 0) {
        // The counter is already non-zero: the loop wakes all the same.
    }
}

// Answers a request for which the handler returned false, and may be called from another thread.
// The ticket names the connection, not the single request, so such a request needs exactly one
// delivery. The loop thread does the sending.
void HttpServer::deliver(uint64_t ticket, HttpResponse response)
{
    {
        std::lock_guard<std::mutex> guard(deliveryLock);
        deliveries.emplace_back(ticket, std::move(response));
    }
    const uint64_t one = 1;
    if (write(wake, &one, sizeof(one)) < 0) {
        // As in stop().
    }
}

// Runs the loop on the calling thread until stop is called and the open answers are out or
// shutdownGraceMs has passed. Connections are handled on this thread alone, so they need no lock,
// and a handler that blocks holds up all clients.
void HttpServer::run(int shutdownGraceMs)
{
    epoll_event events[256];
    Clock::time_point lastSweep = Clock::now();
    Clock::time_point graceEnd{};
    bool draining = false;
    for (;;) {
        if (stopping.load() && !draining) {
            // No new connections or requests; what has been asked is still answered.
            draining = true;
            graceEnd = Clock::now() + std::chrono::milliseconds(shutdownGraceMs);
            epoll_ctl(epoll, EPOLL_CTL_DEL, listener, nullptr);
            ::close(listener);
            listener = -1;
            expire(Clock::now(), true);
        }
        if (draining && (connections.empty() || Clock::now() >= graceEnd))
            break;
        // The wait is capped so that deadlines are checked even without traffic. While draining,
        // the shorter wait lets the loop notice the end of the grace time sooner.
        const int count = epoll_wait(epoll, events, 256, draining ? 50 : 250);
        for (int i = 0; i < count; ++i) {
            const uint64_t id = events[i].data.u64;
            if (id == UINT64_MAX) {
                acceptAll();
                continue;
            }
            if (id == 0) {
                uint64_t value = 0;
                // Reading resets the counter, or epoll would report it again at once. It must come
                // before takeDeliveries: done afterwards, it could swallow the wake-up of a
                // delivery added in between.
                while (read(wake, &value, sizeof(value)) > 0) {
                }
                takeDeliveries();
                continue;
            }
            // An earlier event of the same batch may have closed this connection. Looking it up by
            // ticket catches this even when its descriptor number is already in use again.
            auto found = connections.find(id);
            if (found == connections.end())
                continue;
            Connection &connection = *found->second;
            if (events[i].events & (EPOLLERR | EPOLLHUP)) {
                close(connection);
                continue;
            }
            if (events[i].events & EPOLLOUT) {
                flush(connection);
                if (connections.find(id) == connections.end())
                    continue;
            }
            if (events[i].events & (EPOLLIN | EPOLLRDHUP))
                readFrom(connection);
        }
        const Clock::time_point now = Clock::now();
        if (now - lastSweep >= std::chrono::milliseconds(100)) {
            expire(now, draining);
            lastSweep = now;
        }
    }
    // What is left has outlived the grace time and is cut off, even in the middle of an answer.
    while (!connections.empty())
        close(*connections.begin()->second);
}

void HttpServer::acceptAll()
{
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof(peer);
        const int fd = accept4(listener, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        const std::string address = addressOf(peer);
        // The lookup creates a zero count for a new address; if the connection is refused that
        // entry is removed again, or the map would grow with each address turned away. With a
        // limit of 2 per address, the third connection sees 2 and is closed.
        int &fromAddress = perAddress[address];
        // Over a cap the connection is closed at once: answering would cost what the cap saves.
        if ((limits.maxConnections > 0 && static_cast<int>(connections.size()) >= limits.maxConnections) ||
            (limits.maxConnectionsPerAddress > 0 && fromAddress >= limits.maxConnectionsPerAddress)) {
            ::close(fd);
            if (fromAddress == 0)
                perAddress.erase(address);
            continue;
        }
        ++fromAddress;
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->ticket = nextTicket++;
        connection->address = address;
        connection->deadline = Clock::now() + std::chrono::milliseconds(limits.idleTimeoutMs);
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = connection->ticket;
        epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
        connections.emplace(connection->ticket, std::move(connection));
    }
}

// Replaces the whole set of watched events. epoll reports EPOLLERR and EPOLLHUP even for an empty
// set, so run still notices a broken connection while its request is being answered.
void HttpServer::watch(Connection &connection, uint32_t events)
{
    epoll_event event{};
    event.events = events;
    event.data.u64 = connection.ticket;
    epoll_ctl(epoll, EPOLL_CTL_MOD, connection.fd, &event);
}

// Collects what the socket holds, then parses. Bytes left unread after the size break are not
// lost: epoll is level-triggered here and reports them again while EPOLLIN is watched.
void HttpServer::readFrom(Connection &connection)
{
    char chunk[16384];
    for (;;) {
        const ssize_t got = recv(connection.fd, chunk, sizeof(chunk), 0);
        if (got > 0) {
            if (connection.phase == Phase::Idle) {
                // The whole head must arrive within the read time-out, however slowly it trickles.
                connection.phase = Phase::Head;
                connection.deadline = Clock::now() + std::chrono::milliseconds(limits.readTimeoutMs);
            }
            connection.input.append(chunk, static_cast<size_t>(got));
            // Beyond the largest head allowed nothing more is read: the answer is 431 anyway.
            if (connection.input.size() > limits.maxHeadBytes + 4)
                break;
            continue;
        }
        if (got == 0) {
            // The client is done sending: what it sent before is still answered, then it closes.
            connection.inputEnded = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        close(connection);
        return;
    }
    // Copied beforehand, because parseRequests can answer, close and destroy the connection.
    const uint64_t ticket = connection.ticket;
    parseRequests(connection);
    // After the client's end of data a partial head can no longer be completed, so Idle and Head
    // connections close here; Waiting and Writing ones close once their answer is out.
    auto still = connections.find(ticket);
    if (still != connections.end() && still->second->inputEnded &&
        (still->second->phase == Phase::Idle || still->second->phase == Phase::Head))
        close(*still->second);
}

// Cuts complete heads off the front of the input, checks them and passes each valid request to the
// handler. It returns when the head is incomplete, the request waits for its answer, the answer is
// still being written or the connection is gone. flush calls it again after a finished answer, so
// callers must look the connection up before using it afterwards.
void HttpServer::parseRequests(Connection &connection)
{
    // One request at a time per connection: a pipelined next one waits in the input.
    while (connection.phase == Phase::Idle || connection.phase == Phase::Head) {
        if (connection.input.empty())
            return;
        if (connection.phase == Phase::Idle) {
            connection.phase = Phase::Head;
            connection.deadline = Clock::now() + std::chrono::milliseconds(limits.readTimeoutMs);
        }
        const size_t end = connection.input.find("\r\n\r\n");
        const size_t lineEnd = connection.input.find("\r\n");
        const size_t firstLine = lineEnd == std::string::npos ? connection.input.size() : lineEnd;
        HttpResponse refusal;
        // Status 0 means not refused so far.
        refusal.status = 0;
        // The first line may be unfinished, so the whole input counts until a line end arrives.
        // The 16 spare bytes cover the method, blanks and protocol, which take 14 for HEAD. With a
        // target limit of 2000, a line of 2016 bytes passes here and the target itself is measured
        // below.
        if (firstLine > limits.maxTargetBytes + 16) {
            refusal = HttpResponse::text(414, "address too long\n");
        } else if ((end == std::string::npos && connection.input.size() > limits.maxHeadBytes) ||
                   (end != std::string::npos && end > limits.maxHeadBytes)) {
            refusal = HttpResponse::text(431, "request head too large\n");
        } else if (end == std::string::npos) {
            return;
        }
        HttpRequest request;
        request.address = connection.address;
        request.ticket = connection.ticket;
        request.received = Clock::now();
        bool keepAlive = true;
        if (refusal.status == 0) {
            const std::string head = connection.input.substr(0, end);
            connection.input.erase(0, end + 4);
            const std::string line = head.substr(0, head.find("\r\n"));
            // GET /top?n=5 HTTP/1.1 has blanks at 3 and 12, giving a target of 8 characters from
            // position 4. A third blank ends up in protocol, and a line with fewer than two leaves
            // all parts empty; both are refused with 400.
            const size_t space1 = line.find(' ');
            const size_t space2 = space1 == std::string::npos ? std::string::npos : line.find(' ', space1 + 1);
            std::string target, protocol;
            if (space2 != std::string::npos) {
                request.method = line.substr(0, space1);
                target = line.substr(space1 + 1, space2 - space1 - 1);
                protocol = line.substr(space2 + 1);
            }
            connection.logMethod = request.method.empty() ? "-" : request.method;
            connection.logTarget = target;
            bool controlBytes = false;
            for (unsigned char c : target)
                controlBytes = controlBytes || c <= 0x20 || c == 0x7f;
            if (request.method.empty() || target.empty() || target[0] != '/' || controlBytes ||
                (protocol != "HTTP/1.1" && protocol != "HTTP/1.0")) {
                refusal = HttpResponse::text(400, "malformed request\n");
            } else if (target.size() > limits.maxTargetBytes) {
                refusal = HttpResponse::text(414, "address too long\n");
            }
            // HTTP/1.1 keeps connections open by default and HTTP/1.0 closes them; a Connection
            // header below can override either.
            keepAlive = protocol == "HTTP/1.1";
            int lines = 0;
            // position stands on the line end before the next header, hence the + 2 below.
            size_t position = head.find("\r\n");
            while (refusal.status == 0 && position != std::string::npos) {
                const size_t next = head.find("\r\n", position + 2);
                const std::string header =
                    head.substr(position + 2, (next == std::string::npos ? head.size() : next) - position - 2);
                position = next;
                if (++lines > limits.maxHeaderLines) {
                    refusal = HttpResponse::text(431, "too many header lines\n");
                    break;
                }
                const size_t colon = header.find(':');
                if (colon == std::string::npos || colon == 0) {
                    refusal = HttpResponse::text(400, "malformed header\n");
                    break;
                }
                const std::string name = lower(header.substr(0, colon));
                const std::string value = lower(trimmed(header.substr(colon + 1)));
                // Only the configured proxy, as direct peer, may name another client address. It
                // changes what the handler and the log see, while the connection caps go on
                // counting the peer.
                if (name == "x-forwarded-for" && !limits.trustedProxy.empty() &&
                    connection.address == limits.trustedProxy) {
                    const std::string forwarded = trimmed(header.substr(colon + 1));
                    // A proxy appends the address it saw at the end, so the last entry counts:
                    // from a, b the result is b. Text that is too long or holds other characters
                    // leaves request.address as it was.
                    const size_t comma = forwarded.rfind(',');
                    const std::string client =
                        trimmed(comma == std::string::npos ? forwarded : forwarded.substr(comma + 1));
                    if (!client.empty() && client.size() <= 45 &&
                        client.find_first_not_of("0123456789abcdefABCDEF.:") == std::string::npos)
                        request.address = client;
                } else if (name == "connection") {
                    if (value.find("close") != std::string::npos)
                        keepAlive = false;
                    else if (value.find("keep-alive") != std::string::npos)
                        keepAlive = true;
                } else if ((name == "content-length" && value != "0") || name == "transfer-encoding") {
                    // The service takes no request bodies; reading one would only cost memory.
                    refusal = HttpResponse::text(413, "request bodies are not accepted\n");
                }
            }
            const size_t question = target.find('?');
            request.path = target.substr(0, question);
            if (question != std::string::npos)
                request.query = target.substr(question + 1);
            // Checked last: a POST that announces a body has already been refused with 413.
            if (refusal.status == 0 && request.method != "GET" && request.method != "HEAD") {
                refusal = HttpResponse::text(405, "only GET and HEAD\n");
                refusal.headers.emplace_back("Allow", "GET, HEAD");
            }
        } else {
            connection.logMethod = "-";
            connection.logAddress = connection.address;
            // The head was not parsed, so at most 200 bytes of its first line stand in for the
            // target in the log.
            connection.logTarget = connection.input.substr(0, std::min<size_t>(firstLine, 200));
        }
        connection.received = request.received;
        connection.logAddress = request.address;
        connection.headOnly = request.method == "HEAD";
        if (refusal.status != 0) {
            // After a refused head the rest of the stream cannot be trusted to be framed.
            connection.input.clear();
            connection.closeAfterWrite = true;
            answer(connection, refusal);
            return;
        }
        connection.closeAfterWrite = !keepAlive || connection.inputEnded;
        // Waiting ends this loop, exempts the connection from expire and is the phase
        // takeDeliveries requires.
        connection.phase = Phase::Waiting;
        HttpResponse response;
        const uint64_t ticket = connection.ticket;
        // true means response is filled in now; false promises a later deliver with the request's
        // ticket.
        if (!handler(request, response)) {
            // Nothing is read while the answer is made: a client cannot heap up input meanwhile.
            watch(connection, 0);
            return;
        }
        auto still = connections.find(ticket);
        if (still == connections.end())
            return;
        answer(connection, response);
        if (connections.find(ticket) == connections.end())
            return;
    }
}

void HttpServer::answer(Connection &connection, const HttpResponse &response)
{
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonOf(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    // For HEAD this is still the length of the body, although the body itself is left out below.
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    for (const auto &header : response.headers)
        head += header.first + ": " + header.second + "\r\n";
    if (stopping.load())
        connection.closeAfterWrite = true;
    head += connection.closeAfterWrite ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    connection.output = head;
    if (!connection.headOnly)
        connection.output += response.body;
    connection.written = 0;
    connection.phase = Phase::Writing;
    connection.deadline = Clock::now() + std::chrono::milliseconds(limits.writeTimeoutMs);
    // Logged before sending, so the time runs from the complete head to the finished answer and
    // leaves out the transfer.
    log.record(connection.logAddress, connection.logMethod, connection.logTarget, response.status,
               std::chrono::duration<double, std::milli>(Clock::now() - connection.received).count());
    flush(connection);
}

// Sends as much as the socket takes and resumes at written when EPOLLOUT reports room. Progress
// does not extend the deadline set in answer, so a slow reader has writeTimeoutMs for the whole
// reply.
void HttpServer::flush(Connection &connection)
{
    while (connection.written < connection.output.size()) {
        const ssize_t sent = send(connection.fd, connection.output.data() + connection.written,
                                  connection.output.size() - connection.written, MSG_NOSIGNAL);
        if (sent > 0) {
            connection.written += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            watch(connection, EPOLLOUT);
            return;
        }
        close(connection);
        return;
    }
    connection.output.clear();
    connection.written = 0;
    if (connection.closeAfterWrite) {
        shutdown(connection.fd, SHUT_WR);
        close(connection);
        return;
    }
    connection.phase = Phase::Idle;
    connection.deadline = Clock::now() + std::chrono::milliseconds(limits.idleTimeoutMs);
    // Watching must be restored before parsing, since parseRequests may switch it off again for a
    // waiting request. The parse is needed because bytes already in input raise no epoll event.
    watch(connection, EPOLLIN | EPOLLRDHUP);
    parseRequests(connection);
}

// Releases the descriptor, the per-address count and the Connection object itself, so the
// reference passed in is dead on return. The erase comes last because the lines before it still
// read from the object.
void HttpServer::close(Connection &connection)
{
    epoll_ctl(epoll, EPOLL_CTL_DEL, connection.fd, nullptr);
    ::close(connection.fd);
    auto counted = perAddress.find(connection.address);
    if (counted != perAddress.end() && --counted->second <= 0)
        perAddress.erase(counted);
    connections.erase(connection.ticket);
}

void HttpServer::expire(Clock::time_point now, bool stopping)
{
    // Collected first, since close erases from the map being walked and would invalidate the
    // loop's iterator.
    std::vector<Connection *> over;
    for (auto &entry : connections) {
        Connection &connection = *entry.second;
        // A request being answered by the database is bounded by the database, not by the client.
        if (connection.phase == Phase::Waiting)
            continue;
        const bool quiet = connection.phase == Phase::Idle || connection.phase == Phase::Head;
        if ((stopping && quiet) || now >= connection.deadline)
            over.push_back(&connection);
    }
    for (Connection *connection : over)
        close(*connection);
}

void HttpServer::takeDeliveries()
{
    std::vector<std::pair<uint64_t, HttpResponse>> ready;
    {
        std::lock_guard<std::mutex> guard(deliveryLock);
        // The swap keeps the lock short, so threads in deliver do not wait while answers are sent.
        ready.swap(deliveries);
    }
    for (auto &delivery : ready) {
        auto found = connections.find(delivery.first);
        // The client may have gone while the database worked.
        if (found == connections.end() || found->second->phase != Phase::Waiting)
            continue;
        answer(*found->second, delivery.second);
    }
}
