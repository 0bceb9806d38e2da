/*
 * Paints a score sheet into an off-screen bitmap kept for the object's lifetime, then scales that
 * bitmap onto the destination. Each draw rebuilds the visible band from the sheet, so no table
 * data is held between calls. The caller passes the scroll offset, the palettes and the cursor
 * state every time.
 */
#include "highscores/ScoreView.h"

#include <allegro.h>

#include "app/Log.h"
#include "app/Resources.h"

ScoreView::ScoreView() : bitmap(createBitmapChecked(Width, Height)) {}

ScoreView::~ScoreView()
{
    if (bitmap)
        destroy_bitmap(bitmap);
}

void ScoreView::draw(BITMAP *dest, int y, int margin, const ScoreSheet &sheet, FONT *font, RGB *rowPalette,
                     RGB *playerPalette, bool cursorShown)
{
    logDraw("HSC draw() called!\n");
    const int top = y < sheet.lowestOffset ? sheet.lowestOffset : y;
    // The view shows a few hundred of the picture's 3300 rows: only those (and two more each side,
    // more than the scaling's rounding can reach) are cleared and drawn, through the clipping.
    const int shownHeight = Height - margin;
    // The full range stays in force when the margin leaves no height, which would otherwise divide
    // by zero.
    int firstRow = 0, lastRow = Height - 1;
    if (shownHeight > 0) {
        const long long fromTop = static_cast<long long>(dest->ct) - top;
        const long long toBottom = static_cast<long long>(dest->cb) - top;
        // With margin 0, top -1100 and a clip from 0 to 480, rows 1098 to 1582 are redrawn.
        const long long first = fromTop * Height / shownHeight - 2, last = toBottom * Height / shownHeight + 2;
        firstRow = static_cast<int>(first < 0 ? 0 : (first > Height - 1 ? Height - 1 : first));
        lastRow = static_cast<int>(last < 0 ? 0 : (last > Height - 1 ? Height - 1 : last));
    }
    set_clip_rect(bitmap, 0, firstRow, Width - 1, lastRow);
    clearToColour(bitmap, makecol(255, 0, 255));
    usePalette(rowPalette);
    if (sheet.headings) {
        textprintf_ex(bitmap, font, 10, 10, -1, -1, "Rank");
        textprintf_ex(bitmap, font, 80, 10, -1, -1, "Name");
        textprintf_ex(bitmap, font, 400, 10, -1, -1, "Score");
    }
    if (!sheet.notice.empty())
        textprintf_centre_ex(bitmap, font, Width / 2, 64, -1, -1, "%s", sheet.notice.c_str());
    for (const ScoreLine &row : sheet.lines) {
        if (row.player)
            usePalette(playerPalette);
        textprintf_ex(bitmap, font, 10, row.y, -1, -1, "%d.", row.rank);
        textprintf_ex(bitmap, font, 80, row.y, -1, -1, "%s", row.name.c_str());
        if (row.showScore)
            textprintf_right_ex(bitmap, font, 490, row.y, -1, -1, "%d", row.score);
        if (row.player) {
            if (cursorShown) {
                // The cursor stands right after the typed name, or at 80 when it is empty.
                const int x = 80 + text_length(font, row.name.c_str());
                const int green = makecol(0, 255, 0);
                line(bitmap, x, row.y, x, row.y + RowHeight, green);
                line(bitmap, x + 1, row.y, x + 1, row.y + RowHeight, green);
            }
            // Rows after the player's need their own colours again.
            usePalette(rowPalette);
        }
    }
    // Rows outside the band may hold an older frame, but they land outside dest's clip.
    stretchMaskedSprite(dest, bitmap, 0, top, dest->w - margin, shownHeight);
    // The clip stays with the bitmap, so it is widened again for later users of picture().
    set_clip_rect(bitmap, 0, 0, Width - 1, Height - 1);
    logDraw("HSC draw() DONE!\n");
}
