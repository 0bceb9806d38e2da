// The pictures of the bonus items are loaded when an item first turns up in play, so a missing one
// ends the game then (the end-to-end fault test covers the files loaded at start-up): with the
// message naming the file, exit status 0, and neither config.ini nor data/hsc written.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HeadlessTest.h"
#include "app/Resources.h"
#include "board/Bonus.h"

namespace
{

// The child that ends the way the game does leaves everything allocated, as the game would.
bool endingChild = false;

} // namespace

// Asked by LeakSanitizer at exit: no leak check for that child.
extern "C" int __lsan_is_turned_off()
{
    return endingChild ? 1 : 0;
}

namespace
{

struct MissingPicture {
    const char *file;
    int kind;
    int frames;
};

class MissingBonusPictureTest : public HeadlessTest, public ::testing::WithParamInterface<MissingPicture>
{
};

TEST_P(MissingBonusPictureTest, EndsTheGameNamingThePicture)
{
    const MissingPicture &missing = GetParam();
    // data/images becomes a folder of links to every picture but the missing one.
    ASSERT_EQ(unlink("data/images"), 0);
    ASSERT_EQ(mkdir("data/images", 0755), 0);
    const std::string images = gameDir() + "/data/images/";
    for (const char *name : {"clock.pcx", "bomb.pcx", "bolt.pcx", "percent.pcx", "ultima.pcx"}) {
        if (std::strcmp(name, missing.file) != 0) {
            ASSERT_EQ(symlink((images + name).c_str(), (std::string("data/images/") + name).c_str()), 0);
        }
    }
    const std::string config = readFile("config.ini");
    std::fflush(stdout);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        endingChild = true;
        // This child ends as the player's game does, with status 0.
        setFatalExitHook(nullptr);
        dup2(out[1], 1);
        close(out[0]);
        Bonus bonus;
        bonus.setup(missing.kind, (std::string("./data/images/") + missing.file).c_str(), 100, 100, 32, 32,
                    missing.frames, 73);
        std::printf("the game went on\n");
        std::fflush(stdout);
        _exit(3);
    }
    close(out[1]);
    std::string printed;
    char chunk[512];
    for (ssize_t n; (n = read(out[0], chunk, sizeof(chunk))) > 0;)
        printed.append(chunk, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << missing.file;
    EXPECT_EQ(WEXITSTATUS(status), 0) << missing.file;
    EXPECT_NE(printed.find(std::string("ERROR:  Could not find/open './data/images/") + missing.file + "'"),
              std::string::npos)
        << printed;
    EXPECT_EQ(readFile("config.ini"), config);
    EXPECT_NE(access("data/hsc", F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(Items, MissingBonusPictureTest,
                         ::testing::Values(MissingPicture{"clock.pcx", 1, 12}, MissingPicture{"bomb.pcx", 2, 4},
                                           MissingPicture{"bolt.pcx", 3, 4}, MissingPicture{"percent.pcx", 4, 8},
                                           MissingPicture{"ultima.pcx", 5, 8}),
                         [](const ::testing::TestParamInfo<MissingPicture> &info) {
                             return std::string(info.param.file).substr(0, std::strlen(info.param.file) - 4);
                         });

} // namespace
