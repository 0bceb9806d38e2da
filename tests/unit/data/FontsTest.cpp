// The colour fonts cover printable ASCII at the sizes the layout needs, and each palette
// recolours them.
#include <allegro.h>
#include <gtest/gtest.h>
#include <set>

#include "DataTestSupport.h"
#include "HeadlessTest.h"

namespace
{

// Loads the fonts datafile afresh for each test and frees it afterwards. Pointers from font() and
// palette() belong to the datafile and end with it.
class FontsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ensureHeadlessAllegro();
        data = load_datafile(dataPath("fonts.dat").c_str());
        ASSERT_NE(data, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when there may be nothing to unload.
        if (data)
            unload_datafile(data);
    }
    // Neither accessor checks the entry's type: fonts are at 2, 4 and 6, palettes at 3, 5, 7 and
    // 8.
    FONT *font(int i) { return static_cast<FONT *>(data[i].dat); }
    RGB *palette(int i) { return static_cast<RGB *>(data[i].dat); }
    DATAFILE *data = nullptr;
};

// Counts the pixels that differ from magenta, so the bitmap must be cleared to that colour before
// drawing.
int drawnPixels(BITMAP *b)
{
    int n = 0;
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x)
            n += getpixel(b, x, y) != makecol(255, 0, 255);
    return n;
}

TEST_F(FontsTest, EveryPrintableGlyphHasPixels)
{
    BITMAP *canvas = create_bitmap(200, 100);
    // Colour glyphs are turned into screen colours through the current palette, so one has to be
    // set before any text is drawn.
    set_palette(palette(5));
    for (int f : {2, 4, 6}) {
        ASSERT_TRUE(is_color_font(font(f))) << "font " << f;
        // Space, code 32, draws no pixels and is checked by its width alone after the loop.
        for (int c = 33; c <= 126; ++c) {
            clear_to_color(canvas, makecol(255, 0, 255));
            char text[2] = {char(c), 0};
            // A text colour of -1 keeps the glyph's own colours, and a background of -1 leaves the
            // magenta around it.
            textout_ex(canvas, font(f), text, 10, 10, -1, -1);
            EXPECT_GT(drawnPixels(canvas), 3) << "font " << f << " char " << c;
            EXPECT_GT(text_length(font(f), text), 2) << "font " << f << " char " << c;
        }
        EXPECT_GT(text_length(font(f), " "), 2) << "font " << f << " space";
    }
    destroy_bitmap(canvas);
}

TEST_F(FontsTest, SizesFitTheLayout)
{
    int widget = text_height(font(2)), main = text_height(font(4)), message = text_height(font(6));
    // Wrapped help text is laid out 18 pixels a line and about 9 pixels a character.
    EXPECT_LE(widget, 18);
    EXPECT_GE(widget, 12);
    // The sentence has 43 characters, which allows 387 pixels.
    EXPECT_LE(text_length(font(2), "the quick brown fox jumps over the lazy dog"), 43 * 9);
    // HUD numbers are printed at y = 10 into a 50-pixel canvas.
    EXPECT_GE(main, 24);
    // From y = 10, a height of 36 ends at 46, inside the canvas.
    EXPECT_LE(main, 36);
    EXPECT_LE(text_length(font(4), "9999999"), 200);
    // Combo words and headings are larger; "Complete!" fits the 400-pixel chooser panel.
    EXPECT_GT(message, main + 6);
    EXPECT_LE(message, 50);
    EXPECT_LE(text_length(font(6), "IMPOSSIBLE!!!"), 400);
}

TEST_F(FontsTest, EachPaletteRecoloursTheSameGlyphs)
{
    BITMAP *canvas = create_bitmap(100, 60);
    std::set<int> averages;
    for (int p : {3, 5, 7, 8}) {
        clear_to_color(canvas, makecol(255, 0, 255));
        set_palette(palette(p));
        textout_ex(canvas, font(6), "W", 10, 5, -1, -1);
        long r = 0, g = 0, b = 0, n = 0;
        for (int y = 0; y < canvas->h; ++y)
            for (int x = 0; x < canvas->w; ++x) {
                int c = getpixel(canvas, x, y);
                if (c == makecol(255, 0, 255))
                    continue;
                r += getr(c), g += getg(c), b += getb(c), ++n;
            }
        // Guards the divisions below as well as asking for a visible letter.
        ASSERT_GT(n, 50);
        // Packs the average colour into one number in bands of 8, so tiny differences count as the
        // same colour. An average of (200, 100, 50) gives 25, 12 and 6, stored as 251206.
        averages.insert(int((r / n) / 8 * 10000 + (g / n) / 8 * 100 + (b / n) / 8));
    }
    EXPECT_EQ(averages.size(), 4u) << "two palettes colour the font alike";
    destroy_bitmap(canvas);
}

} // namespace
