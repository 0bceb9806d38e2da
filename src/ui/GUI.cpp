/*
 * Keeps the panels as windows onto one shared sheet and lays that sheet over a scrolling tile.
 * create() must come before the add calls, which do nothing without a sheet or on a taken slot.
 * Drawing a panel goes gradient, sprite, frame, name, using the colour left by the last
 * setColour(). Each drawing call drops the panel's record of what it shows, and markShown() sets
 * it again. draw() then merges sheet and tile straight into the target row by row, or hands over
 * to drawPlain() when the bitmaps do not allow that.
 */
#include "ui/GUI.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "app/Game.h"
#include "app/Resources.h"

namespace
{

int maskColour()
{
    // makecol packs for the colour depth in force, so the depth must be set before this value is
    // compared with pixels. Allegro's sprite calls skip this pink in true colour modes.
    return makecol(255, 0, 255);
}

// Darkening subtracts from each channel in turn; a negative channel would spill into its
// neighbours when packed, so 3 - 5 has to become 0.
int clampColour(int c)
{
    return std::min(255, std::max(0, c));
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define GUI_AVX2 1
// The target attribute lets this one function use AVX2 while the rest of the file keeps its own
// instruction set, so it may run only after hasAvx2() has said yes. Loads and stores are the
// unaligned kind because a run can start at any column.
__attribute__((target("avx2"))) void sheetOverTileAvx2(const uint32_t *sheet, const uint32_t *tileRow, uint32_t *row,
                                                       int count, uint32_t mask)
{
    const __m256i hole = _mm256_set1_epi32(static_cast<int>(mask));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sheet + i));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(tileRow + i));
        // The comparison sets all bits of a pixel that equals the mask, and the blend takes the
        // tile's pixel there and the sheet's elsewhere.
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + i),
                            _mm256_blendv_epi8(s, t, _mm256_cmpeq_epi32(s, hole)));
    }
    // Leftover pixels go one by one: with a count of 19, two blocks cover 16 and this loop does 3.
    for (; i < count; ++i)
        row[i] = sheet[i] != mask ? sheet[i] : tileRow[i];
}
#endif

// The sheet's pixel where it is not the mask colour, else the tile's; eight or four at a time where
// the processor can.
void sheetOverTile(const uint32_t *sheet, const uint32_t *tileRow, uint32_t *row, int count, uint32_t mask)
{
    int i = 0;
#if defined(GUI_AVX2)
    // The tail stays with the eight-pixel loop: going back to four-pixel instructions costs more.
    if (hasAvx2()) {
        sheetOverTileAvx2(sheet, tileRow, row, count, mask);
        return;
    }
#endif
#if defined(__SSE2__)
    // When this is false the four-pixel loop never starts and the last loop handles the whole run
    // from i = 0.
    const bool sse2 = usesSse2();
    const __m128i hole = _mm_set1_epi32(static_cast<int>(mask));
    for (; sse2 && i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(sheet + i));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(tileRow + i));
        // SSE2 has no blend instruction, so the result is put together from the tile's pixels
        // under the comparison mask and the sheet's pixels under its inverse.
        const __m128i open = _mm_cmpeq_epi32(s, hole);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + i),
                         _mm_or_si128(_mm_and_si128(open, t), _mm_andnot_si128(open, s)));
    }
#endif
    for (; i < count; ++i)
        row[i] = sheet[i] != mask ? sheet[i] : tileRow[i];
}

} // namespace

GUI::GUI()
{
    init();
}

// Sets the bitmap pointers to null without destroying anything, because in the constructor they
// hold no valid value yet. Bitmaps made by create() are freed in the destructor, not here.
void GUI::init()
{
    colourR = colourG = colourB = 0;
    tileW = tileH = 0;
    scrollX = scrollY = 0;
    scrollTick = 0;
    panelSheet = tile = composition = nullptr;
    tileOpaque = false;
    for (std::unique_ptr<Panel> &panel : panels)
        panel.reset();
}

void GUI::create(const char *backgroundPath, int w, int h)
{
    composition = createBitmapChecked(w, h);
    tile = loadBitmapChecked(backgroundPath);
    tileW = tile->w;
    tileH = tile->h;
    // The scan reads pixels as 32-bit values, so a tile of another depth counts as not opaque.
    // Both loops stop at the first mask pixel found.
    tileOpaque = bitmap_color_depth(tile) == 32;
    for (int y = 0; y < tileH && tileOpaque; ++y)
        for (int x = 0; x < tileW && tileOpaque; ++x)
            tileOpaque = reinterpret_cast<const uint32_t *>(tile->line[y])[x] != static_cast<uint32_t>(maskColour());
    // Starting one full tile outside the top left corner leaves no gap at the edges while the
    // pattern moves right and down.
    scrollX = -tileW;
    scrollY = -tileH;
    panelSheet = createBitmapChecked(w, h);
    // Where no panel draws, the background shows through: the whole sheet starts transparent.
    clear_to_color(panelSheet, maskColour());
}

// Gives null for a slot out of range as well as for an empty one; the drawing methods rely on that
// to ignore such slots.
GUI::Panel *GUI::panelAt(int slot) const
{
    if (slot < 0 || slot >= PanelSlots)
        return nullptr;
    return panels[slot].get();
}

bool GUI::freeSlot(int slot) const
{
    return slot >= 0 && slot < PanelSlots && !panels[slot];
}

// Takes over the bitmap, which the destructor frees. Callers check freeSlot() first, since the
// slot is overwritten without a look at what it held.
GUI::Panel *GUI::newPanel(int slot, BITMAP *bitmap, const char *name, int x, int y)
{
    panels[slot] = std::make_unique<Panel>();
    Panel *panel = panels[slot].get();
    panel->bitmap = bitmap;
    panel->x = x;
    panel->y = y;
    std::strncpy(panel->name, name ? name : "", NameSize - 1);
    // strncpy writes no NUL when the name has 32 characters or more, so the last byte is set by
    // hand and longer names are cut to 32.
    panel->name[NameSize - 1] = '\0';
    panel->showName = false;
    return panel;
}

void GUI::addPanel(int slot, const char *name, int x, int y, int w, int h)
{
    if (!freeSlot(slot) || !panelSheet)
        return;
    BITMAP *bitmap = createSubBitmapChecked(panelSheet, x, y, w, h);
    // Clearing to black, which is not the mask colour, makes the panel hide the background even
    // before its first drawing.
    clear_bitmap(bitmap);
    newPanel(slot, bitmap, name, x, y);
}

// The position is relative to the parent's bitmap. Both share the same pixels, so filling the
// parent again wipes this panel, which then has to be redrawn after it.
void GUI::addSubPanel(int slot, int parentSlot, const char *name, int x, int y, int w, int h)
{
    Panel *parent = panelAt(parentSlot);
    if (!freeSlot(slot) || !parent)
        return;
    BITMAP *bitmap = createSubBitmapChecked(parent->bitmap, x, y, w, h);
    clear_bitmap(bitmap);
    rectfill(bitmap, 0, 0, 365, 365, makecol(0, 0, 255));
    newPanel(slot, bitmap, name, x, y);
}

void GUI::addPicturePanel(int slot, const char *name, const char *picturePath, int x, int y, int w, int h)
{
    if (!freeSlot(slot) || !panelSheet)
        return;
    BITMAP *bitmap = createSubBitmapChecked(panelSheet, x, y, w, h);
    BITMAP *picture = loadBitmapChecked(picturePath);
    // Mask pixels of the picture are skipped and the area is not cleared first, so the background
    // can show through them. The picture is scaled once; afterwards its pixels live in the sheet
    // and the loaded bitmap can go.
    stretch_sprite(bitmap, picture, 0, 0, w, h);
    destroy_bitmap(picture);
    const int W = bitmap->w, H = bitmap->h;
    rect(bitmap, 0, 0, W, H, makecol(0, 100, 0));
    rect(bitmap, 1, 1, W - 1, H - 1, makecol(144, 238, 144));
    rect(bitmap, 2, 2, W - 2, H - 2, makecol(139, 69, 19));
    newPanel(slot, bitmap, name, x, y);
}

void GUI::setShowName(int slot, int flag)
{
    if (Panel *panel = panelAt(slot)) {
        panel->showName = flag != 0;
        // The name is part of the drawn picture, so the panel must count as changed or
        // stillShows() would keep the old look.
        panel->contentKnown = false;
    }
}

void GUI::setColour(int r, int g, int b)
{
    colourR = r;
    colourG = g;
    colourB = b;
}

// The value is counted in steps of five by fillGradient(): 5 gives a single flat band, 50 gives
// ten. Missing or low settings take the flat one.
int GUI::gradientBands() const
{
    if (settings && !settings->isLow())
        return settings->isMedium() ? 50 : settings->segments;
    return 5;
}

int GUI::gradientShade() const
{
    return (settings ? settings->shade : 0) + 5;
}

// Must follow the drawing, because fillGradient() and drawInto() forget the content. It notes the
// colour current now, so setColour() must not be called between drawing and marking.
void GUI::markShown(int slot, long long content)
{
    Panel *panel = panelAt(slot);
    if (!panel)
        return;
    panel->contentKnown = true;
    panel->content = content;
    panel->contentR = colourR;
    panel->contentG = colourG;
    panel->contentB = colourB;
    panel->contentShade = gradientShade();
    panel->contentBands = gradientBands();
}

// Compares with the colour set at this moment, so call setColour() for the panel before asking. An
// empty slot never counts as showing anything.
bool GUI::stillShows(int slot, long long content) const
{
    const Panel *panel = panelAt(slot);
    return panel && panel->contentKnown && panel->content == content && panel->contentR == colourR &&
           panel->contentG == colourG && panel->contentB == colourB && panel->contentShade == gradientShade() &&
           panel->contentBands == gradientBands();
}

void GUI::fillGradient(int slot)
{
    Panel *panel = panelAt(slot);
    if (!panel)
        return;
    panel->contentKnown = false;
    const int n = gradientBands();
    const int shade = gradientShade();
    BITMAP *bitmap = panel->bitmap;
    const int W = bitmap->w, H = bitmap->h;
    int r = colourR, g = colourG, b = colourB;
    // With n = 50, a height of 100, a shade of 5 and a channel starting at 100, the first band
    // covers rows 0 to 10 at 100, the next rows 10 to 20 at 95, and the tenth ends at 55. rectfill
    // includes both end rows, so the later band wins the shared one.
    for (int i = 0; i < n; i += 5) {
        const float top = static_cast<float>(H) * static_cast<float>(i) / static_cast<float>(n);
        const float bottom = static_cast<float>(H) * static_cast<float>(i + 5) / static_cast<float>(n);
        rectfill(bitmap, 0, static_cast<int>(top), W, static_cast<int>(bottom), makecol32(r, g, b));
        r = clampColour(r - shade);
        g = clampColour(g - shade);
        b = clampColour(b - shade);
    }
}

// The corners cut to the mask colour, then the two light rims.
void GUI::drawFrame(BITMAP *bitmap, bool framed)
{
    const int W = bitmap->w, H = bitmap->h;
    // Radii 0 to 9 sweep the corner area. This has to precede the rims: the sweep includes the
    // very outline of radius 7 that the framed rim uses and would erase it.
    for (int r = 0; r <= 9; ++r)
        drawRoundedRect(bitmap, 0, 0, W, H, r, maskColour());
    if (framed) {
        drawRoundedRect(bitmap, 0, 0, W, H, 7, makecol(135, 206, 235));
        drawRoundedRect(bitmap, 1, 1, W - 1, H - 1, 6, makecol(135, 206, 250));
    } else {
        drawRoundedRect(bitmap, 0, 0, W - 1, H - 1, 7, makecol(135, 206, 235));
        drawRoundedRect(bitmap, 1, 1, W - 2, H - 2, 5, makecol(135, 206, 250));
    }
}

// The clipping rectangle counts as well as the size, since a frame recorded under a narrower clip
// lacks the pixels outside it.
bool GUI::stencilFits(const FrameStencil &stencil, const BITMAP *bitmap)
{
    return stencil.recorded && stencil.w == bitmap->w && stencil.h == bitmap->h && stencil.cl == bitmap->cl &&
           stencil.ct == bitmap->ct && stencil.cr == bitmap->cr && stencil.cb == bitmap->cb;
}

// The frame is lines and arcs of fixed colours, so it sets the same pixels to the same colours
// whatever the panel holds: drawn once over a colour it never uses, it shows them all.
void GUI::recordStencil(FrameStencil &stencil, BITMAP *bitmap, bool framed)
{
    stencil.runs.clear();
    // Set before the early return, so a bitmap without area keeps an empty stencil that fits and
    // is not recorded anew at each drawing.
    stencil.recorded = true;
    stencil.w = bitmap->w;
    stencil.h = bitmap->h;
    stencil.cl = bitmap->cl;
    stencil.ct = bitmap->ct;
    stencil.cr = bitmap->cr;
    stencil.cb = bitmap->cb;
    // A panel that lies off its sheet has nothing to draw a frame on.
    if (bitmap->w <= 0 || bitmap->h <= 0)
        return;
    // Has to differ from the mask colour and from all the rim colours, or those pixels would be
    // taken for untouched ones.
    const uint32_t blank = static_cast<uint32_t>(makecol(1, 2, 3));
    BITMAP *probe = createBitmapChecked(bitmap->w, bitmap->h);
    clear_to_color(probe, static_cast<int>(blank));
    // cr and cb lie one past the last pixel while set_clip_rect expects the last pixel itself: a
    // cr of 100 becomes 99.
    set_clip_rect(probe, bitmap->cl, bitmap->ct, bitmap->cr - 1, bitmap->cb - 1);
    drawFrame(probe, framed);
    for (int y = 0; y < probe->h; ++y) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(probe->line[y]);
        for (int x = 0; x < probe->w;) {
            if (row[x] == blank) {
                ++x;
                continue;
            }
            // Gathers neighbours of equal colour: a row of blank, blank, A, A, A, B yields a run
            // at 2 of length 3 and a run at 5 of length 1.
            int end = x + 1;
            while (end < probe->w && row[end] == row[x])
                ++end;
            stencil.runs.push_back({y, x, end - x, row[x]});
            x = end;
        }
    }
    destroy_bitmap(probe);
}

void GUI::cutCornersAndName(Panel *panel, bool framed)
{
    BITMAP *bitmap = panel->bitmap;
    // Replaying a stencil writes 32-bit values straight into the rows, past the library's drawing
    // modes and clipping. Anything but solid drawing on a clipped 32-bit memory bitmap therefore
    // takes the library route.
    const bool direct = frameStencils && bitmap_color_depth(bitmap) == 32 && is_memory_bitmap(bitmap) &&
                        _drawing_mode == DRAW_MODE_SOLID && bitmap->clip;
    if (direct) {
        FrameStencil &stencil = panel->frames[framed ? 1 : 0];
        if (!stencilFits(stencil, bitmap))
            recordStencil(stencil, bitmap, framed);
        for (const FrameRun &run : stencil.runs)
            std::fill_n(reinterpret_cast<uint32_t *>(bitmap->line[run.y]) + run.x, run.length, run.colour);
    } else {
        drawFrame(bitmap, framed);
    }
    // The name comes last, on top of the frame, and stays out of the stencil because it differs
    // from panel to panel.
    if (panel->showName && game.font) {
        if (game.fontPalette)
            usePalette(game.fontPalette);
        textout_ex(bitmap, game.font, panel->name, 5, bitmap->h / 2 - 15, -1, -1);
    }
}

void GUI::drawFramed(int slot, BITMAP *sprite, int x, int y)
{
    Panel *panel = panelAt(slot);
    if (!panel)
        return;
    // The order matters: the gradient wipes the old picture, and the frame goes over the sprite so
    // that the sprite's corners are cut too.
    fillGradient(slot);
    if (sprite)
        drawMaskedSprite(panel->bitmap, sprite, x, y);
    cutCornersAndName(panel, true);
}

void GUI::drawPanel(int slot)
{
    Panel *panel = panelAt(slot);
    if (!panel)
        return;
    fillGradient(slot);
    cutCornersAndName(panel, false);
}

// Adds to what the panel already shows, with neither gradient nor frame; the sprite's mask pixels
// leave the old ones in place.
void GUI::drawInto(int slot, BITMAP *sprite, int x, int y)
{
    Panel *panel = panelAt(slot);
    if (panel && sprite) {
        panel->contentKnown = false;
        drawMaskedSprite(panel->bitmap, sprite, x, y);
    }
}

void GUI::drawRoundRect(int slot, int x1, int y1, int x2, int y2, int colour)
{
    if (Panel *panel = panelAt(slot)) {
        panel->contentKnown = false;
        drawRoundedRect(panel->bitmap, x1, y1, x2, y2, 5, colour);
    }
}

void GUI::update()
{
    logWrite("GUI update() called!\n", 2);
    const bool still = settings && settings->still_background != 0;
    // A step needs a difference of at least 3 ticks, and a long pause still moves the pattern by
    // one pixel. Taking the absolute value keeps it moving if the counter jumps back.
    if (std::llabs(static_cast<long long>(tickCount) - scrollTick) > 2 && !still) {
        // The pattern drifts right and down one pixel per step and wraps after one tile.
        ++scrollX;
        // For a tile 64 high the offset runs from -64 to -1; reaching 0 puts it back to -64, which
        // looks the same.
        ++scrollY;
        if (scrollX == 0)
            scrollX = -tileW;
        if (scrollY == 0)
            scrollY = -tileH;
        scrollTick = tickCount;
    }
    logWrite("GUI update() DONE!\n", 3);
}

bool GUI::composesOnRows(BITMAP *dest) const
{
    // Tiles laid from a start at or left of (above) the edge cover every pixel; without a clipping
    // rectangle the target must be as large as the composition.
    BITMAP *used[] = {dest, composition, tile, panelSheet};
    // The row pass goes through line[] as 32-bit values, so a single bitmap of another depth or
    // outside plain memory rules it out.
    for (BITMAP *bitmap : used)
        if (bitmap_color_depth(bitmap) != 32 || !is_memory_bitmap(bitmap))
            return false;
    return tileOpaque && scrollX <= 0 && scrollY <= 0 && panelSheet->w >= composition->w &&
           panelSheet->h >= composition->h && (dest->clip || (dest->w >= composition->w && dest->h >= composition->h));
}

void GUI::draw(BITMAP *dest)
{
    logDraw("GUI draw() called!\n");
    if (!composition || !tile || tileW <= 0 || tileH <= 0) {
        logDraw("GUI draw() DONE!\n");
        return;
    }
    if (!composesOnRows(dest)) {
        drawPlain(dest);
        logDraw("GUI draw() DONE!\n");
        return;
    }
    // One pass instead of three over the screen: the sheet where it is not the mask colour, else the
    // tile under it. The tiles cover the whole composition and hold no mask colour, so every pixel
    // reaches the target and nothing of an earlier composition shows: it need not be kept.
    const uint32_t mask = static_cast<uint32_t>(maskColour());
    const int w = composition->w, h = composition->h;
    int left = 0, top = 0, right = w, bottom = h;
    if (dest->clip) {
        // Direct writes bypass Allegro's clipping, so the target's rectangle is applied here;
        // right and bottom are exclusive.
        left = std::max(dest->cl, 0);
        top = std::max(dest->ct, 0);
        right = std::min(dest->cr, w);
        bottom = std::min(dest->cb, h);
    }
    // The tile column under the left edge. With a tile 64 wide, left = 0 and scrollX = -63 this is
    // 63, so pixel 1 starts the next tile at column 0. The second modulo keeps the result from
    // being negative.
    const int firstColumn = ((left - scrollX) % tileW + tileW) % tileW;
    for (int y = top; y < bottom && left < right; ++y) {
        const uint32_t *sheet = reinterpret_cast<const uint32_t *>(panelSheet->line[y]);
        const uint32_t *tileRow =
            reinterpret_cast<const uint32_t *>(tile->line[((y - scrollY) % tileH + tileH) % tileH]);
        uint32_t *row = reinterpret_cast<uint32_t *>(dest->line[y]);
        for (int x = left, column = firstColumn; x < right;) {
            // Each run ends at the tile's edge or the clip's, whichever is nearer, so tileRow is
            // never read past its width; later runs start at column 0.
            const int run = std::min(tileW - column, right - x);
            sheetOverTile(sheet + x, tileRow + column, row + x, run, mask);
            x += run;
            column = 0;
        }
    }
    logDraw("GUI draw() DONE!\n");
}

void GUI::drawPlain(BITMAP *dest)
{
    if (composition && tile && tileW > 0 && tileH > 0) {
        // Tiles may reach beyond the composition, where the sprite call clips them. The sheet goes
        // on after the tiles so that the panels cover the background.
        for (int x = scrollX; x < tileW + composition->w; x += tileW)
            for (int y = scrollY; y < tileH + composition->h; y += tileH)
                drawMaskedSprite(composition, tile, x, y);
        drawMaskedSprite(composition, panelSheet, 0, 0);
        drawMaskedSprite(dest, composition, 0, 0);
    }
}

GUI::~GUI()
{
    for (std::unique_ptr<Panel> &panel : panels) {
        if (!panel)
            continue;
        // A Panel does not free its bitmap, so that happens before the reset. The panels go before
        // the sheet because their bitmaps are windows onto its pixels.
        destroy_bitmap(panel->bitmap);
        panel.reset();
    }
    BITMAP **owned[] = {&panelSheet, &tile, &composition};
    for (BITMAP **bitmap : owned) {
        if (*bitmap)
            destroy_bitmap(*bitmap);
        *bitmap = nullptr;
    }
}
