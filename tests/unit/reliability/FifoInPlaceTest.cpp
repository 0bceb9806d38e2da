// A FIFO in the place of config.ini or the help file counts as a missing file: loading the settings,
// saving them and reading the help pages return at once (each runs in a child, so a regression shows
// as a bounded wait rather than a test that never ends).
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "HeadlessTest.h"
#include "app/Settings.h"
#include "ui/HelpPages.h"
#include "ui/Option.h"

namespace
{

// Runs work in a child; true when it ended by itself with status 0 within the bound.
template <typename Work> bool endsInTime(Work work)
{
    const pid_t child = fork();
    if (child == 0) {
        work();
        std::_Exit(0);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class FifoInPlaceTest : public HeadlessTest
{
};

} // namespace

TEST_F(FifoInPlaceTest, SettingsLoadDefaultsAndSaveLeavesItAlone)
{
    unlink("config.ini");
    ASSERT_EQ(mkfifo("config.ini", 0644), 0);
    EXPECT_TRUE(endsInTime([] {
        Settings loaded;
        loaded.load();
        // The defaults of a missing file.
        if (loaded.clock_speed != 60 || loaded.segments != 100 || std::strcmp(loaded.level, "LOW") != 0)
            std::_Exit(1);
    }));
    EXPECT_TRUE(endsInTime([] {
        Settings loaded;
        loaded.load();
        loaded.save();
    }));
    struct stat info;
    ASSERT_EQ(lstat("config.ini", &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(FifoInPlaceTest, HelpPagesReadNothing)
{
    ASSERT_EQ(mkfifo("help.dat", 0644), 0);
    EXPECT_TRUE(endsInTime([] {
        std::unique_ptr<Option> slots[8];
        HelpPages pages;
        if (pages.load("help.dat", slots, 0, 8) != 0)
            std::_Exit(1);
    }));
}
