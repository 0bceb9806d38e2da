/*
 * Points the game's online high scores at a local server that misbehaves, then checks what the
 * game shows, logs and still waits for. A test swaps settings->online_url, allows online play,
 * starts a request and polls with a deadline until it ends. The URL is a malloc'd string, so each
 * swap frees the old one and stores a strdup copy. OnlineRequest::busy is static and outlives a
 * HighScores object, so tests that leave a request hanging stop the server and wait for the flag
 * to clear.
 */
#include <allegro.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "HighScoresFixture.h"
#include "LoopbackSocketServer.h"
#include "app/Game.h"
#include "highscores/ErrorLog.h"
#include "highscores/OnlineRequest.h"

namespace
{

// errcode is the curl result expected in the log. bodyArrives says that a complete row gets
// through before the transfer fails, so the table shows it in spite of the error.
struct FailureCase {
    const char *what;
    int behaviour; // a LoopbackSocketServer::Behaviour, or -1 for nothing listening
    int errcode;
    bool bodyArrives;
};

class OnlineFailureTest : public HighScoresFixture, public ::testing::WithParamInterface<FailureCase>
{
  protected:
    // Puts the default URL back for every case, including one that ended early on a failed ASSERT.
    void TearDown() override
    {
        free(settings->online_url);
        settings->online_url = strdup(DefaultOnlineUrl);
        HighScoresFixture::TearDown();
    }
};

TEST_P(OnlineFailureTest, GameGoesOnAndLogsTheFailedTransfer)
{
    const FailureCase &c = GetParam();
    std::unique_ptr<LoopbackSocketServer> server;
    // Stays in use only for the case without a server, where the connection is refused.
    std::string url = "http://127.0.0.1:" + std::to_string(LoopbackSocketServer::closedPort());
    if (c.behaviour >= 0) {
        server.reset(new LoopbackSocketServer(static_cast<LoopbackSocketServer::Behaviour>(c.behaviour)));
        ASSERT_TRUE(server->listening());
        url = server->url();
    }
    free(settings->online_url);
    settings->online_url = strdup(url.c_str());
    settings->allow_online = 1;
    // Lets the never_answers case end in about a second, well inside the 15 second deadline below.
    online().request().timeoutSeconds = 1;

    // The game-over screen keeps taking keys while the request is out.
    setScore(10);
    scores->requestTable();
    ASSERT_TRUE(online().tableAwaited());
    std::string typed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (OnlineRequest::busy.load() && std::chrono::steady_clock::now() < deadline) {
        // Types one letter per round up to 19, then only ticks, so a long transfer cannot make the
        // typed name grow without end.
        if (typed.size() < 19) {
            typed.push_back('a');
            type("a");
        }
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(OnlineRequest::busy.load()) << "the transfer did not end";
    // One tick for each typed letter and one more, so that the game can catch up with the keys and
    // the ended transfer before its state is compared.
    tick(typed.size() + 1);
    EXPECT_EQ(std::string(screen().playerName()), typed);

    // Compares the whole file, so a second logged error would fail the case too.
    EXPECT_EQ(readFile("errlog"), "ERROR:  curl_easy_perform failed.  errcode = " + std::to_string(c.errcode) + "\n");
    // A failed request is no longer awaited: the next answer cannot be taken for it.
    EXPECT_FALSE(online().tableAwaited());
    EXPECT_EQ(online().running(), OnlineScores::Exchange::None);
    // Both such bodies begin with the whole row "Ann/1/3/500/". What follows, "Bo" or a run of z
    // without a slash, never completes a second row, so row 1 stays unreachable.
    if (c.bodyArrives) {
        EXPECT_STREQ(onlineRow(0).name, "Ann");
        EXPECT_EQ(onlineRow(1).score, HighScoreEntry::UnreachableScore);
        EXPECT_EQ(scores->scoreSheet(true).notice, "");
    } else {
        EXPECT_EQ(onlineRow(0).score, HighScoreEntry::UnreachableScore);
        EXPECT_EQ(scores->scoreSheet(true).notice, "The online table could not be loaded");
    }
}

// The numbers are libcurl's: 7 could not connect, 52 empty reply, 22 HTTP error status, 18 body
// shorter than promised, 23 write callback refused data, 28 timed out.
INSTANTIATE_TEST_SUITE_P(Service, OnlineFailureTest,
                         ::testing::Values(FailureCase{"down", -1, 7, false},
                                           FailureCase{"hangs_up", LoopbackSocketServer::HangUp, 52, false},
                                           FailureCase{"http_error", LoopbackSocketServer::HttpError, 22, false},
                                           FailureCase{"cut_body", LoopbackSocketServer::CutBody, 18, true},
                                           // Beyond the kept size the transfer is given up.
                                           FailureCase{"flood", LoopbackSocketServer::Flood, 23, true},
                                           FailureCase{"never_answers", LoopbackSocketServer::NeverAnswer, 28, false}),
                         [](const ::testing::TestParamInfo<FailureCase> &info) { return info.param.what; });

using OnlineAnswerTest = HighScoresFixture;

// The 301 carries a body that would parse as a row, so showing Ann here would mean that the status
// was ignored.
TEST_F(OnlineAnswerTest, ARedirectIsNoTable)
{
    LoopbackSocketServer redirect(LoopbackSocketServer::Redirect);
    ASSERT_TRUE(redirect.listening());
    free(settings->online_url);
    settings->online_url = strdup(redirect.url().c_str());
    settings->allow_online = 1;
    scores->requestTable();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Keeps ticking while it waits, because running() is the game's own view of the exchange and
    // not the worker's busy flag.
    while (online().running() != OnlineScores::Exchange::None && std::chrono::steady_clock::now() < deadline) {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(online().running(), OnlineScores::Exchange::None);
    EXPECT_EQ(onlineRow(0).score, HighScoreEntry::UnreachableScore) << "the redirect's body is not shown";
    EXPECT_TRUE(online().tableFailed());
    free(settings->online_url);
    settings->online_url = strdup(DefaultOnlineUrl);
}

TEST_F(OnlineAnswerTest, ErrorLogKeepsItsLastThousandLines)
{
    // Long lines, as a service that stays down writes them for hours.
    const std::string padding(140, '.');
    // Writes 2500 lines; with 1000 kept, the survivors are numbers 1500 to 2499.
    for (int i = 0; i < 2500; ++i)
        errorLog((padding + " failure number " + std::to_string(i)).c_str());
    const std::string log = readFile("errlog");
    size_t lines = 0;
    for (char c : log)
        lines += c == '\n';
    EXPECT_EQ(lines, 1000u);
    EXPECT_NE(log.find(" failure number 2499\n"), std::string::npos) << "the newest line is kept";
    EXPECT_EQ(log.find(" failure number 0\n"), std::string::npos) << "the oldest lines are gone";
    EXPECT_EQ(log.compare(0, 8, "ERROR:  "), 0) << "the log starts at a whole line";
}

TEST_F(OnlineAnswerTest, OnlyAScoreThatEarnsAnOnlinePlaceIsSent)
{
    LoopbackSocketServer silent(LoopbackSocketServer::NeverAnswer);
    ASSERT_TRUE(silent.listening());
    free(settings->online_url);
    settings->online_url = strdup(silent.url().c_str());
    settings->allow_online = 1;
    std::string full;
    for (int k = 0; k < HighScores::OnlineRows; ++k)
        full += "P" + std::to_string(k) + "/1/1/" + std::to_string(10000 - k) + "/";
    // The cases count on 100 rows, whose last score is 10000 - 99 = 9901: equalling it earns no
    // place, 9902 does. The case that is sent must stay last, since the silent server leaves its
    // request running and busy would still be true for a case after it.
    const struct {
        int points;
        bool sent;
    } cases[] = {{50, false}, {9901, false}, {9902, true}};
    for (const auto &c : cases) {
        // Reloads the full table so that each case is judged against the same rows.
        online().parse(full.c_str());
        setScore(c.points);
        screen().begin();
        game.resetState(GameState::GameOver);
        tick();
        game.input.enterKey = 1;
        tick();
        game.input.enterKey = 0;
        // A submission starts at once, or never.
        EXPECT_EQ(online().running() == OnlineScores::Exchange::Submission, c.sent) << c.points;
        EXPECT_EQ(OnlineRequest::busy.load(), c.sent) << c.points;
    }
    // Closing the held connection ends the request. The wait below keeps the static busy flag from
    // leaking into the next test.
    silent.stop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (OnlineRequest::busy.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    free(settings->online_url);
    settings->online_url = strdup(DefaultOnlineUrl);
}

using OnlineShutdownTest = HighScoresFixture;

TEST_F(OnlineShutdownTest, ReleaseDoesNotWaitForAHangingRequest)
{
    LoopbackSocketServer silent(LoopbackSocketServer::NeverAnswer);
    ASSERT_TRUE(silent.listening());
    settings->allow_online = 1;
    ASSERT_TRUE(scores->onlineTable().request().get((silent.url() + "/x").c_str()));
    // Shutdown gives up after its short wait and leaves the worker to finish on its own.
    game.highScores.reset();
    // Pointed to the object just destroyed.
    scores = nullptr;
    // Still busy after the reset, which proves that the release returned while the request was
    // hanging.
    EXPECT_TRUE(OnlineRequest::busy.load());
    silent.stop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (OnlineRequest::busy.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(OnlineRequest::busy.load());
    // The fixture frees the game's own at the end; give it a fresh one.
    game.highScores = std::make_unique<HighScores>();
    scores = game.highScores.get();
}

} // namespace
