// A score service that refuses, hangs, floods or breaks off must never hold up the game: the game
// keeps ticking while the service still misbehaves, and takes in only what makes sense.
#include <allegro.h>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "HeadlessTest.h"
#include "app/Game.h"
#include "highscores/HighScores.h"
#include "highscores/OnlineRequest.h"
#include "level/Score.h"

namespace
{

enum class Misbehaviour { Refuses, Hangs, Floods, ClosesMidBody };

struct FaultCase {
    const char *name;
    Misbehaviour misbehaviour;
};

// A loopback service that misbehaves in one way and holds on until the game has ticked (or until
// a generous bound, so that a stalled game fails the test instead of hanging it).
class MisbehavingService
{
  public:
    explicit MisbehavingService(Misbehaviour how) : how(how)
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
        if (how == Misbehaviour::Refuses) {
            // Nobody listens on the port: connections are refused.
            close(listener);
            listener = -1;
            return;
        }
        listen(listener, 4);
        worker = std::thread([this] { serve(); });
    }

    ~MisbehavingService()
    {
        release();
        if (worker.joinable())
            worker.join();
        if (listener >= 0)
            close(listener);
    }

    void release() { released = true; }
    int port = 0;
    std::atomic<bool> connected{false};

  private:
    void holdUntilReleased()
    {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!released && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void serve()
    {
        timeval wait = {20, 0};
        setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0)
            return;
        connected = true;
        char request[2048];
        recv(connection, request, sizeof(request), 0);
        const std::string garbage(64 * 1024, '/');
        switch (how) {
        case Misbehaviour::Hangs:
            holdUntilReleased();
            break;
        case Misbehaviour::Floods: {
            // Ten megabytes of rubbish with slashes and zero bytes in it, the last of it held back.
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10485760\r\n\r\n";
            send(connection, head.data(), head.size(), MSG_NOSIGNAL);
            std::string chunk(64 * 1024, 'x');
            for (size_t i = 0; i < chunk.size(); i += 7)
                chunk[i] = i % 3 ? '/' : '\0';
            size_t sent = 0;
            while (sent + chunk.size() < 10485760u) {
                if (send(connection, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0)
                    break;
                sent += chunk.size();
            }
            holdUntilReleased();
            break;
        }
        case Misbehaviour::ClosesMidBody: {
            const std::string part = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nAnn/x/3/500/Bob/y/2/";
            send(connection, part.data(), part.size(), MSG_NOSIGNAL);
            holdUntilReleased();
            break;
        }
        case Misbehaviour::Refuses:
            break;
        }
        close(connection);
    }

    Misbehaviour how;
    int listener = -1;
    std::thread worker;
    std::atomic<bool> released{false};
};

class OnlineStallTest : public HeadlessTest, public ::testing::WithParamInterface<FaultCase>
{
  protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        loadGameData();
        if (!game.score)
            game.score = std::make_unique<Score>();
        game.resetState(GameState::TitleMenu);
        savedUrl = settings->online_url;
        savedOnline = settings->allow_online;
        settings->allow_online = 1;
    }

    void TearDown() override
    {
        std::free(settings->online_url);
        settings->online_url = savedUrl;
        settings->allow_online = savedOnline;
        HeadlessTest::TearDown();
    }

    char *savedUrl = nullptr;
    int savedOnline = 0;
};

TEST_P(OnlineStallTest, GameKeepsTickingWhileTheServiceMisbehaves)
{
    const FaultCase &fault = GetParam();
    MisbehavingService service(fault.misbehaviour);
    settings->online_url = strdup(("http://127.0.0.1:" + std::to_string(service.port)).c_str());
    HighScores *table = new HighScores;
    table->onlineTable().request().timeoutSeconds = 30;
    table->requestTable();
    ASSERT_TRUE(table->onlineTable().tableAwaited());

    // Ticks of the game while the service holds on to the request: a tick that waited for it would
    // keep these from ending before the service's own bound of 20 seconds.
    if (fault.misbehaviour != Misbehaviour::Refuses) {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!service.connected && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(service.connected) << fault.name;
    }
    const auto started = std::chrono::steady_clock::now();
    bool busyWhileTicking = false;
    for (int tick = 0; tick < 300; ++tick) {
        ++tickCount;
        table->update();
        busyWhileTicking = busyWhileTicking || OnlineRequest::busy.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool tickedWhileHeld = std::chrono::steady_clock::now() - started < std::chrono::seconds(15);
    service.release();
    EXPECT_TRUE(tickedWhileHeld) << fault.name << ": the ticks waited for the service";
    if (fault.misbehaviour == Misbehaviour::Hangs || fault.misbehaviour == Misbehaviour::ClosesMidBody) {
        EXPECT_TRUE(busyWhileTicking) << fault.name << ": the request ended before the service let go";
    }

    // Once the service lets go, the request ends; the rows hold terminated texts whatever came.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (OnlineRequest::busy.load() && std::chrono::steady_clock::now() < bound) {
        ++tickCount;
        table->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ++tickCount;
    table->update();
    EXPECT_FALSE(OnlineRequest::busy.load()) << fault.name;
    for (int k = 0; k < HighScores::OnlineRows; ++k)
        ASSERT_NE(std::memchr(table->onlineTable().row(k).name, '\0', HighScoreEntry::NameSize), nullptr);
    delete table;
}

INSTANTIATE_TEST_SUITE_P(Service, OnlineStallTest,
                         ::testing::Values(FaultCase{"refuses", Misbehaviour::Refuses},
                                           FaultCase{"hangs", Misbehaviour::Hangs},
                                           FaultCase{"floods", Misbehaviour::Floods},
                                           FaultCase{"closes_mid_body", Misbehaviour::ClosesMidBody}),
                         [](const ::testing::TestParamInfo<FaultCase> &info) { return info.param.name; });

} // namespace
