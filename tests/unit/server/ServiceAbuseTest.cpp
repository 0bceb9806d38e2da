// The service as an attacker meets it: huge or endless requests, idle and slow connections, floods
// of submissions and a stop signal while a slow client hangs on.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <curl/curl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "HeadlessTest.h"
#include "ServiceEngines.h"
#include "ServiceProcess.h"
#include "highscores/ScoreCode.h"

namespace
{

using Clock = std::chrono::steady_clock;
// The key the service checks with when no --key-file is given.
const char *const DefaultKey = "vividura-open-table";

// A raw TCP connection from a chosen loopback address (the whole of 127.0.0.0/8 is this machine),
// so that abusers and honest clients count as different addresses.
class RawClient
{
  public:
    // Binding the local end before connecting sets the address the service sees as the client's;
    // the local port stays 0, so the kernel picks one. connected is only a flag, and a test that
    // depends on the connection has to check it.
    RawClient(int port, const char *from = "127.0.0.1")
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~RawClient()
    {
        if (fd >= 0)
            close(fd);
    }
    // The destructor closes fd, so a copy would close the same descriptor twice.
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    // Repeats after short writes until everything is out. False means that the connection failed,
    // usually because the service closed it, and the flood loops below use that as their signal to
    // stop.
    bool send(const std::string &bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Everything the service sends until it closes the connection or the bound passes.
    std::string readUntilClosed(int boundMs, bool *closed = nullptr)
    {
        std::string got;
        const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
        for (;;) {
            // Computes the time left anew in each round, so a peer that trickles bytes cannot
            // stretch the bound. With a bound of 0 the poll still runs once and reports what has
            // already arrived.
            const int left =
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, left > 0 ? left : 0) <= 0)
                break;
            char chunk[4096];
            const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
            // An orderly end and a reset both count as closed.
            if (n <= 0) {
                if (closed)
                    *closed = true;
                return got;
            }
            got.append(chunk, static_cast<size_t>(n));
        }
        // Here the time ran out with the connection still open.
        if (closed)
            *closed = false;
        return got;
    }

    int fd = -1;
    bool connected = false;
};

// "HTTP/1.1 " is nine characters long, so atol starts at the status and stops at the space after
// it. An empty or foreign answer gives 0, which equals no expected status.
long statusOf(const std::string &answer)
{
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atol(answer.c_str() + 9) : 0;
}

// Reads the VmRSS line of Linux's /proc; atol skips the blanks after the six-character label. The
// result is -1 if the process or the line is missing.
long residentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Leaves starting the service to each test, because the options differ.
class ServiceAbuseTest : public HeadlessTest
{
  protected:
    // Returns only path and query, so it fits both a full URL and a raw request line. The name is
    // not encoded and must need no escaping.
    std::string submission(const std::string &name, int score)
    {
        return "/games/vividura/highscore.php?action=submit&level=1&best=1&version=2.0.1&name=" + name +
               "&score=" + std::to_string(score) +
               "&code=" + std::to_string(scoreCode(name.c_str(), score, DefaultKey));
    }
    ServiceProcess service;
};

// Checks first that each kind of oversized or malformed request gets its own status and is then
// disconnected, and afterwards that large floods do not make the process grow.
TEST_F(ServiceAbuseTest, OversizedRequestsAreRefusedWithoutTakingMemory)
{
    ASSERT_TRUE(service.start());
    const struct {
        std::string head;
        long status;
    } cases[] = {
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000\r\n\r\n", 413},
        {"GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", 413},
        {"GET /" + std::string(5000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
        {"GET / HTTP/1.1\r\n" + std::string(60, 'x').replace(0, 0, "") + ": y\r\n" +
             [] {
                 // A hundred short lines come to about 1.4 kB, so this case tests the number of
                 // header lines, while the 20000-byte cookie tests their size.
                 std::string lines;
                 for (int i = 0; i < 100; ++i)
                     lines += "X-Line-" + std::to_string(i) + ": y\r\n";
                 return lines;
             }() +
             "\r\n",
         431},
        {"GET / HTTP/1.1\r\nCookie: " + std::string(20000, 'c') + "\r\n\r\n", 431},
        {"DELETE / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"NONSENSE\r\n\r\n", 400},
    };
    for (const auto &c : cases) {
        RawClient client(service.port);
        ASSERT_TRUE(client.connected);
        // The result is ignored: the service may refuse and close before it has read everything.
        client.send(c.head);
        bool closed = false;
        const std::string answer = client.readUntilClosed(10000, &closed);
        EXPECT_EQ(statusOf(answer), c.status) << c.head.substr(0, 60);
        // A refusal must also end the connection, or the rest of the oversized request could keep
        // arriving.
        EXPECT_TRUE(closed) << c.head.substr(0, 60);
    }
    // Four bodies of 100 MB and 50 MB of header lines are each cut off at the door.
    const long before = residentKilobytes(service.pid);
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i) {
        senders.emplace_back([&] {
            RawClient client(service.port);
            client.send("POST / HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n");
            // A block is 1 MiB, so a hundred of them exceed the announced 100000000 bytes. The
            // loop ends early once the service hangs up.
            const std::string block(1 << 20, 'b');
            for (int mb = 0; mb < 100 && client.send(block); ++mb) {
            }
        });
        senders.emplace_back([&] {
            RawClient client(service.port);
            std::string lines;
            // Each line is 52 bytes, so 20000 make about 1 MB and 50 rounds about 52 MB, and the
            // empty line that would end the header never comes.
            for (int k = 0; k < 20000; ++k)
                lines += "X-Filler: " + std::string(40, 'h') + "\r\n";
            client.send("GET / HTTP/1.1\r\n");
            for (int round = 0; round < 50 && client.send(lines); ++round) {
            }
        });
    }
    for (std::thread &sender : senders)
        sender.join();
    const long after = residentKilobytes(service.pid);
    // Guards against the -1 of an unreadable status, which would make the difference below
    // meaningless.
    ASSERT_GT(before, 0);
    // Up to 600 MB is on offer from the eight senders, against 32 MB of allowed growth.
    EXPECT_LT(after - before, 32 * 1024) << "resident " << before << " kB before, " << after << " kB after";
    EXPECT_EQ(httpGet(service.url() + "/healthz").status, 200);
}

// Silent and trickling connections are opened first, then honest readers run for seven seconds.
// Every honest request must succeed within a second, and the service must have dropped all 250
// abusers by itself.
TEST_F(ServiceAbuseTest, IdleAndSlowConnectionsDoNotStarveHonestReaders)
{
    ASSERT_TRUE(service.start());
    // 200 silent connections and 50 that send a byte of a header every 300 ms, from addresses of
    // their own, while 50 honest clients keep reading the table.
    std::vector<std::unique_ptr<RawClient>> idle;
    // Fifty from each address, below the cap of connections from one address: all of them are held.
    const char *const idleFrom[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    for (int i = 0; i < 200; ++i)
        idle.push_back(std::make_unique<RawClient>(service.port, idleFrom[i / 50]));
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 50; ++i)
        slow.push_back(std::make_unique<RawClient>(service.port, "127.0.0.6"));
    std::atomic<bool> done{false};
    // At one byte per 300 ms the header takes more than 20 seconds, so it is still unfinished when
    // the readers stop. The gaps are far below five seconds, so only a limit on the whole header
    // can end these connections.
    std::thread trickle([&] {
        const std::string head = "GET /games/vividura/highscore.php?action=get HTTP/1.1\r\nHost: x\r\nX-Pad: "
                                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n\r\n";
        for (size_t at = 0; at < head.size() && !done.load(); ++at) {
            for (auto &client : slow)
                client->send(head.substr(at, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });

    std::atomic<int> slowest{0};
    std::atomic<int> failed{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> readers;
    // Longer than the service's five-second time-out, so that it must also have let the abusers go.
    const auto until = Clock::now() + std::chrono::seconds(7);
    for (int r = 0; r < 50; ++r) {
        readers.emplace_back([&] {
            // Each thread has a handle of its own, since a curl handle must not be used by two
            // threads at once. NOSIGNAL keeps libcurl's time-outs from using signals, which do not
            // suit a threaded program.
            CURL *curl = curl_easy_init();
            std::string body;
            curl_easy_setopt(curl, CURLOPT_URL, (service.url() + "/games/vividura/highscore.php?action=get").c_str());
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
            // The plus turns the lambda into a plain function pointer, which the variadic
            // curl_easy_setopt needs.
            curl_easy_setopt(
                curl, CURLOPT_WRITEFUNCTION, +[](char *, size_t size, size_t count, void *) { return size * count; });
            while (Clock::now() < until) {
                const auto sent = Clock::now();
                // Stays 0 when the transfer itself fails, so that counts as a failed request too.
                long status = 0;
                if (curl_easy_perform(curl) == CURLE_OK)
                    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
                const int ms = static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
                if (status != 200)
                    ++failed;
                ++answered;
                // Keeps the maximum without a lock: a failed exchange reloads seen, and the loop
                // ends once the stored value is at least ms.
                int seen = slowest.load();
                while (ms > seen && !slowest.compare_exchange_weak(seen, ms)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            curl_easy_cleanup(curl);
        });
    }
    // Once an honest client is answered, every abuser (connected before it) has been accepted:
    // none was turned away, so the time-outs are what must deal with them.
    while (answered.load() == 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int turnedAway = 0;
    for (auto &client : idle) {
        bool closed = false;
        // A bound of 0 only looks at the current state and does not wait for the time-out to
        // strike.
        client->readUntilClosed(0, &closed);
        turnedAway += closed;
    }
    EXPECT_EQ(turnedAway, 0);
    for (std::thread &reader : readers)
        reader.join();
    // By now, with the slow ones still trickling, the service has closed the silent and the slow
    // connections on its own.
    int closedIdle = 0, closedSlow = 0;
    // Checked before done is set, so the trickle is still running and these closings are the
    // service's doing.
    for (auto &client : slow) {
        bool closed = false;
        client->readUntilClosed(100, &closed);
        closedSlow += closed;
    }
    done.store(true);
    // Must be joined before slow goes out of scope, as the thread uses its clients.
    trickle.join();
    for (auto &client : idle) {
        bool closed = false;
        client->readUntilClosed(2000, &closed);
        closedIdle += closed;
    }
    EXPECT_EQ(failed.load(), 0);
    EXPECT_GT(answered.load(), 50);
    EXPECT_LT(slowest.load(), 1000) << "an honest request waited " << slowest.load() << " ms";
    EXPECT_EQ(closedIdle, 200);
    EXPECT_EQ(closedSlow, 50);
}

// Fills one address's allowance of five and expects a further connection from it to be closed
// without a byte, while another address and the five themselves are still served.
TEST_F(ServiceAbuseTest, ConnectionsFromOneAddressAreCapped)
{
    ASSERT_TRUE(service.start({"--max-connections-per-address", "5"}));
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 5; ++i)
        held.push_back(std::make_unique<RawClient>(service.port, "127.0.0.5"));
    // Once the five are accepted the sixth is closed unanswered; others are still served.
    bool closed = false;
    // A connect can succeed before the service has accepted the five, so an attempt that is not
    // closed is repeated with a new connection.
    for (int attempt = 0; attempt < 50 && !closed; ++attempt) {
        RawClient extra(service.port, "127.0.0.5");
        extra.send("GET /healthz HTTP/1.1\r\n\r\n");
        const std::string answer = extra.readUntilClosed(5000, &closed);
        if (closed) {
            EXPECT_EQ(answer, "");
        }
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(httpGet(service.url() + "/healthz").status, 200);
    // Asks for the connection to be closed, so that the read ends with the answer and not at its
    // bound.
    held.front()->send("GET /healthz HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusOf(held.front()->readUntilClosed(5000)), 200);
}

// With the default limit the first ten submissions pass and the other 90 get 429. Each has its own
// name and score, so none is a replay. The test relies on all hundred being sent before the limit
// lets another one through.
TEST_F(ServiceAbuseTest, SubmissionsPastTheRateLimitAreRefusedAndStoreNothing)
{
    ASSERT_TRUE(service.start());
    std::vector<long> statuses;
    for (int i = 0; i < 100; ++i)
        statuses.push_back(httpGet(service.url() + submission("P" + std::to_string(i), 100 + i)).status);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(statuses[i], i < 10 ? 200 : 429) << "submission " << i;
    // Reading is not limited.
    EXPECT_EQ(httpGet(service.url() + "/games/vividura/highscore.php?action=get").status, 200);
    const std::vector<StoredRow> rows = storedRows(Engine::Sqlite, "scores.db");
    ASSERT_EQ(rows.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rows[i].name, "P" + std::to_string(i));
}

TEST_F(ServiceAbuseTest, BehindATrustedProxyTheLimitCountsEachForwardedClient)
{
    ASSERT_TRUE(service.start({"--trusted-proxy", "127.0.0.1", "--rate-limit", "2", "--log", "access.log"}));
    int serial = 0;
    const auto send = [&](const char *from, const std::string &forwarded) {
        RawClient client(service.port, from);
        client.send("GET " + submission("F" + std::to_string(serial), serial) +
                    " HTTP/1.1\r\nX-Forwarded-For: " + forwarded + "\r\nConnection: close\r\n\r\n");
        // Makes every submission a new one, so that a 200 cannot come from a replay.
        ++serial;
        return statusOf(client.readUntilClosed(10000));
    };
    // The proxy's own address is shared by all; the address it appended last is the client's.
    EXPECT_EQ(send("127.0.0.1", "10.9.9.9, 192.0.2.1"), 200);
    EXPECT_EQ(send("127.0.0.1", "10.8.8.8, 192.0.2.1"), 200);
    EXPECT_EQ(send("127.0.0.1", "192.0.2.1"), 429);
    EXPECT_EQ(send("127.0.0.1", "192.0.2.2"), 200);
    // Anyone else's header is not believed: a client cannot escape the limit by naming others.
    EXPECT_EQ(send("127.0.0.7", "192.0.2.3"), 200);
    EXPECT_EQ(send("127.0.0.7", "192.0.2.4"), 200);
    EXPECT_EQ(send("127.0.0.7", "192.0.2.5"), 429);
    service.stop();
    std::ifstream log("access.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(" 192.0.2.1 \"GET "), std::string::npos) << text;
    EXPECT_EQ(text.find(" 192.0.2.3 "), std::string::npos) << text;
}

TEST_F(ServiceAbuseTest, StopsPromptlyWhileASlowClientHangsOn)
{
    // A time-out of 60 seconds cannot release the slow client within the five allowed below, so a
    // prompt stop must come from the signal alone.
    ASSERT_TRUE(service.start({"--timeout", "60"}));
    RawClient slow(service.port, "127.0.0.6");
    slow.send("GET /games/vividura/highscore.php?action=get HTTP/1.1\r\nHost:");
    RawClient idle(service.port, "127.0.0.6");
    // An answer to this later connection shows that the two before it have been accepted, so the
    // signal finds them open.
    ASSERT_EQ(httpGet(service.url() + "/healthz").status, 200);
    const pid_t pid = service.pid;
    const auto signalled = Clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    // WNOHANG with a deadline keeps a service that ignores the signal from blocking the whole test
    // run.
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() - signalled < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double seconds = std::chrono::duration<double>(Clock::now() - signalled).count();
    ASSERT_EQ(ended, pid) << "still running " << seconds << " s after SIGTERM";
    // The child has been reaped here, so its pid may be reused and must not be signalled or waited
    // for again through service.
    service.pid = -1;
    // Demands a normal exit with code 0; death by the signal itself would not count.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(seconds, 5.0);
}

} // namespace
