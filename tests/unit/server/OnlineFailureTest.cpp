/*
 * Checks that the game carries on when the online score service is down, broken or silent. Each
 * parameterised case points the settings at a closed port or a LoopbackSocketServer, requests the
 * table, types a name while the transfer runs, then compares the error log and the online rows. A
 * second test releases the scores during a hanging request. Both follow the background transfer
 * through the shared OnlineRequest::busy flag and wait for it to clear.
 */
#include <allegro.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "../highscores/HighScoresFixture.h"
#include "LoopbackSocketServer.h"
#include "app/Game.h"
#include "highscores/OnlineRequest.h"

namespace
{

struct FailureCase {
    const char *what;
    int behaviour; // a LoopbackSocketServer::Behaviour, or -1 for nothing listening
    int errcode;
    // True where part of the body gets through before the failure: the row received is then shown
    // and the table no longer counts as awaited.
    bool bodyArrives;
};

class OnlineFailureTest : public HighScoresFixture, public ::testing::WithParamInterface<FailureCase>
{
  protected:
    void TearDown() override
    {
        // online_url is heap memory that gets freed on each change, so its replacement must come
        // from strdup; a literal here would break the next free().
        free(settings->online_url);
        settings->online_url = strdup(DefaultOnlineUrl);
        HighScoresFixture::TearDown();
    }
};

TEST_P(OnlineFailureTest, GameGoesOnAndLogsTheFailedTransfer)
{
    const FailureCase &c = GetParam();
    std::unique_ptr<LoopbackSocketServer> server;
    std::string url = "http://127.0.0.1:" + std::to_string(LoopbackSocketServer::closedPort());
    if (c.behaviour >= 0) {
        server.reset(new LoopbackSocketServer(static_cast<LoopbackSocketServer::Behaviour>(c.behaviour)));
        ASSERT_TRUE(server->listening());
        url = server->url();
    }
    free(settings->online_url);
    settings->online_url = strdup(url.c_str());
    settings->allow_online = 1;
    // With one second, the never_answers case times out well inside the 15-second deadline below.
    scores->requester->timeoutSeconds = 1;

    // The game-over screen keeps taking keys while the request is out.
    setScore(10);
    scores->requestTable();
    ASSERT_TRUE(scores->tableRequested);
    std::string typed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (OnlineRequest::busy.load() && std::chrono::steady_clock::now() < deadline) {
        // One key per pass, 19 at most. The number of passes depends on how fast the case fails,
        // so typed records what the name must be.
        if (typed.size() < 19) {
            typed.push_back('a');
            type("a");
        }
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(OnlineRequest::busy.load()) << "the transfer did not end";
    // One tick more than the keys typed, so that keys still queued can reach the name before it is
    // compared.
    tick(typed.size() + 1);
    EXPECT_EQ(std::string(game.playerName), typed);

    // The whole file is compared, so a second log line would fail the test as well.
    EXPECT_EQ(readFile("errlog"), "ERROR:  curl_easy_perform failed.  errcode = " + std::to_string(c.errcode) + "\n");
    if (c.bodyArrives) {
        EXPECT_FALSE(scores->tableRequested);
        EXPECT_STREQ(scores->onlineRow(0).name, "Ann");
        EXPECT_EQ(scores->onlineRow(1).score, HighScoreEntry::UnreachableScore);
    } else {
        EXPECT_TRUE(scores->tableRequested) << "the table is still awaited";
        EXPECT_EQ(scores->onlineRow(0).score, HighScoreEntry::UnreachableScore);
    }
}

// The numbers are libcurl results: 7 cannot connect, 52 empty reply, 22 HTTP error status, 18 body
// shorter than promised, 23 write callback refused data, 28 timeout.
INSTANTIATE_TEST_SUITE_P(Service, OnlineFailureTest,
                         ::testing::Values(FailureCase{"down", -1, 7, false},
                                           FailureCase{"hangs_up", LoopbackSocketServer::HangUp, 52, false},
                                           FailureCase{"http_error", LoopbackSocketServer::HttpError, 22, false},
                                           FailureCase{"cut_body", LoopbackSocketServer::CutBody, 18, true},
                                           // Beyond the kept size the transfer is given up.
                                           FailureCase{"flood", LoopbackSocketServer::Flood, 23, true},
                                           FailureCase{"never_answers", LoopbackSocketServer::NeverAnswer, 28, false}),
                         [](const ::testing::TestParamInfo<FailureCase> &info) { return info.param.what; });

using OnlineShutdownTest = HighScoresFixture;

TEST_F(OnlineShutdownTest, ReleaseDoesNotWaitForAHangingRequest)
{
    LoopbackSocketServer silent(LoopbackSocketServer::NeverAnswer);
    ASSERT_TRUE(silent.listening());
    settings->allow_online = 1;
    ASSERT_TRUE(scores->requester->get((silent.url() + "/x").c_str()));
    // Shutdown gives up after its short wait and leaves the worker to finish on its own.
    scores->release();
    EXPECT_TRUE(OnlineRequest::busy.load());
    // Closing the held connection ends the transfer, which lets the worker clear busy.
    silent.stop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (OnlineRequest::busy.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(OnlineRequest::busy.load());
    // The fixture releases again at the end; give it a fresh object.
    delete scores;
    scores = new HighScores;
}

} // namespace
