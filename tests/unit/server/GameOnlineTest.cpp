/*
 * Runs the game's high scores against a service process started afresh for each test, then
 * compares the table that process hands out. Requests run in the background behind the shared flag
 * OnlineRequest::busy, so a test waits for idle before reading the service's table, and ticks the
 * game until its request flags drop before looking at what was taken in. The service URL in the
 * settings is a heap string, freed and replaced on each change.
 */
#include <allegro.h>
#include <chrono>
#include <cstring>
#include <thread>

#include "../highscores/HighScoresFixture.h"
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
    void SetUp() override
    {
        HighScoresFixture::SetUp();
        // The busy flag is shared by all requesters, so a request left running by an earlier test
        // would block the first one here.
        waitForIdle();
        startService();
    }

    void TearDown() override
    {
        // The service stays up until the request ends or the bounded wait runs out, so an orderly
        // request can still get its answer.
        waitForIdle();
        service.stop();
        free(settings->online_url);
        settings->online_url = strdup(DefaultOnlineUrl);
        HighScoresFixture::TearDown();
    }

    void startService(const std::vector<std::string> &options = {})
    {
        // Stopping first lets a test call this again to restart the service with other options.
        service.stop();
        ASSERT_TRUE(service.start(options)) << "cannot start " << ServiceProcess::executable();
        pointAt(service.url());
        settings->allow_online = 1;
    }

    static void pointAt(const std::string &url)
    {
        free(settings->online_url);
        settings->online_url = strdup(url.c_str());
    }

    // Bounded wait for the running request to end (the worker clears the flag as its last act).
    static bool waitForIdle(int seconds = 15)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (OnlineRequest::busy.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The flag is read again, so a request that ends right at the deadline still counts as
        // finished.
        return !OnlineRequest::busy.load();
    }

    // Ticks the game until the awaited answer has been taken in.
    bool tickUntilAnswered()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while ((scores->tableRequested || scores->versionRequested) && std::chrono::steady_clock::now() < deadline) {
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return !scores->tableRequested && !scores->versionRequested;
    }

    std::string serviceTable() { return httpGet(service.url() + "/games/vividura/highscore.php?action=get").body; }

    // Sends the submission URL straight through the requester, without submit(), and waits for
    // idle so that the next call finds no request running.
    void submitDirectly(const char *name, int points)
    {
        std::strcpy(game.playerName, name);
        setScore(points);
        ASSERT_TRUE(scores->requester->send(scores->submissionUrl().c_str()));
        ASSERT_TRUE(waitForIdle());
    }

    ServiceProcess service;
};

TEST_F(GameOnlineTest, LostGameTypesANameAndItReachesTheService)
{
    submitDirectly("Ann", 500);
    submitDirectly("Bob", 300);
    // The last direct submission left "Bob" in the name buffer; typing has to start from an empty
    // one.
    std::memset(game.playerName, 0, sizeof(game.playerName));

    // The game is lost with 400 points: local high score first, online once the table arrives.
    setScore(400);
    game.level = 7;
    game.board->bestChain = 23;
    game.hsKind = 1;
    scores->requestTable();
    EXPECT_TRUE(scores->tableRequested);
    tick();
    ASSERT_TRUE(tickUntilAnswered());
    tick();
    EXPECT_EQ(game.hsKind, 2);
    // 400 falls between the stored 500 and 300, so the place offered is row 1, counted from 0.
    EXPECT_EQ(game.hsRow, 1);
    EXPECT_STREQ(scores->onlineRow(0).name, "Ann");
    EXPECT_EQ(scores->onlineRow(1).score, 300);

    type("Big Al");
    tick(6);
    key[KEY_ENTER] = 1;
    tick();
    key[KEY_ENTER] = 0;
    EXPECT_EQ(game.state, TitleMenu);
    ASSERT_TRUE(waitForIdle());
    // A row reads name, best chain, level, score: 23, 7 and 400 are the values set above, and the
    // space in the name comes back as an underscore.
    EXPECT_EQ(serviceTable(), tableOf("Ann/0/1/500/Big_Al/23/7/400/Bob/0/1/300/", 3));
    EXPECT_EQ(readFile("errlog"), "");
}

TEST_F(GameOnlineTest, FirstScoreOfAnEmptyServiceIsOfferedAndSent)
{
    setScore(50);
    scores->requestTable();
    ASSERT_TRUE(tickUntilAnswered());
    tick();
    EXPECT_EQ(game.hsKind, 2);
    EXPECT_EQ(game.hsRow, 0);
    // The free places are not drawn: the player's row stands alone.
    EXPECT_EQ(scores->onlineEntryLines(0).size(), 1u);

    type("Zoe");
    tick(3);
    key[KEY_ENTER] = 1;
    tick();
    key[KEY_ENTER] = 0;
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(serviceTable(), tableOf("Zoe/0/1/50/", 1));
}

TEST_F(GameOnlineTest, NegativeScoreIsSentAsZeroAndAnEmptyNameAsBadData)
{
    // One submission covers both cases, as no name is typed before it.
    setScore(-20);
    scores->submit();
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(serviceTable(), tableOf("bad_data/0/1/0/", 1));
}

TEST_F(GameOnlineTest, VersionAnswerDecidesWhetherOnlinePlacesAreOffered)
{
    startService({"--version", "2.0.2"});
    scores->requestVersion();
    ASSERT_TRUE(tickUntilAnswered());
    EXPECT_FALSE(scores->versionOk);
    setOnlineScores({});
    // The rank is -1 although the table was just emptied, so it is the version that withholds the
    // place.
    EXPECT_EQ(scores->onlineRank(10), -1);

    // A suffix after 2.0.1 is still accepted, unlike the different number 2.0.2.
    startService({"--version", "2.0.1-rc"});
    scores->requestVersion();
    ASSERT_TRUE(tickUntilAnswered());
    EXPECT_TRUE(scores->versionOk);
}

TEST_F(GameOnlineTest, NothingIsSubmittedWhileARequestRuns)
{
    LoopbackSocketServer silent(LoopbackSocketServer::NeverAnswer);
    ASSERT_TRUE(silent.listening());
    // Only this request goes to the silent server; the settings still point at the real service,
    // whose table would show a submission that slipped through.
    ASSERT_TRUE(scores->requester->get((silent.url() + "/games/vividura/highscore.php?action=get").c_str()));
    ASSERT_TRUE(OnlineRequest::busy.load());
    std::strcpy(game.playerName, "Eve");
    setScore(900);
    scores->submit();
    // Stopping closes the held connection, which ends the request without waiting for its timeout.
    silent.stop();
    ASSERT_TRUE(waitForIdle());
    tick();
    EXPECT_EQ(serviceTable(), tableOf("", 0));
}

} // namespace
