/*
 * Checks a progress bar's pulse timing, its completion at a target share, its drawn pixels and the
 * reuse of its picture. The tests play the game loop themselves: they set the fill, advance the
 * global tickCount, call update, then read the bar's fields or draw it and read its bitmap. The
 * clock has to move before update, because the pulse steps by ticks. The text tests also load the
 * game's font and compare whole pictures.
 */
#include <allegro.h>
#include <vector>

#include "HeadlessTest.h"
#include "app/Clock.h"
#include "app/Game.h"
#include "water/ProgressBar.h"

namespace
{

class ProgressBarTest : public HeadlessTest
{
  protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        tickCount = 1000;
    }

    // The goal bar of the board: 400 x 50, green on see-through, against a share of 0.7.
    void makeGoalBar(bool showText)
    {
        bar.create(400, 50, false, showText);
        bar.restart(makecol(0, 255, 0), makecol(255, 0, 255), 0.7f);
    }

    // Runs the bar for some ticks at a fixed fill and returns the ticks at which the pulse stepped.
    std::vector<int> pulseSteps(float fill, int ticks)
    {
        std::vector<int> steps;
        bar.setFill(fill);
        for (int i = 0; i < ticks; ++i) {
            ++tickCount;
            const float before = bar.pulse;
            bar.update();
            if (bar.pulse != before)
                steps.push_back(tickCount);
        }
        return steps;
    }

    int column(int x, int y = 45) const { return getpixel(bar.bitmap(), x, y); }

    ProgressBar bar;
};

TEST_F(ProgressBarTest, PulseQuickensAsTheFillNearsTheTarget)
{
    struct Case {
        float fill;
        int interval;
    };
    // The gap between steps shrinks from 25 ticks on an empty bar to 2 at a fill of 0.74, and 0.9
    // gives 2 again, so the pulse gets no faster there.
    const Case cases[] = {{0.0f, 25}, {0.5f, 10}, {0.74f, 2}, {0.9f, 2}};
    for (const Case &c : cases) {
        bar.init(210, 50, makecol(139, 0, 0), makecol(255, 0, 255), 1.0f, true);
        const std::vector<int> steps = pulseSteps(c.fill, 200);
        ASSERT_GE(steps.size(), 3u) << "fill " << c.fill;
        for (size_t i = 1; i < steps.size(); ++i)
            EXPECT_EQ(steps[i] - steps[i - 1], c.interval) << "fill " << c.fill;
    }
}

TEST_F(ProgressBarTest, PulseRisesToWhiteAndFallsBackInTwentySteps)
{
    bar.init(210, 50, makecol(139, 0, 0), makecol(255, 0, 255), 1.0f, true);
    bar.setFill(0.9f);
    int peakTick = 0, lowTick = 0;
    for (int i = 0; i < 200 && !lowTick; ++i) {
        // At a fill of 0.9 the pulse steps every two ticks, so each pass is one step: 20 passes up
        // reach the peak at tick 1040, 20 more reach the low at 1080.
        tickCount += 2;
        bar.update();
        if (!peakTick && !bar.rising)
            peakTick = tickCount;
        if (peakTick && bar.rising)
            lowTick = tickCount;
    }
    EXPECT_EQ(peakTick, 1000 + 2 * 20);
    EXPECT_EQ(lowTick, peakTick + 2 * 20);
    EXPECT_EQ(bar.pulse, 0.0f);
    EXPECT_EQ(bar.barColour, makecol(139, 0, 0));
    EXPECT_FALSE(bar.isComplete());
}

TEST_F(ProgressBarTest, FillIsClampedToAShare)
{
    bar.setFill(1.7f);
    EXPECT_EQ(bar.fill, 1.0f);
    bar.setFill(-0.5f);
    EXPECT_EQ(bar.fill, 0.0f);
}

TEST_F(ProgressBarTest, ReachingTheTargetCompletesInTheSameUpdateAndFlashes)
{
    makeGoalBar(true);
    bar.setFill(0.69f);
    bar.update();
    EXPECT_FALSE(bar.isComplete());
    tickCount += 10;
    bar.setFill(0.7f);
    bar.update();
    EXPECT_TRUE(bar.isComplete());
    EXPECT_FALSE(bar.pulsing);
    EXPECT_EQ(bar.barColour, makecol(255, 255, 255));
    EXPECT_EQ(bar.bgColour, makecol(255, 255, 255));

    // The fade counts from the pulse step of that update: one step every six ticks, 34 in all,
    // until the background is see-through.
    std::vector<int> fades;
    // The flash came at tick 1010, so the steps run from 1016 to 1214. The loop goes on to 1410,
    // long enough for 66 steps at this pace, so finding just 34 also shows that the fade stops.
    for (int i = 0; i < 400; ++i) {
        ++tickCount;
        const float before = bar.pulse;
        bar.update();
        if (bar.pulse != before)
            fades.push_back(tickCount);
    }
    ASSERT_EQ(fades.size(), 34u);
    EXPECT_EQ(fades[0], 1000 + 10 + 6);
    EXPECT_EQ(fades[33] - fades[0], 33 * 6);
    EXPECT_EQ(bar.bgColour, makecol(255, 0, 255));
    EXPECT_EQ(bar.barColour, makecol(0, 255, 0));

    // Restarting returns the bar to pulsing against its target.
    bar.restart(makecol(0, 255, 0), makecol(255, 0, 255), 0.8f);
    EXPECT_FALSE(bar.isComplete());
    EXPECT_TRUE(bar.pulsing);
}

TEST_F(ProgressBarTest, EmptyBarShowsOnlyItsMarker)
{
    makeGoalBar(false);
    bar.setFill(0.0f);
    bar.update();
    bar.draw();
    EXPECT_EQ(column(0), makecol(0, 0, 0));
    for (int x = 1; x < 400; ++x) {
        // The marker is centred on the target, 0.7 * 400 = 280, and reaches three pixels to each
        // side, hence columns 277 to 283.
        if (x >= 277 && x <= 283)
            continue;
        ASSERT_EQ(column(x, 25), makecol(255, 0, 255)) << "column " << x;
    }
    EXPECT_EQ(column(280, 25), makecol(0, 191, 255));
    EXPECT_EQ(column(277, 1), makecol(135, 206, 250));
    EXPECT_EQ(column(276, 1), makecol(255, 0, 255));
}

TEST_F(ProgressBarTest, FullBarFadesToBlackBehindItsEdge)
{
    makeGoalBar(false);
    bar.setFill(1.0f);
    // A fill of 1.0 is past the target of 0.7, so this update completes the bar and turns it
    // white; the colour has to be set after it.
    bar.update();
    // Back to a plain colour, so that the shading is easy to read.
    bar.setBarColour(makecol(0, 255, 200));
    bar.draw();
    for (int x = 395; x < 400; ++x)
        EXPECT_EQ(column(x), makecol(0, 255, 200)) << "column " << x;
    // Left of the five plain columns each channel loses 400 - x and stops at zero. Column 394
    // loses 6, giving 249 and 194; column 200 loses 200, which uses up the blue; column 145 loses
    // 255 and is black.
    EXPECT_EQ(column(394), makecol(0, 249, 194));
    EXPECT_EQ(column(300), makecol(0, 155, 100));
    EXPECT_EQ(column(200), makecol(0, 55, 0));
    EXPECT_EQ(column(146), makecol(0, 1, 0));
    for (int x = 0; x <= 145; ++x)
        ASSERT_EQ(column(x), makecol(0, 0, 0)) << "column " << x;
}

// The text is checked against the same font printed by the test over a bar drawn without text.
class ProgressBarTextTest : public ProgressBarTest
{
  protected:
    void SetUp() override
    {
        ProgressBarTest::SetUp();
        loadGameData();
    }

    // Both bars get the same fill, target and single update at the same tick, so only the text can
    // differ. The first comparison proves that text was drawn at all, the second that it is
    // exactly this text in this palette.
    void expectText(float fill, const char *text, RGB *palette)
    {
        makeGoalBar(true);
        bar.setFill(fill);
        bar.update();
        bar.draw();
        ProgressBar plain;
        plain.create(400, 50, false, false);
        plain.restart(makecol(0, 255, 0), makecol(255, 0, 255), 0.7f);
        plain.setFill(fill);
        plain.update();
        plain.draw();
        auto differences = [this](BITMAP *other) {
            int count = 0;
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 400; ++x)
                    count += getpixel(bar.bitmap(), x, y) != getpixel(other, x, y);
            return count;
        };
        EXPECT_GT(differences(plain.bitmap()), 0) << "no text drawn";
        // A text colour of -1 prints the font in its own colours, so the palette must be in place
        // before the call.
        set_palette(palette);
        textprintf_centre_ex(plain.bitmap(), game.font, 200, 15, -1, -1, "%s", text);
        EXPECT_EQ(differences(plain.bitmap()), 0) << text;
    }
};

// A bar draws its picture again only when something it shows changed. After each change the kept
// picture must be the one a bar given that change from the start draws, under a new number.
TEST_F(ProgressBarTextTest, AKeptPictureFollowsEveryChangeOfWhatItShows)
{
    struct Case {
        const char *name;
        void (*change)(ProgressBar &);
    };
    // Most changes write a field directly to alter one thing alone. Raising fill by 0.001 leaves
    // fillPixels as it was, so only the text moves, from 25.0% to 25.1%.
    const Case cases[] = {
        {"fill by a pixel", [](ProgressBar &b) { b.fillPixels += 1; }},
        {"share by a tenth of a per cent", [](ProgressBar &b) { b.fill += 0.001f; }},
        {"bar colour", [](ProgressBar &b) { b.barColour = makecol(40, 255, 40); }},
        {"background colour", [](ProgressBar &b) { b.bgColour = makecol(60, 60, 60); }},
        {"target", [](ProgressBar &b) { b.setTarget(0.8f); }},
        {"complete", [](ProgressBar &b) { b.complete = true; }},
    };
    // The change goes in after update, so that update cannot overwrite it, and before the first
    // draw, so that the bar never holds an older picture.
    auto make = [](ProgressBar &b, const Case *c) {
        b.create(400, 50, false, true);
        b.restart(makecol(0, 255, 0), makecol(255, 0, 255), 0.7f);
        b.setFill(0.25f);
        b.update();
        if (c)
            c->change(b);
        b.draw();
    };
    auto differences = [](BITMAP *a, BITMAP *b) {
        int count = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 400; ++x)
                count += getpixel(a, x, y) != getpixel(b, x, y);
        return count;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgressBar kept, fresh, before;
        make(before, nullptr);
        make(kept, nullptr);
        const int firstPicture = kept.pictureVersion();
        kept.draw();
        EXPECT_EQ(kept.pictureVersion(), firstPicture) << "drawn again unchanged";
        c.change(kept);
        kept.draw();
        EXPECT_NE(kept.pictureVersion(), firstPicture);
        make(fresh, &c);
        EXPECT_EQ(differences(kept.bitmap(), fresh.bitmap()), 0);
        // Without this check a change that alters no pixel would pass the comparison above even if
        // the kept picture were stale.
        EXPECT_GT(differences(before.bitmap(), fresh.bitmap()), 0) << "the change does not show";
    }
}

TEST_F(ProgressBarTextTest, ShowsShareAgainstTargetThenPercentOnceComplete)
{
    // Below the target the share has one decimal and names the target; 0.72 is past 0.7, so the
    // bar completes and shows a whole per cent in the other palette.
    expectText(0.25f, "25.0% of 70%", game.alertPalette);
    expectText(0.72f, "72%", game.fontPalette);
}

} // namespace
