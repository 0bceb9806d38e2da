/*
 * Checks how HighScores loads and saves data/hsc, a sequence of 32-byte records. The usual path is
 * to write a file or start without one, call loadLocal, set the current score in the game globals,
 * call saveLocal, and then examine the raw bytes or a reloaded table. The file need not be in rank
 * order: a new score is written behind the first lower row, and the next load sorts it into place.
 * The failure tests make the save fail in two ways and expect the old file to survive both.
 */
#include <allegro.h>
#include <cctype>
#include <climits>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HighScoresFixture.h"
#include "app/Game.h"

namespace
{

using ScoreFileTest = HighScoresFixture;

// Lets a test list only the leading scores; the remaining rows are expected to be 0.
std::vector<int> withZeros(std::vector<int> scores)
{
    scores.resize(HighScores::LocalRows, 0);
    return scores;
}

int recordScore(const std::string &file, int index)
{
    int score;
    // The score follows the 20-byte name, so record 3 is read from byte 3 * 32 + 20 = 116. Copying
    // avoids reading an int through a pointer that may not be aligned.
    std::memcpy(&score, file.data() + index * 32 + 20, 4);
    return score;
}

TEST_F(ScoreFileTest, FirstHighScoreWithoutAFileWritesTwentyOneRecordsAndReloadsToOneRow)
{
    scores->loadLocal();
    EXPECT_EQ(localScores(), withZeros({}));
    setScore(120);
    game.level = 4;
    std::strcpy(game.playerName, "Ann");
    EXPECT_EQ(scores->localRank(120), 0);

    EXPECT_TRUE(scores->saveLocal());
    const std::string file = readFile("data/hsc");
    // Twenty table rows plus the new record make 21 * 32 = 672 bytes.
    ASSERT_EQ(file.size(), 21u * 32);
    // The empty row 0 is the first row that 120 beats, and the new record goes behind that row, so
    // it comes second in the file.
    EXPECT_EQ(file.substr(0, 32), record("", 0, 0.0f, 0));
    EXPECT_EQ(file.substr(32, 32), record("Ann", 120, 1.9f, 4));
    for (int i = 2; i < 21; ++i)
        EXPECT_EQ(file.substr(i * 32, 32), record("", 0, 0.0f, 0)) << "record " << i;

    scores->loadLocal();
    EXPECT_EQ(localScores(), withZeros({120}));
    EXPECT_STREQ(scores->localRow(0).name, "Ann");
    EXPECT_EQ(scores->localRow(0).level, 4);
    EXPECT_FLOAT_EQ(scores->localRow(0).version, 1.9f);
}

TEST_F(ScoreFileTest, ZeroPointsAreOfferedARowButNotWritten)
{
    scores->loadLocal();
    setScore(0);
    // A row of 0 does not outrank an equal score, so place 0 is offered. The false from saveLocal
    // then means that no record was added; the twenty table rows are still written.
    EXPECT_EQ(scores->localRank(0), 0);
    EXPECT_FALSE(scores->saveLocal());
    EXPECT_EQ(readFile("data/hsc").size(), 20u * 32);
    scores->loadLocal();
    EXPECT_EQ(localScores(), withZeros({}));
}

TEST_F(ScoreFileTest, EqualScoreRanksAboveButIsWrittenAfterTheFirstLowerRow)
{
    writeFile("data/hsc", records({300, 100}));
    scores->loadLocal();
    setScore(100);
    // For the rank an equal score counts as beaten, so 100 gets place 1. For writing, the row must
    // be strictly lower, which is first true of the empty row 2, so the record lands at index 3.
    EXPECT_EQ(scores->localRank(100), 1);
    EXPECT_TRUE(scores->saveLocal());
    const std::string file = readFile("data/hsc");
    ASSERT_EQ(file.size(), 21u * 32);
    EXPECT_EQ(recordScore(file, 0), 300);
    EXPECT_EQ(recordScore(file, 1), 100);
    EXPECT_EQ(recordScore(file, 2), 0);
    EXPECT_EQ(recordScore(file, 3), 100); // the new record, after the first empty row
    scores->loadLocal();
    EXPECT_EQ(localScores(), withZeros({300, 100, 100}));
}

// The scores of the file are in record order; the expected ones are the leading rows after
// loading, with zeros understood behind them.
struct LoadCase {
    const char *what;
    std::vector<int> file;
    std::vector<int> expected;
};

class ScoreFileLoadTest : public HighScoresFixture, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(ScoreFileLoadTest, PlacesEveryRecordByTheReplacementRule)
{
    writeFile("data/hsc", records(GetParam().file));
    scores->loadLocal();
    EXPECT_EQ(localScores(), withZeros(GetParam().expected));
}

// The end value is included when the steps land on it: range(200, 10, -10) gives the twenty values
// 200 down to 10. The step must not be 0, since v would then never advance.
std::vector<int> range(int from, int to, int step)
{
    std::vector<int> out;
    for (int v = from; step > 0 ? v <= to : v >= to; v += step)
        out.push_back(v);
    return out;
}

std::vector<int> concat(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lists of twenty or more fill the table, so a further record has to displace a row or be dropped.
// The last case sends INT_MIN and INT_MAX through the same comparison, and only INT_MAX may get a
// row.
INSTANTIATE_TEST_SUITE_P(
    Records, ScoreFileLoadTest,
    ::testing::Values(
        // The row of 15 follows the row of 10 and, being above it, takes its place.
        LoadCase{"fifteen replaces ten", concat(range(200, 10, -10), {15}), concat(range(200, 20, -10), {15})},
        // Twenty-five rising records keep the twenty highest.
        LoadCase{"twenty-five records", range(10, 250, 10), range(250, 60, -10)},
        // Read last, 95 lies less than 10 below the lowest row (100) and still replaces it...
        LoadCase{"within ten below", concat(range(290, 100, -10), {95}), concat(range(290, 110, -10), {95})},
        // ...while 90, exactly 10 below, is dropped.
        LoadCase{"ten below", concat(range(290, 100, -10), {90}), range(290, 100, -10)},
        // With free rows, a score just below zero still gets in; one 10 or more below does not.
        LoadCase{"slightly negative", {-5}, concat(std::vector<int>(19, 0), {-5})},
        LoadCase{"negative", {50, -20}, {50}}, LoadCase{"int limits", {INT_MIN, INT_MAX, INT_MIN}, {INT_MAX}}),
    [](const ::testing::TestParamInfo<LoadCase> &info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "int limits"
        // becomes "int_limits". The results must also differ from one another.
        std::string name = info.param.what;
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST_F(ScoreFileTest, RowsAreWrittenBackByteForByteWithTheirVersion)
{
    // Versions this program never writes must survive a save unchanged.
    std::string file = record("Old", 700, 1.25f, 9) + record("Older", 650, 0.5f, 8);
    writeFile("data/hsc", file);
    scores->loadLocal();
    setScore(10);
    EXPECT_TRUE(scores->saveLocal());
    const std::string saved = readFile("data/hsc");
    // Both old rows outrank the new 10, so they stay the first two records, 2 * 32 = 64 bytes,
    // with the versions 1.25 and 0.5 intact.
    EXPECT_EQ(saved.substr(0, 64), file);
}

TEST_F(ScoreFileTest, BadFilesLoadWithinTheirFields)
{
    // Names without a NUL keep 19 characters; a cut record keeps the previous record's tail.
    std::string noNul = record("", 40, 1.9f, 2);
    // Overwrites all 20 bytes of the name field, so that no terminator is left in it.
    std::memset(&noNul[0], 'N', 20);
    // The first 24 bytes hold the complete name and score but neither version nor level.
    std::string cut = record("Cut", 60, 1.9f, 0).substr(0, 24);
    writeFile("data/hsc", record("First", 50, 1.9f, 7) + noNul + cut);
    scores->loadLocal();
    EXPECT_EQ(localScores(), withZeros({60, 50, 40}));
    EXPECT_STREQ(scores->localRow(0).name, "Cut");
    EXPECT_EQ(scores->localRow(0).level, 2) << "the level of the record before the cut one";
    EXPECT_EQ(std::string(scores->localRow(2).name), std::string(19, 'N'));

    // Apart from the empty file, no length here is a multiple of 32, and the contents are junk.
    // Only general rules can be checked then: names end within 20 bytes and scores never rise from
    // one row to the next.
    const std::string oddSizes[] = {"", std::string(1, '\x7f'), std::string(31, '\xff'), std::string(33, 'x'),
                                    std::string(1000, '\xa5')};
    for (const std::string &bytes : oddSizes) {
        writeFile("data/hsc", bytes);
        scores->loadLocal();
        for (int i = 0; i < HighScores::LocalRows; ++i)
            EXPECT_LT(std::strlen(scores->localRow(i).name), 20u) << bytes.size() << " bytes";
        for (int i = 1; i < HighScores::LocalRows; ++i)
            EXPECT_GE(scores->localRow(i - 1).score, scores->localRow(i).score) << bytes.size() << " bytes";
    }
}

TEST_F(ScoreFileTest, FailedSaveLeavesTheOldFile)
{
    const std::string old = records({500, 400});
    writeFile("data/hsc", old);
    scores->loadLocal();
    setScore(450);

    // The temporary file cannot be created.
    ASSERT_EQ(mkdir("data/hsc.new", 0755), 0);
    EXPECT_FALSE(scores->saveLocal());
    EXPECT_EQ(readFile("data/hsc"), old);
    rmdir("data/hsc.new");

    // The disk fills up in the middle of the write.
    struct rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error instead, and saveLocal gets to return false.
    void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // 100 bytes hold three records and part of a fourth, far less than a full save. Only the soft
    // limit is lowered, so the process may raise it again afterwards.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = scores->saveLocal();
    // The limit applies to the whole process, so it and the signal handler are restored before the
    // checks run.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile("data/hsc"), old);
    EXPECT_NE(access("data/hsc.new", F_OK), 0) << "no half-written file is left behind";
    EXPECT_EQ(localScores(), withZeros({500, 400})) << "the table in memory is unchanged";

    // With room again the same save goes through.
    EXPECT_TRUE(scores->saveLocal());
    scores->loadLocal();
    EXPECT_EQ(localScores(), withZeros({500, 450, 400}));
}

} // namespace
