// The service as the game and a browser meet it, against both storage engines.
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "HeadlessTest.h"
#include "ServiceEngines.h"
#include "ServiceProcess.h"
#include "highscores/ScoreCode.h"

namespace
{

// The key a service accepts when it is started without --key-file.
const char *const DefaultKey = "vividura-open-table";

// Takes the name twice: raw for the check value, percent-encoded for the URL. The check value
// covers only name, score and key, so level, best and version can change without making it wrong.
std::string submitQuery(const std::string &name, const std::string &encodedName, int score, int level, int best,
                        const char *key = DefaultKey)
{
    return "action=submit&name=" + encodedName + "&score=" + std::to_string(score) +
           "&version=2.0.1&level=" + std::to_string(level) +
           "&code=" + std::to_string(scoreCode(name.c_str(), score, key)) + "&best=" + std::to_string(best);
}

// Runs each test once per storage engine, with a new database target and a service process of its
// own.
class ScoreServiceTest : public HeadlessTest, public ::testing::WithParamInterface<Engine>
{
  protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so the service runs only inside the
        // environment the base sets up.
        HeadlessTest::SetUp();
        target = newDatabaseTarget(GetParam(), "scores");
        ASSERT_FALSE(target.empty());
        // The rate limit has tests of its own; here many submissions come from one address.
        ASSERT_TRUE(service.start({"--db", target, "--rate-limit", "0"}))
            << "cannot start " << ServiceProcess::executable();
    }
    void TearDown() override
    {
        service.stop();
        HeadlessTest::TearDown();
    }

    std::string scoresUrl(const std::string &query) const
    {
        return service.url() + "/games/vividura/highscore.php?" + query;
    }

    // A submission as the game sends it, with the check value of the given key.
    HttpAnswer submit(const std::string &name, const std::string &encodedName, int score, int level, int best,
                      const char *key = DefaultKey)
    {
        return httpGet(scoresUrl(submitQuery(name, encodedName, score, level, best, key)));
    }

    std::string table() { return httpGet(scoresUrl("action=get")).body; }

    // Reads the database directly and not through the service, so a test can tell what was stored
    // from what the table shows.
    std::vector<std::string> storedNames()
    {
        std::vector<std::string> names;
        for (const StoredRow &row : storedRows(GetParam(), target))
            names.push_back(row.name);
        return names;
    }

    std::string target;
    ServiceProcess service;
};

// Each address knows only its own actions: version.php refuses "get" with 400 just as
// highscore.php refuses "drop".
TEST_P(ScoreServiceTest, AnswersTheVersionAndAnEmptyTable)
{
    const HttpAnswer version = httpGet(service.url() + "/games/vividura/version.php?action=version");
    EXPECT_EQ(version.status, 200);
    EXPECT_EQ(version.body, "2.0.1");
    const HttpAnswer empty = httpGet(scoresUrl("action=get"));
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, tableOf("", 0));
    EXPECT_EQ(httpGet(scoresUrl("action=drop")).status, 400);
    EXPECT_EQ(httpGet(service.url() + "/games/vividura/version.php?action=get").status, 400);
    EXPECT_EQ(httpGet(service.url() + "/healthz").status, 200);
    EXPECT_EQ(httpGet(service.url() + "/nothing-here").status, 404);
}

// The table turns the order of the fields round: Ann is submitted as score 500, level 3, best 14
// and listed as Ann/14/3/500. Bob and Cy tie at 300, and Bob came first.
TEST_P(ScoreServiceTest, StoresCheckedSubmissionsAndListsThemBestFirst)
{
    EXPECT_EQ(submit("Bob", "Bob", 300, 2, 9).status, 200);
    EXPECT_EQ(submit("Ann", "Ann", 500, 3, 14).status, 200);
    EXPECT_EQ(submit("Cy", "Cy", 300, 1, 4).status, 200);
    // name / best chain / level / score; equal scores in the order they came.
    EXPECT_EQ(table(), tableOf("Ann/14/3/500/Bob/9/2/300/Cy/4/1/300/", 3));
}

// Expects 403 for a check value that does not match, 400 for a missing, malformed or out-of-range
// field and 414 for an overlong URL. Some cases with a bad field, such as the empty name, also
// carry a code made for another input and still expect 400, so the fields must be judged before
// the check value.
TEST_P(ScoreServiceTest, RejectedSubmissionsStoreNothing)
{
    const std::string good = "&version=2.0.1&level=1&best=1";
    const std::string code = std::to_string(scoreCode("Ann", 500, DefaultKey));
    // Name, score and code agree here, so a case built on it can fail only through the version,
    // level or best it adds.
    const std::string annAt = "action=submit&name=Ann&score=500&code=" + code;
    const std::string hidden = "Vividura_Version";
    const struct {
        std::string query;
        long status;
    } cases[] = {
        {"action=submit&name=Ann&score=501&code=" + code + good, 403},  // score altered on the way
        {"action=submit&name=Anna&score=500&code=" + code + good, 403}, // name altered on the way
        {"action=submit&name=Ann&score=500&code=" + code + "x" + good, 400},
        {"action=submit&name=Ann&code=" + code + good, 400},
        {"action=submit&name=&score=500&code=" + code + good, 400},
        {"action=submit&name=Ann&score=-5&code=" + std::to_string(scoreCode("Ann", -5, DefaultKey)) + good, 400},
        {"action=submit&name=Ann&score=99999999999&code=" + code + good, 400},
        // A NUL would hide the rest of the name from the check value.
        {"action=submit&name=Ann%00x&score=500&code=" + code + good, 400},
        {"action=submit&name=" + std::string(20, 'n') +
             "&score=500&code=" + std::to_string(scoreCode(std::string(20, 'n').c_str(), 500, DefaultKey)) + good,
         400},
        // Fields the check value does not cover are held to what a game can send.
        {annAt + "&version=2.0.1&level=0&best=1", 400},
        {annAt + "&version=2.0.1&level=1001&best=1", 400},
        {annAt + "&version=2.0.1&level=1&best=100001", 400},
        {annAt + "&version=2.0.1&level=1&best=2147483647", 400},
        {annAt + "&version=2.0.1&level=1&best=-1", 400},
        {annAt + "&version=" + std::string(100, '9') + "&level=1&best=1", 400},
        {annAt + "&version=" + std::string(8000, '9') + "&level=1&best=1", 414},
        {annAt + "&version=2.0.1%3Cb%3E&level=1&best=1", 400},
        // The game's hidden marker row would hold the first place invisibly.
        {submitQuery(hidden, hidden, 900, 1, 1), 400},
    };
    for (const auto &c : cases)
        EXPECT_EQ(httpGet(scoresUrl(c.query)).status, c.status) << c.query.substr(0, 120);
    // A well-formed submission whose check value was made with the wrong key.
    EXPECT_EQ(submit("Ann", "Ann", 500, 1, 1, "another key").status, 403);
    EXPECT_EQ(table(), tableOf("", 0));
    // Looks past the served table, since a row could be stored and yet not be listed.
    EXPECT_TRUE(storedNames().empty());
    // The limits themselves are allowed.
    EXPECT_EQ(httpGet(scoresUrl(annAt + "&version=2.0.1&level=1000&best=100000")).status, 200);
    // Level 1000 and best 100000 pass where 1001 and 100001 were refused above. The single row
    // also shows that none of the refused cases turned up late.
    EXPECT_EQ(table(), tableOf("Ann/100000/1000/500/", 1));
}

// The slash separates fields in the table, so a name's own slashes are listed as underscores while
// the database keeps them. The \xe9 name is a lone Latin-1 byte, not valid UTF-8, and must come
// back unchanged.
TEST_P(ScoreServiceTest, NamesAreStoredVerbatimAndCannotBreakTheTable)
{
    const struct {
        std::string name;
        std::string encoded;
        std::string listed;
    } cases[] = {
        {"x'); DROP TABLE s;", "x%27%29%3B%20DROP%20TABLE%20s%3B", "x'); DROP TABLE s;"},
        {"a/b/c/d", "a%2Fb%2Fc%2Fd", "a_b_c_d"},
        {"\xe9t\xe9", "%E9t%E9", "\xe9t\xe9"},
    };
    // Falls by 10 for each case (1000, 990, 980), so the best-first listing has the order of
    // submission and the expected table can be built by appending.
    int score = 1000;
    std::string expected;
    std::vector<std::string> names;
    for (const auto &c : cases) {
        EXPECT_EQ(submit(c.name, c.encoded, score, 1, 2).status, 200) << c.encoded;
        expected += c.listed + "/2/1/" + std::to_string(score) + "/";
        names.push_back(c.name);
        score -= 10;
    }
    // Compares with the raw names, so "a/b/c/d" must still have its slashes in storage.
    EXPECT_EQ(storedNames(), names);
    EXPECT_EQ(table(), tableOf(expected, 3));
}

// Player i scores i * 10, from 0 to 1040. The best hundred are P104 down to P5 with 50 points, and
// P4 with 40 is the first to drop out.
TEST_P(ScoreServiceTest, ListsOnlyTheBestHundred)
{
    for (int i = 0; i < 105; ++i)
        ASSERT_EQ(submit("P" + std::to_string(i), "P" + std::to_string(i), i * 10, 1, 0).status, 200);
    const std::string listed = table();
    int fields = 0;
    for (char c : listed)
        fields += c == '/';
    // Four slashes a row make 400 for a hundred rows.
    EXPECT_EQ(fields, 400);
    // rfind with position 0 looks only at the start, so this means "begins with".
    EXPECT_EQ(listed.rfind("P104/0/1/1040/", 0), 0u);
    EXPECT_NE(listed.find("/P5/0/1/50/"), std::string::npos);
    EXPECT_EQ(listed.find("/P4/"), std::string::npos);
}

// Only a submission that repeats an earlier one in full is a replay. A changed level or score
// makes a new row, so 30 repeats and two variants leave three rows. The two scores of 500 are
// listed with level 3 first, as it came first, and the replays did not move it.
TEST_P(ScoreServiceTest, AReplayedSubmissionStoresNothingNew)
{
    // A flaky network retries, an attacker replays: both are answered as the first one was.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(submit("Ann", "Ann", 500, 3, 14).status, 200);
    // Another level, or a score of another game, is a new row.
    EXPECT_EQ(submit("Ann", "Ann", 500, 4, 14).status, 200);
    EXPECT_EQ(submit("Ann", "Ann", 510, 3, 14).status, 200);
    EXPECT_EQ(storedNames().size(), 3u);
    EXPECT_EQ(table(), tableOf("Ann/14/3/510/Ann/14/3/500/Ann/14/4/500/", 3));
}

TEST_P(ScoreServiceTest, PageAndListShowTheRowsWithNamesEscaped)
{
    ASSERT_EQ(submit("<script>x", "%3Cscript%3Ex", 700, 5, 11).status, 200);
    ASSERT_EQ(submit("Ann & \"Bo\"", "Ann%20%26%20%22Bo%22", 300, 2, 6).status, 200);
    const HttpAnswer page = httpGet(service.url() + "/");
    EXPECT_EQ(page.status, 200);
    // Covers the whole page, so this test also fails if the page gets a script element of its own.
    EXPECT_EQ(page.body.find("<script"), std::string::npos);
    EXPECT_NE(page.body.find("<td class=\"name\">&lt;script&gt;x</td><td>11</td><td>5</td><td>700</td>"),
              std::string::npos)
        << page.body;
    EXPECT_NE(page.body.find("<td>2</td><td class=\"name\">Ann &amp; &quot;Bo&quot;</td>"), std::string::npos);
    const HttpAnswer list = httpGet(service.url() + "/api/scores");
    EXPECT_EQ(list.status, 200);
    EXPECT_NE(list.body.find("{\"rank\":1,\"name\":\"\\u003cscript\\u003ex\",\"best\":11,\"level\":5,\"score\":700,"),
              std::string::npos)
        << list.body;
    EXPECT_NE(list.body.find("{\"rank\":2,\"name\":\"Ann \\u0026 \\\"Bo\\\"\",\"best\":6,\"level\":2,\"score\":300,"),
              std::string::npos)
        << list.body;
}

// Puts the engine's name into the test name where GoogleTest would otherwise use an index.
std::string nameOf(const ::testing::TestParamInfo<Engine> &info)
{
    return engineName(info.param);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, ScoreServiceTest, ::testing::Values(Engine::Sqlite, Engine::Postgres), nameOf);

using ServiceOptionsTest = HeadlessTest;

TEST_F(ServiceOptionsTest, VersionAndKeyComeFromTheCommandLine)
{
    // The file ends in a newline, but the check value accepted below is made without it, so the
    // service must strip it from the key.
    writeFile("key", "secret from file\n");
    ServiceProcess service;
    ASSERT_TRUE(service.start({"--db", "other.db", "--version", "2.0.2", "--key-file", "key"}));
    EXPECT_EQ(httpGet(service.url() + "/games/vividura/version.php?action=version").body, "2.0.2");
    // Sends neither version nor best and still expects 200 below, so both are optional.
    const std::string base = service.url() + "/games/vividura/highscore.php?action=submit&name=Ann&score=5&level=1";
    // A key file replaces the default key and does not add to it.
    EXPECT_EQ(httpGet(base + "&code=" + std::to_string(scoreCode("Ann", 5, DefaultKey))).status, 403);
    EXPECT_EQ(httpGet(base + "&code=" + std::to_string(scoreCode("Ann", 5, "secret from file"))).status, 200);
    service.stop();
}

// The log keeps the request line as it was sent, except that the value of code is written as "-".
TEST_F(ServiceOptionsTest, AccessLogHasOneLinePerRequestWithoutTheCheckValue)
{
    ServiceProcess service;
    ASSERT_TRUE(service.start({"--log", "access.log"}));
    const std::string code = std::to_string(scoreCode("Ann", 5, DefaultKey));
    ASSERT_EQ(httpGet(service.url() +
                      "/games/vividura/highscore.php?action=submit&name=Ann&score=5&level=1&code=" + code + "&best=2")
                  .status,
              200);
    ASSERT_EQ(httpGet(service.url() + "/no-such-page").status, 404);
    // Stops the service before the log is read, so that both lines have been written out.
    service.stop();
    std::ifstream file("access.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" 127.0.0.1 \"GET /games/vividura/highscore.php?action=submit&name=Ann&score=5&level=1"
                            "&code=-&best=2\" 200 "),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[0].find(code), std::string::npos);
    EXPECT_NE(lines[1].find("\"GET /no-such-page\" 404 "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("ms"), std::string::npos);
}

// On a POSIX system an unlinked file stays writable through an open descriptor. A service that did
// not check would go on accepting scores into a file that vanishes with its process, so it must
// answer 503 instead.
TEST_F(ServiceOptionsTest, ADeletedDatabaseFailsLoudlyInsteadOfLosingScores)
{
    ServiceProcess service;
    ASSERT_TRUE(service.start());
    const std::string base = service.url() + "/games/vividura/highscore.php?action=submit&level=1&best=1";
    ASSERT_EQ(httpGet(base + "&name=Ann&score=5&code=" + std::to_string(scoreCode("Ann", 5, DefaultKey))).status, 200);
    // scores.db in the working directory is what the service uses when it gets no --db.
    ASSERT_EQ(unlink("scores.db"), 0);
    // Found on the next health check (about a second) or the next submission, whichever comes first.
    long health = 0;
    // Up to 100 rounds with a pause of 100 ms, so about ten seconds before the test gives up.
    for (int wait = 0; wait < 100 && health != 503; ++wait) {
        health = httpGet(service.url() + "/healthz").status;
        if (health != 503)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(health, 503);
    EXPECT_EQ(httpGet(base + "&name=Bob&score=7&code=" + std::to_string(scoreCode("Bob", 7, DefaultKey))).status, 503);
    // The table already served is still readable.
    EXPECT_EQ(httpGet(service.url() + "/games/vividura/highscore.php?action=get").body, tableOf("Ann/1/1/5/", 1));
}

TEST_F(ServiceOptionsTest, TwoServicesOnOnePostgresShowTheSameTableWithinASecond)
{
    // Both processes get the same target, so the database is all they share.
    const std::string target = newDatabaseTarget(Engine::Postgres, "shared");
    ASSERT_FALSE(target.empty());
    ServiceProcess first, second;
    ASSERT_TRUE(first.start({"--db", target}));
    ASSERT_TRUE(second.start({"--db", target}));
    const auto get = [](const ServiceProcess &service) {
        return httpGet(service.url() + "/games/vividura/highscore.php?action=get").body;
    };
    // Puts the name into the URL as it is, so it works only for names that need no encoding.
    const auto send = [](const ServiceProcess &service, const std::string &name, int score) {
        return httpGet(service.url() + "/games/vividura/highscore.php?action=submit&level=2&best=3&name=" + name +
                       "&score=" + std::to_string(score) +
                       "&code=" + std::to_string(scoreCode(name.c_str(), score, DefaultKey)))
            .status;
    };
    ASSERT_EQ(send(first, "Ann", 500), 200);
    ASSERT_EQ(send(second, "Bob", 700), 200);
    // The same submission to the other process is a replay there too: the table is shared.
    ASSERT_EQ(send(second, "Ann", 500), 200);
    const std::string expected = tableOf("Bob/3/2/700/Ann/3/2/500/", 2);
    // The second is counted from the last accepted submission, and both services must show the
    // full table within it.
    const auto acknowledged = std::chrono::steady_clock::now();
    while ((get(first) != expected || get(second) != expected) &&
           std::chrono::steady_clock::now() - acknowledged < std::chrono::seconds(1))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Fetches again outside the loop, so that a failure prints the table the service really gave.
    EXPECT_EQ(get(first), expected);
    EXPECT_EQ(get(second), expected);
    // Three submissions were accepted but only two rows exist: the repeat sent to the other
    // process was recognised there.
    EXPECT_EQ(storedRows(Engine::Postgres, target).size(), 2u);
}

} // namespace
