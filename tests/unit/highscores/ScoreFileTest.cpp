/*
 * Tests the local score table as a file: how data/hsc is loaded, what a save keeps, and what
 * remains when a save fails. Most tests write 32-byte records by hand, load them, save a score and
 * then compare both the table in memory and the file. The failure tests run tryToSave() under a
 * condition that breaks writing, such as a size limit, a read-only folder or a full one. Some of
 * them fork, because two games or a private mount need a process of their own.
 */
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HighScoresFixture.h"
#include "app/Game.h"

namespace
{

using ScoreFileTest = HighScoresFixture;

// Pads a list to the full twenty rows, as empty rows read back as score 0.
std::vector<int> withZeros(std::vector<int> scores)
{
    scores.resize(HighScores::LocalRows, 0);
    return scores;
}

// Both ends are included and the sign of the step gives the direction: range(290, 110, -10) holds
// 19 values. The step must not be 0, or the loop may never end.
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

// GoogleTest accepts letters, digits and underscores in the name of a parameterised test, so other
// characters are replaced. The cast is needed because isalnum is undefined for negative char
// values.
std::string testName(std::string name)
{
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Names in data/ other than the links to the game data: what a save leaves behind.
std::vector<std::string> scoreFilesInData()
{
    std::vector<std::string> names;
    DIR *dir = opendir("data");
    if (!dir)
        return names;
    // Comparing three characters also catches names such as "hsc.new", so a leftover temporary
    // file shows in the list. The order is that of the folder, which does not matter while one
    // name is expected.
    while (dirent *entry = readdir(dir))
        if (std::strncmp(entry->d_name, "hsc", 3) == 0)
            names.push_back(entry->d_name);
    closedir(dir);
    return names;
}

TEST_F(ScoreFileTest, FirstHighScoreWithoutAFileWritesTwentyOneRecordsAndReloadsToOneRow)
{
    scores->loadLocal();
    EXPECT_EQ(localScores(), withZeros({}));
    EXPECT_EQ(local().rankOf(120), 0);

    // The new row is not the first record of the file: an empty one stands before it. That one and
    // the twenty rows make the 21 records.
    EXPECT_TRUE(local().save("Ann", 120, 4));
    const std::string file = readFile("data/hsc");
    ASSERT_EQ(file.size(), 21u * 32);
    EXPECT_EQ(file.substr(0, 32), record("", 0, 0.0f, 0));
    EXPECT_EQ(file.substr(32, 32), record("Ann", 120, 1.9f, 4));
    for (int i = 2; i < 21; ++i)
        EXPECT_EQ(file.substr(i * 32, 32), record("", 0, 0.0f, 0)) << "record " << i;
    EXPECT_EQ(scoreFilesInData(), std::vector<std::string>{"hsc"}) << "no temporary file is left";

    // Loading sorts by score, so the empty record at the front sinks below Ann and she is back in
    // row 0.
    scores->loadLocal();
    EXPECT_EQ(localScores(), withZeros({120}));
    EXPECT_STREQ(localRow(0).name, "Ann");
    EXPECT_EQ(localRow(0).level, 4);
    EXPECT_FLOAT_EQ(localRow(0).version, 1.9f);
}

// The scores in file order and the rows expected after loading, without the trailing zeros.
struct LoadCase {
    const char *what;
    std::vector<int> file;
    std::vector<int> expected;
};

class ScoreFileLoadTest : public HighScoresFixture, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(ScoreFileLoadTest, KeepsTheBestTwentyRecordsWhateverTheirOrder)
{
    writeFile("data/hsc", records(GetParam().file));
    scores->loadLocal();
    EXPECT_EQ(localScores(), withZeros(GetParam().expected));
}

// The best twenty stay whatever comes first: of 10 to 250 in tens, 250 down to 60 remain. In the
// full table 112 goes in below 120, so 110 becomes the last row and 105 drops out. The text of a
// case becomes its test name, with underscores for spaces.
INSTANTIATE_TEST_SUITE_P(
    Records, ScoreFileLoadTest,
    ::testing::Values(
        // The row of 15 follows the row of 10 and, being above it, takes its place.
        LoadCase{"fifteen after ten", concat(range(200, 10, -10), {15}), concat(range(200, 20, -10), {15})},
        LoadCase{"twenty-five rising", range(10, 250, 10), range(250, 60, -10)},
        LoadCase{"twenty-five falling", range(250, 10, -10), range(250, 60, -10)},
        // A record a little below the lowest row never pushes a better one out.
        LoadCase{"a little below the lowest", concat(range(290, 100, -10), {95}), range(290, 100, -10)},
        LoadCase{"best in the middle", concat(concat(range(100, 290, 10), {500}), range(50, 90, 10)),
                 concat({500}, range(290, 110, -10))},
        LoadCase{"full table then a higher one", concat(concat(range(290, 110, -10), {105}), {112}),
                 concat(range(290, 120, -10), {112, 110})},
        // Below every empty row, a negative score takes no place.
        LoadCase{"negative", {50, -20}, {50}}, LoadCase{"int limits", {INT_MIN, INT_MAX, INT_MIN}, {INT_MAX}}),
    [](const ::testing::TestParamInfo<LoadCase> &info) { return testName(info.param.what); });

TEST_F(ScoreFileTest, EqualScoresKeepTheirOrderAndANewOneGoesBelowThem)
{
    // The two rows of 100 must stay in file order although 300 comes after them and moves to the
    // top.
    writeFile("data/hsc", record("First", 100, 1.9f, 1) + record("Second", 100, 1.9f, 2) + record("Top", 300, 1.9f, 3));
    scores->loadLocal();
    EXPECT_STREQ(localRow(0).name, "Top");
    EXPECT_STREQ(localRow(1).name, "First");
    EXPECT_STREQ(localRow(2).name, "Second");
    EXPECT_EQ(local().rankOf(100), 3) << "an equal score is offered the row below its equals";
    EXPECT_TRUE(local().save("Third", 100, 4));
    EXPECT_STREQ(localRow(3).name, "Third");
    EXPECT_STREQ(localRow(1).name, "First");
}

// A table, a score to save and the table expected afterwards.
struct SaveCase {
    const char *what;
    std::vector<int> table;
    int score;
    int offered; // the row the game-over screen offers, -1 for none
    std::vector<int> after;
};

class ScoreSaveTest : public HighScoresFixture, public ::testing::WithParamInterface<SaveCase>
{
};

TEST_P(ScoreSaveTest, TheOfferedPlaceIsExactlyWhatTheSaveKeeps)
{
    const SaveCase &c = GetParam();
    writeFile("data/hsc", records(c.table));
    scores->loadLocal();
    EXPECT_EQ(local().rankOf(c.score), c.offered);
    // save() reports true exactly when rankOf() offered a row, so the screen never promises a
    // place that the file does not keep.
    EXPECT_EQ(local().save("New", c.score, 1), c.offered >= 0);
    // A score that earns no place is refused without an error text; the text is for saves that
    // could not be carried out.
    EXPECT_TRUE(local().error().empty()) << local().error();
    EXPECT_EQ(localScores(), withZeros(c.after)) << "the table after the save";
    scores->loadLocal();
    EXPECT_EQ(localScores(), withZeros(c.after)) << "the file after the save";
    if (c.offered >= 0) {
        EXPECT_STREQ(localRow(c.offered).name, "New");
    }
}

// Nineteen rows from 290 to 110 and one of 105: a full table whose lowest score fits no step of
// ten.
const std::vector<int> fullTable = concat(range(290, 110, -10), {105});

// A score goes below its equals, so a second 105 would be the twenty-first row and is refused,
// while 106 takes row 19. Zero equals the empty rows and therefore finds no place even in an empty
// table.
INSTANTIATE_TEST_SUITE_P(
    Scores, ScoreSaveTest,
    ::testing::Values(SaveCase{"zero on an empty table", {}, 0, -1, {}}, SaveCase{"first score", {}, 120, 0, {120}},
                      SaveCase{"into a table with room", {300, 100}, 200, 1, {300, 200, 100}},
                      SaveCase{"equal to a row", {300, 100}, 100, 2, {300, 100, 100}},
                      SaveCase{"equal to the lowest of a full table", fullTable, 105, -1, fullTable},
                      SaveCase{"below a full table", fullTable, 50, -1, fullTable},
                      SaveCase{"beats only the last row", fullTable, 106, 19, concat(range(290, 110, -10), {106})},
                      SaveCase{"between the last two", fullTable, 112, 18, concat(range(290, 120, -10), {112, 110})},
                      SaveCase{"best of all", fullTable, 1000, 0, concat({1000}, range(290, 110, -10))}),
    [](const ::testing::TestParamInfo<SaveCase> &info) { return testName(info.param.what); });

TEST_F(ScoreFileTest, EachNewScorePushesOutOnlyTheLowestRow)
{
    writeFile("data/hsc", records(fullTable));
    scores->loadLocal();
    // 112 pushes out 105, and then 115 pushes out 110. Had the first save removed more than one
    // row, 112 or 120 would be missing here.
    ASSERT_TRUE(local().save("A", 112, 1));
    ASSERT_TRUE(local().save("B", 115, 1));
    EXPECT_EQ(localScores(), concat(range(290, 120, -10), {115, 112}));
}

TEST_F(ScoreFileTest, RowsAreWrittenBackByteForByteWithTheirVersion)
{
    // Versions this program never writes must survive a save unchanged.
    std::string file = record("Old", 700, 1.25f, 9) + record("Older", 650, 0.5f, 8);
    writeFile("data/hsc", file);
    scores->loadLocal();
    EXPECT_TRUE(local().save("New", 10, 1));
    const std::string saved = readFile("data/hsc");
    EXPECT_EQ(saved.substr(0, 64), file);
    // As with a first score, an empty record stands directly before the new row, so New starts at
    // byte 96 and not at 64.
    EXPECT_EQ(saved.substr(64, 32), record("", 0, 0.0f, 0));
    EXPECT_EQ(saved.substr(96, 32), record("New", 10, 1.9f, 1));
}

TEST_F(ScoreFileTest, BadFilesLoadWithinTheirFields)
{
    // Names without a NUL keep 19 characters; a cut record keeps the previous record's tail.
    std::string noNul = record("", 40, 1.9f, 2);
    std::memset(&noNul[0], 'N', 20);
    // Twenty-four bytes reach past the name and score but not as far as the level, so Cut has 60
    // points and takes level 2 from the record read before it.
    std::string cut = record("Cut", 60, 1.9f, 0).substr(0, 24);
    writeFile("data/hsc", record("First", 50, 1.9f, 7) + noNul + cut);
    scores->loadLocal();
    EXPECT_EQ(localScores(), withZeros({60, 50, 40}));
    EXPECT_STREQ(localRow(0).name, "Cut");
    EXPECT_EQ(localRow(0).level, 2) << "the level of the record before the cut one";
    EXPECT_EQ(std::string(localRow(2).name), std::string(19, 'N'));

    // The sizes lie around one record of 32 bytes, and 1000 bytes are 31 records and a part. Their
    // contents mean nothing, so only the rules are checked: names end within their field and
    // scores never rise down the table.
    const std::string oddSizes[] = {"", std::string(1, '\x7f'), std::string(31, '\xff'), std::string(33, 'x'),
                                    std::string(1000, '\xa5')};
    for (const std::string &bytes : oddSizes) {
        writeFile("data/hsc", bytes);
        scores->loadLocal();
        for (int i = 0; i < HighScores::LocalRows; ++i)
            EXPECT_LT(std::strlen(localRow(i).name), 20u) << bytes.size() << " bytes";
        for (int i = 1; i < HighScores::LocalRows; ++i)
            EXPECT_GE(localRow(i - 1).score, localRow(i).score) << bytes.size() << " bytes";
    }
}

TEST_F(ScoreFileTest, AFifoInPlaceOfTheFileIsAnEmptyTable)
{
    ASSERT_EQ(mkfifo("data/hsc", 0644), 0);
    // Opening a FIFO for reading would wait for a writer forever: the load must come back.
    scores->loadLocal();
    EXPECT_EQ(localScores(), withZeros({}));
}

TEST_F(ScoreFileTest, TwoGamesSavingInTurnKeepBothRows)
{
    writeFile("data/hsc", records({300}));
    // Two real processes, both with the table loaded before either saves; A saves, then B.
    int toChild[2][2], fromChild[2][2];
    pid_t children[2];
    const char *names[] = {"Alice", "Bob"};
    const int points[] = {200, 100};
    // Each child loads the table, reports with one byte and then waits for a byte back. Both
    // tables are therefore out of date by the time the second child saves, and that save has to
    // take in the row the first one wrote.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(pipe(toChild[i]), 0);
        ASSERT_EQ(pipe(fromChild[i]), 0);
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            ScoreTable table;
            table.load();
            char signal = 'L';
            (void)!write(fromChild[i][1], &signal, 1);
            if (read(toChild[i][0], &signal, 1) != 1)
                _exit(3);
            const bool saved = table.save(names[i], points[i], 1);
            // _exit ends the child at once; returning would let it go on running the parent's
            // tests.
            _exit(saved ? 0 : 1);
        }
    }
    char signal;
    // Both reports have to arrive before either child is released, or Bob might load a table that
    // already holds Alice.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(read(fromChild[i][0], &signal, 1), 1) << "process " << i << " loaded";
    for (int i = 0; i < 2; ++i) {
        (void)!write(toChild[i][1], "S", 1);
        int status = -1;
        // Waiting for the exit before the next release puts the saves in a fixed order.
        ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << names[i] << " saved";
        for (int fd : {toChild[i][0], toChild[i][1], fromChild[i][0], fromChild[i][1]})
            close(fd);
    }
    scores->loadLocal();
    EXPECT_EQ(localScores(), withZeros({300, 200, 100}));
    EXPECT_STREQ(localRow(1).name, "Alice");
    EXPECT_STREQ(localRow(2).name, "Bob");
}

// The old table, a score that earns a place, and what the save said.
struct FailedSave {
    bool saved;
    std::string error;
    bool oldTableIntact;
    std::vector<std::string> leftInData;
};

// Returns its findings as a value instead of using assertions, because it also runs in forked
// children, whose test failures would not reach the parent. The file is expected to hold 500 and
// 400 already, so 450 earns a place and a refusal can only come from the writing.
FailedSave tryToSave(const std::string &old)
{
    ScoreTable table;
    table.load();
    FailedSave result;
    result.saved = table.save("New", 450, 1);
    result.error = table.error();
    std::string now;
    if (FILE *file = std::fopen("data/hsc", "rb")) {
        char chunk[256];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
            now.append(chunk, got);
        std::fclose(file);
    }
    // Both copies count: the bytes in the file and the rows in memory. If the new row had stayed
    // in memory after the failure, row 1 would be 450.
    result.oldTableIntact = now == old && table.row(0).score == 500 && table.row(1).score == 400;
    result.leftInData = scoreFilesInData();
    return result;
}

TEST_F(ScoreFileTest, AFailedSaveSaysWhyAndKeepsTheOldTable)
{
    const std::string old = records({500, 400});

    // The table's name is taken by a directory.
    ASSERT_EQ(mkdir("data/hsc", 0755), 0);
    ScoreTable blocked;
    EXPECT_FALSE(blocked.save("New", 450, 1));
    EXPECT_EQ(blocked.error(), std::strerror(EISDIR));
    EXPECT_EQ(scoreFilesInData(), std::vector<std::string>{"hsc"}) << "the temporary file is removed";
    // The directory has to go before a regular file can take its name.
    ASSERT_EQ(rmdir("data/hsc"), 0);

    // The file grows past what the process may write in the middle of the save.
    writeFile("data/hsc", old);
    struct rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Passing the size limit raises SIGXFSZ, which by default kills the process. Ignored, it lets
    // the write fail with EFBIG instead.
    void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // A table takes 21 * 32 = 672 bytes, so 100 stops the save partway. Only the soft limit is
    // lowered, as it may be raised again without special rights.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const FailedSave full = tryToSave(old);
    // Limit and signal handler apply to the whole process, so they are put back before anything is
    // checked or reported.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(full.saved);
    EXPECT_EQ(full.error, std::strerror(EFBIG));
    EXPECT_TRUE(full.oldTableIntact);
    EXPECT_EQ(full.leftInData, std::vector<std::string>{"hsc"});

    // With room again the same save goes through.
    scores->loadLocal();
    EXPECT_TRUE(local().save("New", 450, 1));
    EXPECT_EQ(localScores(), withZeros({500, 450, 400}));
}

TEST_F(ScoreFileTest, PlantedLinksAreReplacedNeverFollowed)
{
    const std::string old = records({500, 400});
    writeFile("outside", "not a score table");
    writeFile("outside2", old);
    // A link under the old temporary name, and the table itself a link to a file elsewhere.
    ASSERT_EQ(symlink("../outside", "data/hsc.new"), 0);
    ASSERT_EQ(symlink("../outside2", "data/hsc"), 0);
    // Loading does read through the link, which is why 500 and 400 appear; the save is what must
    // not write through it.
    scores->loadLocal();
    EXPECT_EQ(localScores(), withZeros({500, 400}));
    EXPECT_TRUE(local().save("New", 450, 1));
    EXPECT_EQ(readFile("outside"), "not a score table");
    EXPECT_EQ(readFile("outside2"), old);
    struct stat info;
    // lstat looks at the name itself; stat would follow a link and report a regular file in either
    // case.
    ASSERT_EQ(lstat("data/hsc", &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link is replaced by the new table";
    scores->loadLocal();
    EXPECT_EQ(localScores(), withZeros({500, 450, 400}));
}

// Runs body in a child process with a mount namespace of its own (root only), so the small file
// systems it mounts vanish with it. The child's answer comes back as text.
std::string inOwnMounts(const std::function<std::string()> &body)
{
    int answer[2];
    if (pipe(answer) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        std::string text;
        // A new namespace alone may still pass mounts on to the parent, so everything from the
        // root down is made private first. Without the rights for this the answer is "SKIP".
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            text = "SKIP";
        else
            text = body();
        (void)!write(answer[1], text.data(), text.size());
        _exit(0);
    }
    // The parent closes its own writing end, or the read loop below would never see the end of the
    // data.
    close(answer[1]);
    std::string text;
    char chunk[256];
    ssize_t got;
    while ((got = read(answer[0], chunk, sizeof(chunk))) > 0)
        text.append(chunk, got);
    close(answer[0]);
    int status;
    // The child is collected after its answer is read; waiting first could hang if the text filled
    // the pipe.
    waitpid(child, &status, 0);
    return text;
}

// Joins the result with bars, as in "refused|reason|intact|hsc ", with a space after each file
// name, including the last.
std::string describe(const FailedSave &result)
{
    std::string leftover;
    for (const std::string &name : result.leftInData)
        leftover += name + " ";
    return std::string(result.saved ? "saved" : "refused") + "|" + result.error + "|" +
           (result.oldTableIntact ? "intact" : "changed") + "|" + leftover;
}

TEST_F(ScoreFileTest, ReadOnlyOrFullDataFolderRefusesTheSaveAndSaysWhy)
{
    const std::string old = records({500, 400});
    // Mounts a small file system over data/, which hides what was there, so the old table is
    // written again. The result of fclose counts because buffered bytes may not reach the file
    // until then.
    const auto mountData = [&](const char *options) {
        if (mount("tmpfs", "data", "tmpfs", 0, options) != 0)
            return false;
        FILE *file = std::fopen("data/hsc", "wb");
        if (!file)
            return false;
        std::fwrite(old.data(), 1, old.size(), file);
        return std::fclose(file) == 0;
    };
    const std::string readOnly = inOwnMounts([&]() -> std::string {
        // The folder turns read-only after the old table is in it; the other way round the table
        // could not be written.
        if (!mountData("size=64k") || mount(nullptr, "data", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("mount failed: ") + std::strerror(errno);
        return describe(tryToSave(old));
    });
    if (readOnly == "SKIP")
        GTEST_SKIP() << "mounting needs root";
    EXPECT_EQ(readOnly, std::string("refused|") + std::strerror(EROFS) + "|intact|hsc ");

    const std::string full = inOwnMounts([&]() -> std::string {
        if (!mountData("size=8k"))
            return std::string("mount failed: ") + std::strerror(errno);
        // Fill what is left.
        FILE *filler = std::fopen("data/filler", "wb");
        // Flushing after each block of 512 bytes makes a full disk show up in the loop instead of
        // staying hidden in the buffer.
        const std::string block(512, 'f');
        while (filler && std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
               std::fflush(filler) == 0) {
        }
        if (filler)
            std::fclose(filler);
        return describe(tryToSave(old));
    });
    // The filler is still there but its name does not begin with "hsc", so it is not listed.
    EXPECT_EQ(full, std::string("refused|") + std::strerror(ENOSPC) + "|intact|hsc ");
}

} // namespace
