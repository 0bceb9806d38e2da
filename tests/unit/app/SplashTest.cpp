// The opening sequence as a player sees it, tick by tick on the game's own clock: the library's card,
// then the picture with the web address, then black; three seconds each, Esc skipping the pictures
// but never the fade to black.

#include <algorithm>
#include <allegro.h>
#include <cstdlib>
#include <vector>

#include "HeadlessTest.h"
#include "app/Clock.h"
#include "app/Game.h"
#include "app/Splash.h"

namespace
{

using Phase = Splash::Phase;

const char *phaseName(Phase phase)
{
    switch (phase) {
    case Phase::Logo:
        return "logo";
    case Phase::LogoEscHeld:
        return "waiting for Esc after the logo";
    case Phase::Address:
        return "address picture";
    case Phase::FadeOut:
        return "fade to black";
    case Phase::FadeOutEscHeld:
        return "waiting for Esc after the fade";
    case Phase::Done:
        return "done";
    }
    return "?";
}

// The fade's level once a picture's tickCount reads t: ten more at every multiple of five, up to 260.
int fadeAt(int t)
{
    const int steps = t / 5;
    return 10 * (steps < 26 ? steps : 26);
}

class SplashTest : public HeadlessTest
{
  protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        loadGameData();
        logo = load_bitmap("./data/images/allegro.pcx", nullptr);
        ASSERT_NE(logo, nullptr);
        // The sequence blackens the second picture; the datafile's stays as it is for other tests.
        BITMAP *shared = static_cast<BITMAP *>(game.miscData[3].dat);
        second = create_bitmap(shared->w, shared->h);
        blit(shared, second, 0, 0, 0, 0, shared->w, shared->h);
        secondAsLoaded = stretched(second);
        logoAsShown = stretched(logo);
        frame = create_bitmap(640, 480);
        clear_to_color(frame, makecol(0, 0, 0));
        screenPicture = create_bitmap(640, 480);
        clear_to_color(screenPicture, makecol(0, 0, 0));
    }
    void TearDown() override
    {
        for (BITMAP *b : {logo, second, secondAsLoaded, logoAsShown, frame, screenPicture})
            if (b)
                destroy_bitmap(b);
        HeadlessTest::TearDown();
    }

    static BITMAP *stretched(BITMAP *picture)
    {
        BITMAP *out = create_bitmap(640, 480);
        clear_to_color(out, makecol(0, 0, 0));
        stretch_sprite(out, picture, 0, 0, 640, 480);
        return out;
    }

    // Mean brightness of the screen's picture, from every fourth pixel of every fourth row.
    double screenBrightness() const
    {
        double sum = 0;
        int n = 0;
        for (int y = 0; y < 480; y += 4)
            for (int x = 0; x < 640; x += 4, ++n) {
                const int c = getpixel(screenPicture, x, y);
                sum += getr(c) + getg(c) + getb(c);
            }
        return sum / (3.0 * n);
    }

    // Runs the sequence as the game's loop does at one frame a tick, with Esc held or not, until the
    // phase changes; the ticks it took. Each tick's fade level and the screen's brightness after it go
    // to `fades` and `brightness` when asked.
    int runPhase(Splash &splash, bool escHeld, std::vector<int> *fades = nullptr,
                 std::vector<double> *brightness = nullptr)
    {
        const Phase phase = splash.phase();
        for (int ticks = 0; ticks < 5000; ++ticks) {
            splash.pass(escHeld);
            if (splash.phase() != phase)
                return ticks;
            splash.tick();
            splash.blend(screenPicture);
            if (fades)
                fades->push_back(splash.alpha());
            if (brightness)
                brightness->push_back(screenBrightness());
        }
        ADD_FAILURE() << phaseName(phase) << " never ended";
        return -1;
    }

    // Mean absolute difference of two 640 x 480 pictures over one band of rows, in 8-bit steps.
    static double meanDifference(BITMAP *a, BITMAP *b, int top = 0, int bottom = 480)
    {
        double sum = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 640; ++x) {
                const int p = getpixel(a, x, y), q = getpixel(b, x, y);
                sum += std::abs(getr(p) - getr(q)) + std::abs(getg(p) - getg(q)) + std::abs(getb(p) - getb(q));
            }
        return sum / (3.0 * 640 * (bottom - top));
    }

    static int brightestChannel(BITMAP *picture)
    {
        int most = 0;
        for (int y = 0; y < picture->h; ++y)
            for (int x = 0; x < picture->w; ++x) {
                const int c = getpixel(picture, x, y);
                most = std::max({most, getr(c), getg(c), getb(c)});
            }
        return most;
    }

    BITMAP *logo = nullptr;
    BITMAP *second = nullptr;
    BITMAP *secondAsLoaded = nullptr;
    BITMAP *logoAsShown = nullptr;
    BITMAP *frame = nullptr;
    BITMAP *screenPicture = nullptr;
};

// Untouched, the card comes up over black for three seconds, then the address picture over it for
// three more, then everything fades to black in 26 steps of five ticks.
TEST_F(SplashTest, TheCardThenTheAddressPictureThenBlack)
{
    ASSERT_EQ(tickRate, 60);
    Splash splash(logo, second, frame);
    ASSERT_EQ(splash.phase(), Phase::Logo);
    const struct {
        Phase phase, next;
        int ticks;
    } phases[] = {{Phase::Logo, Phase::Address, secondsToTicks(3) - 1},
                  {Phase::Address, Phase::FadeOut, secondsToTicks(3) - 1},
                  {Phase::FadeOut, Phase::Done, 26 * 5 - 1}};
    for (const auto &p : phases) {
        ASSERT_EQ(splash.phase(), p.phase) << phaseName(p.phase);
        std::vector<int> fades;
        std::vector<double> brightness;
        const double before = screenBrightness();
        EXPECT_EQ(runPhase(splash, false, &fades, &brightness), p.ticks) << phaseName(p.phase);
        EXPECT_EQ(splash.phase(), p.next) << "after the " << phaseName(p.phase);
        // tickCount starts at 1 for each picture: fades[k] is the level once it reads k + 2.
        for (size_t k = 0; k < fades.size(); ++k)
            ASSERT_EQ(fades[k], fadeAt(static_cast<int>(k) + 2)) << phaseName(p.phase) << ", tickCount " << k + 2;
        if (p.phase == Phase::Logo) {
            EXPECT_EQ(meanDifference(frame, logoAsShown), 0.0) << "the card fills the frame";
            EXPECT_LT(meanDifference(screenPicture, logoAsShown), 2.0) << "the card has come up in full";
        } else if (p.phase == Phase::Address) {
            // The picture, and the address in black in a band at the top.
            const int band = 10 + text_height(::font);
            EXPECT_EQ(meanDifference(frame, secondAsLoaded, band, 480), 0.0) << "the second picture fills the frame";
            int written = 0;
            for (int y = 10; y < band; ++y)
                for (int x = 0; x < 640; ++x)
                    written +=
                        getpixel(frame, x, y) == makecol(0, 0, 0) && getpixel(secondAsLoaded, x, y) != makecol(0, 0, 0);
            EXPECT_GT(written, 50) << "the web address is written over the picture";
            EXPECT_GT(meanDifference(logoAsShown, secondAsLoaded), 10.0) << "the two pictures differ";
            EXPECT_LT(meanDifference(screenPicture, frame), 2.0) << "the second picture has come up in full";
        } else {
            // Darker with every frame from the picture on: no flash on the way to black.
            double last = before;
            for (size_t k = 0; k < brightness.size(); ++k) {
                ASSERT_LE(brightness[k], last + 0.01)
                    << "the screen brightens at tickCount " << k + 2 << " of the fade";
                last = brightness[k];
            }
            EXPECT_EQ(brightestChannel(second), 0) << "the fade-out blackens the second picture";
            EXPECT_LE(brightestChannel(screenPicture), 2) << "the screen ends black";
        }
    }
}

// Esc held from the start skips the card at once; the address picture waits, ticks and all, until Esc
// is let go; a second press skips it too; the fade to black runs in full whatever Esc does, and the
// sequence ends only once Esc is up.
TEST_F(SplashTest, EscSkipsThePicturesButNeverTheFade)
{
    Splash splash(logo, second, frame);
    EXPECT_EQ(runPhase(splash, true), 0) << "the card is skipped before its first tick";
    ASSERT_EQ(splash.phase(), Phase::LogoEscHeld);
    for (int pass = 0; pass < 100; ++pass) {
        splash.pass(true);
        splash.tick();
    }
    EXPECT_EQ(splash.phase(), Phase::LogoEscHeld) << "the second picture waits while Esc is held";
    EXPECT_EQ(tickCount, 1) << "no tick runs while Esc is held";
    EXPECT_FALSE(splash.showing());

    splash.pass(false);
    ASSERT_EQ(splash.phase(), Phase::Address) << "Esc let go: the second picture comes up";
    EXPECT_EQ(runPhase(splash, false), secondsToTicks(3) - 1) << "untouched, the second picture stays three seconds";
    ASSERT_EQ(splash.phase(), Phase::FadeOut);

    // Again, with a second press part way through the picture.
    Splash again(logo, second, frame);
    runPhase(again, false);
    ASSERT_EQ(again.phase(), Phase::Address);
    for (int t = 0; t < 30; ++t) {
        again.pass(false);
        again.tick();
    }
    again.pass(true);
    EXPECT_EQ(again.phase(), Phase::FadeOut) << "a second Esc skips the second picture";
    EXPECT_EQ(runPhase(again, true), 26 * 5 - 1) << "Esc held through the fade to black changes nothing";
    EXPECT_EQ(again.alpha(), 260);
    EXPECT_EQ(again.phase(), Phase::FadeOutEscHeld);
    again.pass(true);
    EXPECT_FALSE(again.done()) << "the sequence ends only once Esc is up";
    again.pass(false);
    EXPECT_TRUE(again.done());
}

} // namespace
