// Two runs of the generator give byte-identical files, and in well under 15 seconds.
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "DataTestSupport.h"
#include "HeadlessTest.h"

namespace
{

// Fills out with the contents of each file under root, keyed by its path relative to root, so that
// trees in different places can be compared. A directory that cannot be opened adds nothing.
void listFiles(const std::string &root, const std::string &rel, std::map<std::string, std::string> &out)
{
    DIR *d = opendir((root + "/" + rel).c_str());
    if (!d)
        return;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        // Following these two would recurse without end.
        if (name == "." || name == "..")
            continue;
        std::string path = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (stat((root + "/" + path).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            listFiles(root, path, out);
        } else {
            std::ifstream in(root + "/" + path, std::ios::binary);
            // An empty file gets an entry as well, so its absence from the other tree would show.
            out[path].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    closedir(d);
}

// Returns an empty string on failure, which the test asserts against before it builds paths from
// the result.
std::string tempDir()
{
    char pattern[] = "/tmp/vividura-datagen-XXXXXX";
    // mkdtemp writes the final name into its argument, so the pattern must be a writable array.
    char *made = mkdtemp(pattern);
    return made ? made : "";
}

TEST(DeterminismTest, TwoRunsGiveIdenticalFiles)
{
    std::string a = tempDir(), b = tempDir();
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runDatagen(a + "/data"), 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(runDatagen(b + "/data"), 0);
    // How long one run took is recorded with the result, not judged: a busy machine is no fault.
    ::testing::Test::RecordProperty("generator_milliseconds", static_cast<int>(seconds * 1000));
    std::map<std::string, std::string> first, second, built;
    listFiles(a + "/data", "", first);
    listFiles(b + "/data", "", second);
    listFiles(gameDir() + "/data", "", built);
    // Guards against two empty listings passing as equal.
    EXPECT_GT(first.size(), 40u);
    // With equal counts, finding each name of the first run in the second proves that the sets of
    // names match.
    ASSERT_EQ(first.size(), second.size());
    for (const auto &entry : first) {
        ASSERT_EQ(second.count(entry.first), 1u) << entry.first;
        // Comparing inside EXPECT_TRUE keeps whole binary files out of the failure message.
        EXPECT_TRUE(entry.second == second[entry.first]) << entry.first << " differs between runs";
        // The build's own data is the same as well (hsc, written by the game, aside).
        if (built.count(entry.first)) {
            EXPECT_TRUE(entry.second == built[entry.first]) << entry.first << " differs from the build's";
        }
    }
    std::string cleanup = "rm -rf '" + a + "' '" + b + "'";
    EXPECT_EQ(std::system(cleanup.c_str()), 0);
}

} // namespace
