/*
 * Checks both directions of the talk with the score service. Answers are passed as text to
 * parse(), which cuts them at slashes into name, best, level and score, and the rows are then
 * compared field by field. Because the fixture marks the online rows beforehand, a test can also
 * prove which rows were left alone. The other direction is the submission address with its check
 * value, and the HMAC under that value is tested on its own, without the fixture.
 */
#include <allegro.h>
#include <climits>
#include <cstring>

#include "HighScoresFixture.h"
#include "app/Game.h"
#include "board/Board.h"
#include "highscores/OnlineRequest.h"
#include "highscores/ScoreCode.h"

namespace
{

// Adds marked online rows to the shared fixture. Tests that need empty rows instead call clear()
// before parsing.
class OnlineTableTest : public HighScoresFixture
{
  protected:
    void SetUp() override
    {
        // The base runs first, so the marks are written over whatever it puts into the rows.
        HighScoresFixture::SetUp();
        // Marks rows the response should leave alone.
        for (int k = 0; k < HighScores::OnlineRows; ++k) {
            HighScoreEntry &row = onlineRow(k);
            std::strcpy(row.name, "old");
            std::strcpy(row.info, "i");
            row.level = 77;
            row.score = 7;
        }
    }

    void expectRow(int k, const char *name, const char *info, int level, int score)
    {
        const HighScoreEntry &row = onlineRow(k);
        EXPECT_STREQ(row.name, name) << "row " << k;
        EXPECT_STREQ(row.info, info) << "row " << k;
        EXPECT_EQ(row.level, level) << "row " << k;
        EXPECT_EQ(row.score, score) << "row " << k;
    }

    // The marks fill all four fields, so a write to any one of them shows up.
    void expectUntouchedFrom(int first)
    {
        for (int k = first; k < HighScores::OnlineRows; ++k)
            expectRow(k, "old", "i", 77, 7);
    }
};

TEST_F(OnlineTableTest, FillsRowsFromGroupsOfFourFields)
{
    // Best is kept as text in info, while level and score become numbers.
    online().parse("Ann/4/3/500/Bob/0/2/300/");
    expectRow(0, "Ann", "4", 3, 500);
    expectRow(1, "Bob", "0", 2, 300);
    expectUntouchedFrom(2);
}

TEST_F(OnlineTableTest, IgnoresTextAfterTheLastSlash)
{
    // A field counts once its closing slash has arrived, so "Bob" never starts a row.
    online().parse("Ann/1/3/500/Bob");
    expectRow(0, "Ann", "1", 3, 500);
    expectUntouchedFrom(1);
}

TEST_F(OnlineTableTest, SlashAfterASlashBelongsToTheNextField)
{
    // Only the very first field can be empty; "/4" is no number, so that row takes no place.
    online().parse("/1/3/500/A//4/600/");
    // The second group is cut into "A", "/4" and "600", so it also ends before any score.
    expectRow(0, "", "1", 3, 500);
    expectUntouchedFrom(1);
}

// A row to place between Ann and Bob, and whether it should be kept. The empty score is written as
// a single space, because two slashes in a row would move the second one into the next field.
struct RowCase {
    const char *what;
    const char *row;
    bool kept;
};

TEST_F(OnlineTableTest, RowsThatAreNoScoresTakeNoPlace)
{
    // Each row stands between two good ones; only a good row may land between them.
    const RowCase cases[] = {
        {"good", "Cat/3/2/400/", true},
        {"largest score", "Cat/3/2/2147483646/", true},
        {"score at the empty row's value", "Cat/3/2/2147483647/", false},
        {"score past the int range", "Cat/3/2/99999999999/", false},
        {"negative score", "Cat/3/2/-5/", false},
        {"negative level", "Cat/3/-2/400/", false},
        {"negative best", "Cat/-3/2/400/", false},
        {"letters for a number", "Cat/x/2/400/", false},
        {"digits then letters", "Cat/3/2/400abc/", false},
        {"empty score", "Cat/3/2/ /", false},
        {"the service's own row", "Vividura_Version/0/0/2000000/", false},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.what);
        // clear() removes the marks, so a row that was not filled shows the unreachable score.
        online().clear();
        online().parse((std::string("Ann/1/3/500/") + c.row + "Bob/0/1/300/").c_str());
        expectRow(0, "Ann", "1", 3, 500);
        // A kept row pushes Bob to row 2. A refused one leaves no gap: Bob moves up to row 1 and
        // row 2 stays empty.
        if (c.kept) {
            EXPECT_STREQ(onlineRow(1).name, "Cat");
            expectRow(2, "Bob", "0", 1, 300);
        } else {
            expectRow(1, "Bob", "0", 1, 300);
            EXPECT_EQ(onlineRow(2).score, HighScoreEntry::UnreachableScore);
        }
    }
    // A row cut short fills nothing: no 2147483647 shows up as a score.
    online().clear();
    // Bob has two of the four fields here. His row stays at the unreachable score, and
    // onlineLines() does not list such a row.
    online().parse("Ann/1/3/500/Bob/0/");
    expectRow(0, "Ann", "1", 3, 500);
    EXPECT_EQ(onlineRow(1).score, HighScoreEntry::UnreachableScore);
    EXPECT_EQ(scores->onlineLines().size(), 1u);
}

TEST_F(OnlineTableTest, MalformedResponsesStayWithinTheTable)
{
    online().parse("");
    expectUntouchedFrom(0);
    online().parse("no slash at all");
    expectUntouchedFrom(0);

    // Of the 5000 rows the first 100 fit. The last one kept is N99 with 100000 - 99 = 99901, and
    // the rest must not be written past the table.
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "N" + std::to_string(i) + "/1/1/" + std::to_string(100000 - i) + "/";
    online().parse(many.c_str());
    expectRow(0, "N0", "1", 1, 100000);
    expectRow(99, "N99", "1", 1, 99901);

    // The first group fails on its 400-digit best, so the second one takes row 0, with its name
    // cut to 19 characters. N0 stood there before, so a new answer fills the table from the top
    // again.
    const std::string longName(5000, 'n'), longNumber(400, '9');
    online().parse((longName + "/" + longNumber + "/1/1/" + longName + "/7/7/7/").c_str());
    expectRow(0, std::string(19, 'n').c_str(), "7", 7, 7);

    // Every byte value but NUL and '/' may turn up in a name; it is kept as it came.
    std::string binary;
    for (int c = 1; c < 256; ++c)
        if (c != '/')
            binary.push_back(static_cast<char>(c));
    online().parse((binary.substr(0, 19) + "/2/3/4/").c_str());
    expectRow(0, binary.substr(0, 19).c_str(), "2", 3, 4);
}

// What follows the fifth character, such as a line end, is ignored. "2.0" is too short to match,
// and a leading space shifts the text so that it differs.
TEST_F(OnlineTableTest, VersionAnswerMatchesOnItsFirstFiveCharacters)
{
    const struct {
        const char *answer;
        bool matches;
    } cases[] = {{"2.0.1", true}, {"2.0.1\n", true}, {"2.0.1-beta and more", true}, {"2.0.2", false}, {"2.0", false},
                 {"", false},     {" 2.0.1", false}};
    for (const auto &c : cases)
        EXPECT_EQ(OnlineScores::isCurrentVersion(c.answer), c.matches) << '"' << c.answer << '"';
}

TEST_F(OnlineTableTest, NoRequestWhileOnlineScoresAreOff)
{
    // With online scores off, neither call may start a request or leave the game waiting for one.
    // The ticks afterwards would let a stray answer reach the marked rows.
    scores->requestTable();
    scores->requestVersion();
    EXPECT_FALSE(online().tableAwaited());
    EXPECT_FALSE(online().versionAwaited());
    EXPECT_FALSE(OnlineRequest::busy.load());
    tick(5);
    expectUntouchedFrom(0);
}

// The name and score as the player has them, next to the form in which they are sent.
struct SubmissionCase {
    const char *typed;
    int points;
    const char *encodedName;
    int sentScore;
    int code; // the check value the service computes for the name and score as sent
};

TEST_F(OnlineTableTest, SubmissionSendsTheNameAndScoreTheCheckValueCovers)
{
    // Check values worked out apart from the game (HMAC-SHA256 under the default key).
    const SubmissionCase cases[] = {
        {"Big Al", 900, "Big_Al", 900, 375421372},
        {"", 50, "bad_data", 50, 1561101807},
        {"Zed", -20, "Zed", 0, 698515722},
        {"a&b=c?d/e%f+g~h.i-j", 1, "a%26b%3Dc%3Fd%2Fe%25f%2Bg~h.i-j", 1, 1811658708},
        {"\xe9t\xe9", 2, "%E9t%E9", 2, 2041328047},
    };
    // A space becomes an underscore, an empty name becomes bad_data and a score of -20 is sent as
    // 0. Letters, digits, "~", "." and "-" stay as they are, and other bytes become a percent sign
    // with two hex digits, so 0xE9 is sent as %E9. Since the code is worked out from the sent
    // form, encoding and check value have to change together.
    for (const SubmissionCase &c : cases) {
        const std::string expected = std::string(settings->online_url) +
                                     "/games/vividura/highscore.php?action=submit&name=" + c.encodedName +
                                     "&score=" + std::to_string(c.sentScore) +
                                     "&version=2.0.1&level=12&code=" + std::to_string(c.code) + "&best=31";
        EXPECT_EQ(OnlineScores::submissionUrl(c.typed, c.points, 12, 31), expected) << c.typed;
    }
}

// Writes the high half of each byte first, so 0x0b becomes "0b" with its leading zero.
std::string hex(const unsigned char *bytes, int length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < length; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

TEST(ScoreCode, HmacAgreesWithPublishedVectors)
{
    // RFC 4231 test cases 1, 2, 3 and 6 (the last with a key longer than a block).
    const struct {
        std::string key;
        std::string message;
        const char *mac;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto &c : cases) {
        unsigned char digest[HmacSha256Size];
        // Lengths are passed along with the pointers, so keys and messages need no terminator.
        hmacSha256(c.key.data(), c.key.size(), c.message.data(), c.message.size(), digest);
        EXPECT_EQ(hex(digest, HmacSha256Size), c.mac) << c.message;
    }
}

TEST(ScoreCode, IsNonNegativeAndTiedToKeyNameAndScore)
{
    // The same input has to give the same value, or the service could not work it out again; a
    // change to the key, the name or the score has to alter it.
    const int base = scoreCode("Ann", 500, "key");
    EXPECT_GE(base, 0);
    EXPECT_EQ(scoreCode("Ann", 500, "key"), base);
    EXPECT_NE(scoreCode("Ann", 501, "key"), base);
    EXPECT_NE(scoreCode("Anne", 500, "key"), base);
    EXPECT_NE(scoreCode("Ann", 500, "other key"), base);
    // A name cannot borrow digits from the score.
    EXPECT_NE(scoreCode("Al1", 2, "key"), scoreCode("Al", 12, "key"));
    // If the top bit of the hash reached the sign, about half of the values would be negative, so
    // 2000 scores would hardly miss it.
    for (int score = 0; score < 2000; ++score)
        ASSERT_GE(scoreCode("x", score, "key"), 0);
}

} // namespace
