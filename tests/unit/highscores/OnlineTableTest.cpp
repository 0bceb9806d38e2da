/*
 * Tests the online side of HighScores: splitting a server response into table rows, comparing the
 * version answer, building the submission URL, and holding back when online scores are off or the
 * version is refused. The table tests start from rows filled with marker values, so a field the
 * parser wrote can be told from one it left alone. The last tests compare the SHA-256 and HMAC
 * code with known digests and check that the value from scoreCode depends on key, name and score.
 */
#include <allegro.h>
#include <climits>
#include <cstring>

#include "HighScoresFixture.h"
#include "app/Game.h"
#include "board/Board.h"
#include "highscores/ScoreCode.h"
#include "highscores/Sha256.h"

namespace
{

class OnlineTableTest : public HighScoresFixture
{
  protected:
    void SetUp() override
    {
        HighScoresFixture::SetUp();
        // Marks rows the response should leave alone.
        for (int k = 0; k < HighScores::OnlineRows; ++k) {
            HighScoreEntry &row = scores->onlineRow(k);
            std::strcpy(row.name, "old");
            std::strcpy(row.info, "i");
            row.level = 77;
            row.score = 7;
        }
    }

    void expectRow(int k, const char *name, const char *info, int level, int score)
    {
        const HighScoreEntry &row = scores->onlineRow(k);
        EXPECT_STREQ(row.name, name) << "row " << k;
        EXPECT_STREQ(row.info, info) << "row " << k;
        EXPECT_EQ(row.level, level) << "row " << k;
        EXPECT_EQ(row.score, score) << "row " << k;
    }

    void expectUntouchedFrom(int first)
    {
        // Starting at 0 asserts that the whole table still holds the markers from SetUp; a higher
        // start allows changes in the rows before it.
        for (int k = first; k < HighScores::OnlineRows; ++k)
            expectRow(k, "old", "i", 77, 7);
    }
};

TEST_F(OnlineTableTest, FillsRowsFromGroupsOfFourFields)
{
    scores->parseOnline("Ann/x/3/500/Bob/y/2/300/");
    expectRow(0, "Ann", "x", 3, 500);
    expectRow(1, "Bob", "y", 2, 300);
    expectUntouchedFrom(2);
}

TEST_F(OnlineTableTest, IgnoresTextAfterTheLastSlash)
{
    // A field counts only once its slash arrives, so the trailing "Bob" is dropped and row 1 keeps
    // its markers.
    scores->parseOnline("Ann/x/3/500/Bob");
    expectRow(0, "Ann", "x", 3, 500);
    expectUntouchedFrom(1);
}

TEST_F(OnlineTableTest, CutGroupKeepsTheFieldsItLacks)
{
    // The group ends after two fields: name and info are replaced, while level 77 and score 7
    // remain from SetUp.
    scores->parseOnline("Ann/x/");
    expectRow(0, "Ann", "x", 77, 7);
    expectUntouchedFrom(1);
}

TEST_F(OnlineTableTest, SlashAfterASlashBelongsToTheNextField)
{
    // Only the very first field can be empty.
    scores->parseOnline("/x/3/500/A//4/600/");
    expectRow(0, "", "x", 3, 500);
    // After "A/" the next slash directly follows another one, so it becomes part of the info,
    // which reads "/4". That shifts 600 into the level, and the score keeps its marker 7.
    expectRow(1, "A", "/4", 600, 7);
    expectUntouchedFrom(2);
}

TEST_F(OnlineTableTest, MalformedResponsesStayWithinTheTable)
{
    scores->parseOnline("");
    expectUntouchedFrom(0);
    // Without a slash no field is ever completed, so no row changes.
    scores->parseOnline("no slash at all");
    expectUntouchedFrom(0);

    std::string many;
    // Group i carries the score 100000 - i, so row 99 must end with 99901. The thousands of groups
    // that follow must neither overwrite these rows nor run past the table.
    for (int i = 0; i < 5000; ++i)
        many += "N" + std::to_string(i) + "/i/1/" + std::to_string(100000 - i) + "/";
    scores->parseOnline(many.c_str());
    expectRow(0, "N0", "i", 1, 100000);
    expectRow(99, "N99", "i", 1, 99901);

    // Overlong fields are cut to 19 characters of name and 9 of info. Numbers too large for an int
    // end at INT_MAX or INT_MIN instead of wrapping.
    const std::string longName(5000, 'n'), longInfo(3000, 'q'), longNumber(400, '9');
    scores->parseOnline((longName + "/" + longInfo + "/" + longNumber + "/-" + longNumber + "/").c_str());
    expectRow(0, std::string(19, 'n').c_str(), std::string(9, 'q').c_str(), INT_MAX, INT_MIN);

    // Every byte value but NUL and '/' may turn up in a name; it is kept as it came.
    std::string binary;
    for (int c = 1; c < 256; ++c)
        if (c != '/')
            binary.push_back(static_cast<char>(c));
    // Neither "x7" nor "abc" starts with a digit, so both number fields read as 0 and replace the
    // markers.
    scores->parseOnline((binary.substr(0, 19) + "/\x01\x02/x7/abc/").c_str());
    expectRow(0, binary.substr(0, 19).c_str(), "\x01\x02", 0, 0);
}

TEST_F(OnlineTableTest, VersionAnswerMatchesOnItsFirstFiveCharacters)
{
    // Text after "2.0.1" does not matter, be it a newline or a suffix. An answer shorter than five
    // characters fails, and a leading space is not skipped.
    const struct {
        const char *answer;
        bool matches;
    } cases[] = {{"2.0.1", true}, {"2.0.1\n", true}, {"2.0.1-beta and more", true}, {"2.0.2", false}, {"2.0", false},
                 {"", false},     {" 2.0.1", false}};
    for (const auto &c : cases)
        EXPECT_EQ(HighScores::isCurrentVersion(c.answer), c.matches) << '"' << c.answer << '"';
}

TEST_F(OnlineTableTest, NoRequestWhileOnlineScoresAreOff)
{
    // The fixture's SetUp has set allow_online to 0, so neither call may raise its flag, and five
    // updates must leave the markers in place.
    scores->requestTable();
    scores->requestVersion();
    EXPECT_FALSE(scores->tableRequested);
    EXPECT_FALSE(scores->versionRequested);
    tick(5);
    expectUntouchedFrom(0);
}

struct SubmissionCase {
    const char *typed;
    int points;
    const char *sentName;
    const char *encodedName;
    int sentScore;
};

TEST_F(OnlineTableTest, SubmissionSendsTheNameAndScoreTheCheckValueCovers)
{
    // The first two values of a case are the input, the other three what is sent. A space becomes
    // an underscore, an empty name becomes "bad_data", and negative points go out as 0. Characters
    // with a meaning in a URL and bytes above 127 are percent-encoded; '~', '.' and '-' stay as
    // they are.
    const SubmissionCase cases[] = {
        {"Big Al", 900, "Big_Al", "Big_Al", 900},
        {"", 50, "bad_data", "bad_data", 50},
        {"Zed", -20, "Zed", "Zed", 0},
        {"a&b=c?d/e%f+g~h.i-j", 1, "a&b=c?d/e%f+g~h.i-j", "a%26b%3Dc%3Fd%2Fe%25f%2Bg~h.i-j", 1},
        {"\xe9t\xe9", 2, "\xe9t\xe9", "%E9t%E9", 2},
    };
    game.level = 12;
    game.board->bestChain = 31;
    for (const SubmissionCase &c : cases) {
        std::memset(game.playerName, 0, sizeof(game.playerName));
        std::strcpy(game.playerName, c.typed);
        setScore(c.points);
        // The check value is computed over the name after substitution but before
        // percent-encoding, and over the score after it is raised to 0. Using the typed name or
        // the raw points would give a code that does not fit the URL.
        const int code = scoreCode(c.sentName, c.sentScore, settings->score_key);
        const std::string expected = std::string(settings->online_url) +
                                     "/games/vividura/highscore.php?action=submit&name=" + c.encodedName +
                                     "&score=" + std::to_string(c.sentScore) +
                                     "&version=2.0.1&level=12&code=" + std::to_string(code) + "&best=31";
        EXPECT_EQ(scores->submissionUrl(), expected) << c.typed;
    }
}

TEST_F(OnlineTableTest, RefusedVersionWritesTheErrorLineAndSendsNothing)
{
    scores->versionOk = false;
    scores->submit();
    EXPECT_EQ(readFile("errlog"), "ERROR:  Version incompatibility.  Please go to https://vividura.example to get the "
                                  "most recent version.\n");
    // The rows are cleared first, so the -1 below cannot come from the marker scores of 7
    // outranking 0.
    setOnlineScores({});
    EXPECT_EQ(scores->onlineRank(0), -1) << "no online place while the version is refused";
}

// The length counts bytes, so the text has twice as many characters. The high half of a byte comes
// first: 0xBA gives "ba".
std::string hex(const uint8_t *bytes, int length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < length; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

TEST(ScoreCode, HashesAgreeWithPublishedVectors)
{
    uint8_t digest[Sha256::DigestSize];
    // The 56-byte message leaves no room in its 64-byte block for the padding byte and the 8-byte
    // length, so finishing it takes a second block. The million bytes exercise a long run of full
    // blocks.
    const struct {
        std::string message;
        const char *sha;
    } hashes[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto &h : hashes) {
        Sha256 sha;
        sha.add(h.message.data(), h.message.size());
        sha.finish(digest);
        EXPECT_EQ(hex(digest, 32), h.sha) << h.message.size() << " bytes";
    }
    // HMAC, RFC 4231 cases 2 and 6 (a key longer than a block).
    Sha256::hmac("Jefe", 4, "what do ya want for nothing?", 28, digest);
    EXPECT_EQ(hex(digest, 32), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    const std::string longKey(131, '\xaa');
    const char *message = "Test Using Larger Than Block-Size Key - Hash Key First";
    Sha256::hmac(longKey.data(), longKey.size(), message, std::strlen(message), digest);
    EXPECT_EQ(hex(digest, 32), "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(ScoreCode, IsNonNegativeAndTiedToKeyNameAndScore)
{
    // The same arguments must give the same code; after that one argument changes at a time, which
    // shows that key, name and score each take part.
    const int base = scoreCode("Ann", 500, "key");
    EXPECT_GE(base, 0);
    EXPECT_EQ(scoreCode("Ann", 500, "key"), base);
    EXPECT_NE(scoreCode("Ann", 501, "key"), base);
    EXPECT_NE(scoreCode("Anne", 500, "key"), base);
    EXPECT_NE(scoreCode("Ann", 500, "other key"), base);
    // A name cannot borrow digits from the score.
    EXPECT_NE(scoreCode("Al1", 2, "key"), scoreCode("Al", 12, "key"));
    // A sweep over many scores can catch a negative result that a single sample would miss.
    for (int score = 0; score < 2000; ++score)
        ASSERT_GE(scoreCode("x", score, "key"), 0);
}

} // namespace
