/*
 * Runs the game's high score code against a live service process on loopback and checks both what
 * the game takes in and what the service's table then holds. A request runs on a worker while
 * OnlineRequest::busy is set, and its answer reaches the game's state only in a later tick. The
 * tests therefore start a request, tick until nothing is awaited, wait for the worker, and only
 * then read the service's table. Some tests point settings->online_url at a scripted socket server
 * or a closed port to produce silence, delay or refusal.
 */
#include <allegro.h>
#include <chrono>
#include <cstring>
#include <thread>

#include "HighScoresFixture.h"
#include "LoopbackSocketServer.h"
#include "ServiceProcess.h"
#include "app/Game.h"
#include "board/Board.h"
#include "highscores/OnlineRequest.h"

namespace
{

// The game's high scores talking to the real service on loopback.
class GameOnlineTest : public HighScoresFixture
{
  protected:
    // The busy flag is static and so outlives a test; waiting first keeps a request left from an
    // earlier one out of this test.
    void SetUp() override
    {
        HighScoresFixture::SetUp();
        waitForIdle();
        startService();
    }

    void TearDown() override
    {
        // The wait comes before the stop, so a request under way can still finish against a
        // running service.
        waitForIdle();
        service.stop();
        free(settings->online_url);
        settings->online_url = strdup(DefaultOnlineUrl);
        HighScoresFixture::TearDown();
    }

    // Stops the running service first, so a test can call this again with other options. The URL
    // is set anew after each start because it is taken from the process just started.
    void startService(const std::vector<std::string> &options = {})
    {
        service.stop();
        ASSERT_TRUE(service.start(options)) << "cannot start " << ServiceProcess::executable();
        pointAt(service.url());
        settings->allow_online = 1;
    }

    static void pointAt(const std::string &url)
    {
        // The setting owns a malloc'd string, so each replacement must come from strdup for the
        // next free to be valid.
        free(settings->online_url);
        settings->online_url = strdup(url.c_str());
    }

    // Bounded wait for the running request to end (the worker clears the flag as its last act).
    static bool waitForIdle(int seconds = 15)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (OnlineRequest::busy.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Reads the flag again, so false means the request was still running at the deadline. No
        // tick happens here, so an answer that has arrived is not yet taken in.
        return !OnlineRequest::busy.load();
    }

    // Ticks the game until the awaited answer has been taken in.
    bool tickUntilAnswered()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (awaiting() && std::chrono::steady_clock::now() < deadline) {
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return !awaiting();
    }

    bool awaiting()
    {
        // The table or the version can be awaited while another exchange still runs, so all three
        // are checked.
        return online().running() != OnlineScores::Exchange::None || online().tableAwaited() ||
               online().versionAwaited();
    }

    void pressEnter()
    {
        // Enter is held for exactly one tick; left set, the following ticks would see it too.
        game.input.enterKey = 1;
        tick();
        game.input.enterKey = 0;
    }

    // Reads over its own connection, not through OnlineRequest, so it works even while the game's
    // request hangs.
    std::string serviceTable() { return httpGet(service.url() + "/games/vividura/highscore.php?action=get").body; }

    // Goes past submit() and its ticks. The wait at the end frees the one request slot for the
    // next call.
    void submitDirectly(const char *name, int points)
    {
        screen().setPlayerName(name);
        setScore(points);
        ASSERT_TRUE(online().request().send(OnlineScores::submissionUrl(name, points, 1, 0).c_str()));
        ASSERT_TRUE(waitForIdle());
    }

    ServiceProcess service;
};

TEST_F(GameOnlineTest, LostGameTypesANameAndItReachesTheService)
{
    submitDirectly("Ann", 500);
    submitDirectly("Bob", 300);
    screen().setPlayerName("");

    // The game is lost with 400 points: local high score first, online once the table arrives.
    setScore(400);
    game.level = 7;
    game.board->setBestChainForTest(23);
    scores->requestTable();
    EXPECT_TRUE(online().tableAwaited());
    tick();
    ASSERT_TRUE(tickUntilAnswered());
    tick();
    EXPECT_EQ(screen().place(), GameOverScreen::Place::Online);
    // 400 falls between Ann's 500 and Bob's 300, which is row 1 counted from 0.
    EXPECT_EQ(screen().placeRow(), 1);
    EXPECT_STREQ(onlineRow(0).name, "Ann");
    EXPECT_EQ(onlineRow(1).score, 300);

    type("Big Al");
    tick(6);
    game.input.enterKey = 1;
    tick();
    game.input.enterKey = 0;
    EXPECT_EQ(game.state(), GameState::TitleMenu);
    ASSERT_TRUE(waitForIdle());
    // Each row reads name, chain, level, score: chain 23, level 7 and 400 points give
    // Big_Al/23/7/400, with the space sent as an underscore.
    EXPECT_EQ(serviceTable(), tableOf("Ann/0/1/500/Big_Al/23/7/400/Bob/0/1/300/", 3));
    EXPECT_EQ(readFile("errlog"), "");
}

TEST_F(GameOnlineTest, FirstScoreOfAnEmptyServiceIsOfferedAndSent)
{
    setScore(50);
    scores->requestTable();
    ASSERT_TRUE(tickUntilAnswered());
    tick();
    EXPECT_EQ(screen().place(), GameOverScreen::Place::Online);
    EXPECT_EQ(screen().placeRow(), 0);
    // The free places are not drawn: the player's row stands alone.
    EXPECT_EQ(screen().onlineEntryLines(0).size(), 1u);

    type("Zoe");
    tick(3);
    game.input.enterKey = 1;
    tick();
    game.input.enterKey = 0;
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(serviceTable(), tableOf("Zoe/0/1/50/", 1));
}

TEST_F(GameOnlineTest, NegativeScoreIsSentAsZeroAndAnEmptyNameAsBadData)
{
    online().submit("", -20, 1, 0);
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(serviceTable(), tableOf("bad_data/0/1/0/", 1));
}

TEST_F(GameOnlineTest, VersionAnswerDecidesWhetherOnlinePlacesAreOffered)
{
    startService({"--version", "2.0.2"});
    scores->requestVersion();
    ASSERT_TRUE(tickUntilAnswered());
    EXPECT_FALSE(online().versionAccepted());
    // With an empty table a score of 10 would otherwise find a place, so the -1 comes from the
    // refused version.
    setOnlineScores({});
    EXPECT_EQ(online().rankOf(10), -1);
    // A refused version sends nothing and says why.
    online().submit("Eve", 900, 1, 0);
    tick();
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(serviceTable(), tableOf("", 0));
    EXPECT_EQ(readFile("errlog"), "ERROR:  Version incompatibility.  Please go to https://vividura.example to get the "
                                  "most recent version.\n");

    startService({"--version", "2.0.1-rc"});
    scores->requestVersion();
    ASSERT_TRUE(tickUntilAnswered());
    EXPECT_TRUE(online().versionAccepted());
}

TEST_F(GameOnlineTest, ASubmissionWaitsForTheRunningRequestAndIsThenSent)
{
    LoopbackSocketServer silent(LoopbackSocketServer::NeverAnswer);
    ASSERT_TRUE(silent.listening());
    pointAt(silent.url());
    // Long enough that the table request is ended by silent.stop() below and not by its own
    // timeout.
    online().request().timeoutSeconds = 30;
    scores->requestTable();
    ASSERT_TRUE(OnlineRequest::busy.load());
    // The submission is made for the real service while the table request still hangs.
    pointAt(service.url());
    online().submit("Eve", 900, 1, 0);
    EXPECT_EQ(serviceTable(), tableOf("", 0)) << "nothing is sent while a request runs";
    silent.stop();
    ASSERT_TRUE(tickUntilAnswered());
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(serviceTable(), tableOf("Eve/0/1/900/", 1));
}

TEST_F(GameOnlineTest, ServiceDownAtNewGameAndBackAtGameOverStillTakesTheScore)
{
    // New Game asks for the version while nothing listens.
    pointAt("http://127.0.0.1:" + std::to_string(LoopbackSocketServer::closedPort()));
    scores->requestVersion();
    ASSERT_TRUE(tickUntilAnswered());
    EXPECT_TRUE(online().versionAccepted()) << "an unanswered version blocks nothing";

    // The service is back when the game is lost.
    pointAt(service.url());
    setScore(400);
    scores->beginGameOver();
    ASSERT_TRUE(tickUntilAnswered());
    tick();
    ASSERT_EQ(screen().place(), GameOverScreen::Place::Online);
    type("Kim");
    tick(3);
    pressEnter();
    ASSERT_TRUE(tickUntilAnswered());
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(serviceTable(), tableOf("Kim/0/1/400/", 1));
    // Looks for this one message only, so other lines in errlog do not fail the test.
    EXPECT_EQ(readFile("errlog").find("Version incompatibility"), std::string::npos) << readFile("errlog");
}

TEST_F(GameOnlineTest, ASlowVersionAnswerAndTheTableEachLandWhereTheyBelong)
{
    LoopbackSocketServer slow(LoopbackSocketServer::SlowVersion);
    ASSERT_TRUE(slow.listening());
    pointAt(slow.url());
    scores->requestVersion();
    // The game is lost before the version has come.
    setScore(600);
    scores->beginGameOver();
    // Both are awaited at once: the version request is still running while the table is already
    // wanted.
    EXPECT_TRUE(online().versionAwaited());
    EXPECT_TRUE(online().tableAwaited());
    ASSERT_TRUE(tickUntilAnswered());
    EXPECT_TRUE(online().versionAccepted());
    EXPECT_STREQ(onlineRow(0).name, "Ann");
    EXPECT_EQ(onlineRow(0).score, 500);
    // The answer holds one row, so the row after it keeps the score that marks a free place.
    EXPECT_EQ(onlineRow(1).score, HighScoreEntry::UnreachableScore);
    EXPECT_EQ(slow.connections(), 2) << "one request each";
    tick();
    EXPECT_EQ(screen().place(), GameOverScreen::Place::Online);
    EXPECT_EQ(screen().placeRow(), 0);
}

} // namespace
