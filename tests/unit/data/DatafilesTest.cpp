// The four datafiles hold the right kinds of object at the indexes the game uses.
#include <allegro.h>
#include <cmath>
#include <gtest/gtest.h>

#include "DataTestSupport.h"
#include "HeadlessTest.h"

namespace
{

// Counts up to the DAT_END entry that closes a loaded datafile. The entry itself is left out, so
// every index below the result can be read.
int objectCount(DATAFILE *d)
{
    int n = 0;
    while (d[n].type != DAT_END)
        ++n;
    return n;
}

class DatafilesTest : public ::testing::Test
{
  protected:
    // Allegro has to be up before datafiles are loaded and before makecol is used, since its
    // result depends on the colour depth.
    void SetUp() override { ensureHeadlessAllegro(); }
};

TEST_F(DatafilesTest, MiscDatafileHoldsSpoutSplashAndTitle)
{
    DATAFILE *d = load_datafile(dataPath("images/m.dat").c_str());
    ASSERT_NE(d, nullptr);
    // Stops the test here if the file is too short, because the loop below reads entries 0 to 4.
    ASSERT_GE(objectCount(d), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(d[i].type, DAT_BITMAP) << "object " << i;
    BITMAP *spout = static_cast<BITMAP *>(d[2].dat);
    EXPECT_GE(spout->w, 40);
    EXPECT_LE(spout->w, 60);
    EXPECT_GE(spout->h, 18);
    EXPECT_LE(spout->h, 50);
    for (int i : {3, 4}) {
        BITMAP *b = static_cast<BITMAP *>(d[i].dat);
        EXPECT_EQ(b->w, 640) << "object " << i;
        EXPECT_EQ(b->h, 480) << "object " << i;
        EXPECT_EQ(bitmap_color_depth(b), 32);
    }
    // The spout is a sprite: its corners are see-through, its mouth is not.
    EXPECT_EQ(getpixel(spout, 0, spout->h - 1), makecol(255, 0, 255));
    EXPECT_NE(getpixel(spout, spout->w / 2, 2), makecol(255, 0, 255));
    unload_datafile(d);
}

TEST_F(DatafilesTest, BonusPictureDatafileHoldsTheChooserPanel)
{
    DATAFILE *d = load_datafile(dataPath("images/bp.dat").c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_GE(objectCount(d), 1);
    ASSERT_EQ(d[0].type, DAT_BITMAP);
    BITMAP *panel = static_cast<BITMAP *>(d[0].dat);
    EXPECT_GE(panel->w, 380);
    EXPECT_LE(panel->w, 420);
    EXPECT_GE(panel->h, 380);
    EXPECT_LE(panel->h, 420);
    // Every card place lies on the panel, not on its see-through corners.
    const int places[6][2] = {{109, 38}, {243, 37}, {347, 169}, {250, 320}, {103, 318}, {19, 173}};
    // Tests the four corners of a 32-pixel square at each place. A point outside the bitmap reads
    // as -1 and would pass as not see-through, so the size checks above matter: the rightmost
    // corner is at x = 347 + 31 = 378, inside the smallest width allowed.
    for (const auto &p : places)
        for (int c = 0; c < 4; ++c) {
            // c % 2 picks left or right and c / 2 top or bottom, so c = 3 at the first place gives
            // (140, 69).
            int x = p[0] + (c % 2) * 31, y = p[1] + (c / 2) * 31;
            EXPECT_NE(getpixel(panel, x, y), makecol(255, 0, 255)) << x << "," << y;
        }
    unload_datafile(d);
}

TEST_F(DatafilesTest, FontsDatafileHoldsFontsAndPalettesAtTheirIndexes)
{
    DATAFILE *d = load_datafile(dataPath("fonts.dat").c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_GE(objectCount(d), 9);
    for (int i : {2, 4, 6})
        EXPECT_EQ(d[i].type, DAT_FONT) << "object " << i;
    for (int i : {3, 5, 7, 8})
        EXPECT_EQ(d[i].type, DAT_PALETTE) << "object " << i;
    // The first two entries only have to hold some data; their type is left open.
    for (int i : {0, 1})
        EXPECT_NE(d[i].dat, nullptr) << "filler " << i;
    unload_datafile(d);
}

TEST_F(DatafilesTest, SoundDatafileHoldsFourteenCleanSamples)
{
    DATAFILE *d = load_datafile(dataPath("sfx/s.dat").c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_GE(objectCount(d), 14);
    for (int i = 0; i < 14; ++i) {
        ASSERT_EQ(d[i].type, DAT_SAMPLE) << "object " << i;
        SAMPLE *s = static_cast<SAMPLE *>(d[i].dat);
        // The minimum length also keeps the division by n and the reads at both ends valid.
        ASSERT_GT(s->len, 1000u) << "object " << i;
        // freq is in samples per second, so the limit is three seconds.
        EXPECT_LT(s->len, unsigned(s->freq * 3)) << "object " << i << " is short";
        // The data is read as 16-bit values below, so any other width must end the test first.
        ASSERT_EQ(s->bits, 16);
        const unsigned short *data = static_cast<const unsigned short *>(s->data);
        double peak = 0, sum = 0, energy = 0;
        // Stereo data is interleaved and holds two values for each unit of len.
        for (unsigned long k = 0; k < s->len * (s->stereo ? 2 : 1); ++k) {
            // Allegro keeps 16-bit samples unsigned with silence at 32768. Subtracting it gives a
            // range from -1 to just under 1: 0 becomes -1.0 and 49152 becomes 0.5.
            double v = (int(data[k]) - 32768) / 32768.0;
            peak = std::max(peak, std::fabs(v));
            sum += v;
            energy += v * v;
        }
        double n = double(s->len);
        EXPECT_GT(peak, 0.2) << "object " << i << " is nearly silent";
        EXPECT_LT(peak, 0.99) << "object " << i << " clips";
        EXPECT_LT(std::fabs(sum / n), 0.01) << "object " << i << " has a DC offset";
        // One loud spike is enough for the peak check, while this one asks for energy over the
        // whole length.
        EXPECT_GT(std::sqrt(energy / n), 0.01) << "object " << i;
        // Clean ends: no click at the start or the end.
        EXPECT_LT(std::fabs((int(data[0]) - 32768) / 32768.0), 0.05) << "object " << i;
        EXPECT_LT(std::fabs((int(data[s->len - 1]) - 32768) / 32768.0), 0.05) << "object " << i;
    }
    unload_datafile(d);
}

} // namespace
