#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/TimerSlack.h"

namespace
{

long slackOfNewThread()
{
    long slack = 0;
    std::thread([&slack] { slack = TimerSlack::current(); }).join();
    return slack;
}

// What the start-up relies on: a thread started while the slack is held keeps it for good, the
// starting thread gets its own value back, and threads started afterwards get that value too
// (Allegro's timer thread, started later, must keep precise ticks).
TEST(TimerSlack, HeldWhileAThreadStartsStaysWithThatThreadOnly)
{
    const long before = TimerSlack::current();
    if (before < 0)
        GTEST_SKIP() << "no timer slack on this system";
    const long slack = TimerSlack::BackgroundThreadNanoseconds;
    ASSERT_NE(before, slack);

    std::promise<void> scopeEnded;
    long seenLater = 0;
    std::thread background;
    {
        TimerSlack held(slack);
        EXPECT_EQ(TimerSlack::current(), slack);
        EXPECT_EQ(slackOfNewThread(), slack);
        background = std::thread([&seenLater, ended = scopeEnded.get_future()]() mutable {
            ended.wait();
            seenLater = TimerSlack::current();
        });
    }
    EXPECT_EQ(TimerSlack::current(), before);
    EXPECT_EQ(slackOfNewThread(), before);
    scopeEnded.set_value();
    background.join();
    EXPECT_EQ(seenLater, slack);
}

} // namespace
