// Pictures drawn only where they will be seen against the same pictures drawn whole.

#include <allegro.h>
#include <cstdint>
#include <cstring>
#include <string>

#include "HeadlessTest.h"
#include "app/Game.h"
#include "highscores/ScoreView.h"

namespace
{

void fillNoise(BITMAP *bitmap, uint32_t seed)
{
    for (int y = 0; y < bitmap->h; ++y)
        for (int x = 0; x < bitmap->w; ++x) {
            seed = seed * 1103515245u + 12345u;
            reinterpret_cast<uint32_t *>(bitmap->line[y])[x] = (seed >> 4) & 0xFFFFFFu;
        }
}

int differingRows(BITMAP *a, BITMAP *b, int first, int end)
{
    int wrong = 0;
    for (int y = first; y < end; ++y)
        wrong += std::memcmp(a->line[y], b->line[y], static_cast<size_t>(a->w) * 4) != 0;
    return wrong;
}

class ShownRowsTest : public HeadlessTest
{
};

struct ViewCase {
    int offset, margin;
    int clipTop, clipBottom; // rows of the view's target that are shown
};

// The table's top and bottom, scrolled between, the local table's limit, past both ends, margins of
// the title's list and the game-over table, and a target clipped to a band.
const ViewCase ViewCases[] = {{30, 0, 0, 320},     {0, 10, 0, 320},     {-317, 0, 0, 320}, {-1100, 10, 0, 320},
                              {-2950, 0, 0, 320},  {-3250, 10, 0, 320}, {400, 0, 0, 320},  {-3600, 0, 0, 320},
                              {-777, 24, 61, 250}, {-2000, 0, 300, 301}};

// The tall picture behind a high-score view is cleared and drawn only in the rows that reach the
// view: what the view shows must equal a target tall enough to take the whole picture's stretch.
TEST_F(ShownRowsTest, ScoreViewShowsWhatTheWholePictureWould)
{
    loadGameData();
    ScoreSheet sheet;
    sheet.headings = true;
    for (int i = 0; i < 100; ++i)
        sheet.lines.push_back(
            {70 + i * ScoreView::RowHeight, i + 1, "Player " + std::to_string(i * 37), 99000 - i * 17, true, i == 41});
    for (const ViewCase &c : ViewCases) {
        ScoreView whole, shown;
        BITMAP *tall = create_bitmap(500, 3600 + 320);
        BITMAP *view = create_bitmap(500, 320);
        // The shown picture first draws elsewhere, so that rows it does not draw again hold old text.
        shown.draw(view, c.offset / 2 - 600, c.margin, sheet, game.font, game.fontPalette, game.alertPalette, true);
        fillNoise(tall, 9);
        fillNoise(view, 9);
        set_clip_rect(view, 0, c.clipTop, 499, c.clipBottom - 1);
        whole.draw(tall, c.offset, c.margin, sheet, game.font, game.fontPalette, game.alertPalette, true);
        shown.draw(view, c.offset, c.margin, sheet, game.font, game.fontPalette, game.alertPalette, true);
        EXPECT_EQ(differingRows(tall, view, c.clipTop, c.clipBottom), 0)
            << "offset " << c.offset << ", margin " << c.margin << ", rows " << c.clipTop << " to " << c.clipBottom;
        destroy_bitmap(tall);
        destroy_bitmap(view);
    }
}

} // namespace
