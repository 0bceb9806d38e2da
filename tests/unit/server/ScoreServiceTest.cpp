/*
 * Runs the real score service and checks its HTTP answers from outside. The fixture starts a fresh
 * service for each test; submit() builds a request with its check value, table() fetches the
 * listing, and storedNames() bypasses the service to read the database file. Expected listings
 * come from tableOf(), which pads to 100 rows. The last test starts its own service, to pass
 * command-line options.
 */
#include <sqlite3.h>
#include <string>

#include "HeadlessTest.h"
#include "ServiceProcess.h"
#include "highscores/ScoreCode.h"

namespace
{

const char *const DefaultKey = "vividura-open-table";

class ScoreServiceTest : public HeadlessTest
{
  protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        ASSERT_TRUE(service.start()) << "cannot start " << ServiceProcess::executable();
    }
    void TearDown() override
    {
        // The service is stopped before the base fixture's own TearDown, so it no longer runs
        // while that does its work.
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
        // The check value is computed from the raw name while the query carries the
        // percent-encoded one, so the two agree only if the service decodes the name first.
        return httpGet(scoresUrl("action=submit&name=" + encodedName + "&score=" + std::to_string(score) +
                                 "&version=2.0.1&level=" + std::to_string(level) +
                                 "&code=" + std::to_string(scoreCode(name.c_str(), score, key)) +
                                 "&best=" + std::to_string(best)));
    }

    std::string table() { return httpGet(scoresUrl("action=get")).body; }

    // The names as the database holds them, read with SQLite itself.
    std::vector<std::string> storedNames()
    {
        std::vector<std::string> names;
        sqlite3 *db = nullptr;
        // The relative path matches the --db default in ServiceProcess::start(), so test and
        // service must share a working directory. A failed open or prepare gives an empty list.
        if (sqlite3_open_v2("scores.db", &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *query = nullptr;
            sqlite3_prepare_v2(db, "SELECT name FROM scores ORDER BY id", -1, &query, nullptr);
            // Reading a blob with its byte count keeps bytes that are not valid UTF-8, and would
            // keep an embedded NUL.
            while (query && sqlite3_step(query) == SQLITE_ROW)
                names.emplace_back(static_cast<const char *>(sqlite3_column_blob(query, 0)),
                                   sqlite3_column_bytes(query, 0));
            sqlite3_finalize(query);
        }
        // SQLite wants the handle closed even after a failed open; closing or finalizing a null
        // pointer does nothing.
        sqlite3_close(db);
        return names;
    }

    ServiceProcess service;
};

TEST_F(ScoreServiceTest, AnswersTheVersionAndAnEmptyTable)
{
    const HttpAnswer version = httpGet(service.url() + "/games/vividura/version.php?action=version");
    EXPECT_EQ(version.status, 200);
    EXPECT_EQ(version.body, "2.0.1");
    const HttpAnswer empty = httpGet(scoresUrl("action=get"));
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, tableOf("", 0));
    // An action that the addressed script does not know is a bad request, even if the other script
    // knows it.
    EXPECT_EQ(httpGet(scoresUrl("action=drop")).status, 400);
    EXPECT_EQ(httpGet(service.url() + "/games/vividura/version.php?action=get").status, 400);
}

TEST_F(ScoreServiceTest, StoresCheckedSubmissionsAndListsThemBestFirst)
{
    EXPECT_EQ(submit("Bob", "Bob", 300, 2, 9).status, 200);
    EXPECT_EQ(submit("Ann", "Ann", 500, 3, 14).status, 200);
    EXPECT_EQ(submit("Cy", "Cy", 300, 1, 4).status, 200);
    // name / best chain / level / score; equal scores in the order they came.
    EXPECT_EQ(table(), tableOf("Ann/14/3/500/Bob/9/2/300/Cy/4/1/300/", 3));
}

TEST_F(ScoreServiceTest, RejectedSubmissionsStoreNothing)
{
    // These fields are valid in each case, so the status depends on the name, score or code alone.
    const std::string good = "&version=2.0.1&level=1&best=1";
    const std::string code = std::to_string(scoreCode("Ann", 500, DefaultKey));
    // A well-formed request whose code does not match gets 403, a malformed or out-of-range one
    // 400. The cases with score -5 and with the 20-character name carry matching codes, so it is
    // the limits that refuse them, not the check value.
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
    };
    for (const auto &c : cases)
        EXPECT_EQ(httpGet(scoresUrl(c.query)).status, c.status) << c.query;
    // Name and score are in order here; only the key differs.
    EXPECT_EQ(submit("Ann", "Ann", 500, 1, 1, "another key").status, 403);
    EXPECT_EQ(table(), tableOf("", 0));
    EXPECT_TRUE(storedNames().empty());
}

// The first name is 18 characters long, within the limit that refuses 20. Slashes separate the
// fields of a listing, so they turn into underscores there, while the database keeps them. The
// third name holds single 0xE9 bytes, which are not valid UTF-8.
TEST_F(ScoreServiceTest, NamesAreStoredVerbatimAndCannotBreakTheTable)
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
    int score = 1000;
    std::string expected;
    std::vector<std::string> names;
    for (const auto &c : cases) {
        EXPECT_EQ(submit(c.name, c.encoded, score, 1, 2).status, 200) << c.encoded;
        expected += c.listed + "/2/1/" + std::to_string(score) + "/";
        names.push_back(c.name);
        // Falling scores (1000, 990, 980) make the best-first listing follow the order of
        // submission, which is also the id order of storedNames().
        score -= 10;
    }
    EXPECT_EQ(storedNames(), names);
    EXPECT_EQ(table(), tableOf(expected, 3));
}

TEST_F(ScoreServiceTest, ListsOnlyTheBestHundred)
{
    for (int i = 0; i < 105; ++i)
        ASSERT_EQ(submit("P" + std::to_string(i), "P" + std::to_string(i), i * 10, 1, 0).status, 200);
    const std::string listed = table();
    int fields = 0;
    for (char c : listed)
        fields += c == '/';
    // Each row ends its four fields with a slash, so 100 rows give 400.
    EXPECT_EQ(fields, 400);
    // The scores run from 0 for P0 to 1040 for P104. The best hundred are P104 down to P5 with 50
    // points; P4 with 40 is the first left out. rfind() from position 0 tests for a prefix.
    EXPECT_EQ(listed.rfind("P104/0/1/1040/", 0), 0u);
    EXPECT_NE(listed.find("/P5/0/1/50/"), std::string::npos);
    EXPECT_EQ(listed.find("/P4/"), std::string::npos);
}

using ServiceOptionsTest = HeadlessTest;

TEST_F(ServiceOptionsTest, VersionAndKeyComeFromTheCommandLine)
{
    // The file ends in a newline but the code below is computed without it, so the service must
    // drop it from the key.
    writeFile("key", "secret from file\n");
    ServiceProcess service;
    ASSERT_TRUE(service.start({"--db", "other.db", "--version", "2.0.2", "--key-file", "key"}));
    EXPECT_EQ(httpGet(service.url() + "/games/vividura/version.php?action=version").body, "2.0.2");
    // Neither version nor best is sent, and the request is still accepted when the key is right.
    const std::string base = service.url() + "/games/vividura/highscore.php?action=submit&name=Ann&score=5&level=1";
    EXPECT_EQ(httpGet(base + "&code=" + std::to_string(scoreCode("Ann", 5, DefaultKey))).status, 403);
    EXPECT_EQ(httpGet(base + "&code=" + std::to_string(scoreCode("Ann", 5, "secret from file"))).status, 200);
    service.stop();
}

} // namespace
