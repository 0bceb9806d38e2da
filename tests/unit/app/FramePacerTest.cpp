#include <gtest/gtest.h>

#include "app/FramePacer.h"

namespace
{

// A loop on a made-up clock: each pass waits what the pacer asks (slept a little late, as rest()
// does), then draws for drawMicros. Returns the frames drawn in one second.
int framesInOneSecond(int maxFps, long long drawMicros, long long lateMicros)
{
    FramePacer pacer(maxFps);
    long long now = 0;
    int frames = 0;
    while (now < 1000000) {
        const long long wait = pacer.waitMicros(now);
        if (wait > 0) {
            now += wait + lateMicros;
            continue;
        }
        now += drawMicros;
        ++frames;
        pacer.frameDrawn(now);
    }
    return frames;
}

TEST(FramePacer, HoldsFastFramesToTheLimit)
{
    EXPECT_NEAR(framesInOneSecond(60, 500, 0), 60, 1);
    EXPECT_NEAR(framesInOneSecond(60, 500, 900), 60, 1);
    EXPECT_NEAR(framesInOneSecond(30, 2000, 700), 30, 1);
    EXPECT_NEAR(framesInOneSecond(144, 300, 200), 144, 2);
}

TEST(FramePacer, NeverHoldsBackSlowFrames)
{
    // 40 ms a frame: 25 frames, not fewer, and no burst to make up for the lost ones.
    EXPECT_EQ(framesInOneSecond(60, 40000, 0), 25);
    FramePacer pacer(60);
    pacer.frameDrawn(0);
    pacer.frameDrawn(500000);
    EXPECT_EQ(pacer.waitMicros(500000), 0);
    pacer.frameDrawn(500100);
    EXPECT_GT(pacer.waitMicros(500100), 15000);
}

TEST(FramePacer, OneSleepReachesTheMomentTheFrameIsDue)
{
    // 16,666 us: not a whole number of milliseconds.
    FramePacer pacer(60);
    EXPECT_FALSE(pacer.sleepUntilDue()) << "nothing drawn yet, nothing to wait for";
    pacer.frameDrawn(FramePacer::nowMicros());
    EXPECT_TRUE(pacer.sleepUntilDue());
    // Not a millisecond short, as whole-millisecond naps were: the loop draws on its next pass.
    EXPECT_EQ(pacer.waitMicros(FramePacer::nowMicros()), 0);
    EXPECT_FALSE(pacer.sleepUntilDue());
}

TEST(FramePacer, ZeroDrawsEveryPass)
{
    FramePacer pacer(0);
    EXPECT_TRUE(pacer.unlimited());
    pacer.frameDrawn(10);
    EXPECT_EQ(pacer.waitMicros(11), 0);
    EXPECT_EQ(framesInOneSecond(0, 1000, 0), 1000);
    EXPECT_EQ(framesInOneSecond(-5, 1000, 0), 1000);
}

} // namespace
