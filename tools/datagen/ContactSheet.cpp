/*
 * Lays the generated pictures out on one sheet 1400 pixels wide, then adds text in each font and
 * palette and mock game screens composed from the same pictures. writeContactSheet places the
 * entries first, since the sheet's height depends on their rows, paints them into an Image,
 * converts that to a bitmap and draws the rest there through Allegro. The mocks get their pictures
 * by name through find and return a new bitmap that the caller destroys. Allegro's current palette
 * is shared state that decides the text colours, so set_palette has to run before text that needs
 * another palette.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <allegro.h>

#include "Text.h"
#include "app/DataFiles.h"

#include <cstdio>

namespace
{

// Both paths return a newly made bitmap, so each call needs its own destroy_bitmap. An unknown
// name gives an 8 x 8 filler with undefined contents, which keeps the mocks running when a picture
// is absent.
BITMAP *find(const std::vector<SheetEntry> &entries, const std::string &name)
{
    for (const SheetEntry &e : entries)
        if (e.name == name)
            return toBitmap(e.image, e.mode);
    return create_bitmap_ex(32, 8, 8);
}

// A widget face as the title composes it: gradient bands, the nine-slice frame, the caption.
void widget(BITMAP *dst, BITMAP *frame, FONT *font, const char *text, int x, int y, int w, int h, bool hover,
            bool frameOnly = false)
{
    // With frameOnly the caller's bitmap is the canvas: x and y are ignored, and the frame goes
    // over what is already there.
    BITMAP *canvas = frameOnly ? dst : create_bitmap_ex(32, w, h);
    int r = hover ? 180 : 40, g = hover ? 0 : 90, b = hover ? 0 : 140;
    const int n = frameOnly ? 0 : 100;
    for (int i = 0; i < n; ++i) {
        // Both edges come from the same formula, so bands meet without gaps even when h is below
        // 100. With h = 50, band 0 fills row 0 and band 1 fills rows 0 to 1, because rectfill
        // includes its end row.
        rectfill(canvas, 0, h * i / n, w, h * (i + 1) / n, makecol32(r, g, b));
        // From 40, 90, 140 the channels reach zero after 20, 45 and 70 bands, so the lowest 30
        // bands are black.
        r = std::max(0, r - 2), g = std::max(0, g - 2), b = std::max(0, b - 2);
    }
    // The frame picture is read as a 3 x 3 grid of 20-pixel cells, so it has to be 60 x 60.
    // Corners are copied unscaled; the edges below stretch only along their length, which needs w
    // and h above 40.
    masked_blit(frame, canvas, 0, 0, 0, 0, 20, 20);
    masked_blit(frame, canvas, 40, 0, w - 20, 0, 20, 20);
    masked_blit(frame, canvas, 0, 40, 0, h - 20, 20, 20);
    masked_blit(frame, canvas, 40, 40, w - 20, h - 20, 20, 20);
    masked_stretch_blit(frame, canvas, 20, 0, 20, 20, 20, 0, w - 40, 20);
    masked_stretch_blit(frame, canvas, 0, 20, 20, 20, 0, 20, 20, h - 40);
    masked_stretch_blit(frame, canvas, 40, 20, 20, 20, w - 20, 20, 20, h - 40);
    masked_stretch_blit(frame, canvas, 20, 40, 20, 20, 20, h - 20, w - 40, 20);
    // Mask-coloured pixels in the centre cell are skipped, so the gradient stays visible through a
    // hollow frame.
    masked_stretch_blit(frame, canvas, 20, 20, 20, 20, 20, 20, w - 40, h - 40);
    if (font)
        textout_centre_ex(canvas, font, text, w / 2, h / 2 - 15, -1, -1);
    // The canvas belongs to the caller here and must not reach destroy_bitmap.
    if (frameOnly)
        return;
    blit(canvas, dst, 0, 0, x, y, w, h);
    destroy_bitmap(canvas);
}

// Blends src over dst where src is not the mask colour.
void translucent(BITMAP *dst, BITMAP *src, int dx, int dy, int alpha)
{
    for (int y = 0; y < src->h; ++y)
        for (int x = 0; x < src->w; ++x) {
            int s = getpixel(src, x, y);
            if (s == makecol32(255, 0, 255))
                continue;
            int d = getpixel(dst, dx + x, dy + y);
            // Each channel moves alpha / 255 of the way from dst to src. With 100 in dst, 200 in
            // src and alpha 70 the result is 100 + 7000 / 255 = 127. The getr32 family needs both
            // bitmaps to be 32-bit.
            int r = getr32(d) + (getr32(s) - getr32(d)) * alpha / 255;
            int g = getg32(d) + (getg32(s) - getg32(d)) * alpha / 255;
            int b = getb32(d) + (getb32(s) - getb32(d)) * alpha / 255;
            putpixel(dst, dx + x, dy + y, makecol32(r, g, b));
        }
}

// Without buttons this is the plain water background that helpMock draws on. The local named
// screen hides Allegro's global of that name, so the drawing stays in memory.
BITMAP *titleMock(const std::vector<SheetEntry> &entries, FONT *font, bool buttons = true)
{
    BITMAP *screen = create_bitmap_ex(32, 640, 480);
    BITMAP *bg = find(entries, "m.dat title.pcx"), *border = find(entries, "border.pcx");
    BITMAP *surface = find(entries, "vortec.pcx"), *spout = find(entries, "m.dat spout.pcx");
    BITMAP *frame = find(entries, "option.pcx");
    blit(bg, screen, 0, 0, 0, 0, 640, 480);
    stretch_blit(border, screen, 0, 0, border->w, border->h, 50, 100, 540, 350);
    // The water is composed at its final size because translucent does not scale. At 60, 110 it
    // leaves a 10-pixel rim of the 540 x 350 border visible on each side.
    BITMAP *water = create_bitmap_ex(32, 520, 330);
    stretch_blit(border, water, 0, 0, border->w, border->h, 0, 0, 520, 330);
    BITMAP *caustic = create_bitmap_ex(32, 520, 330);
    stretch_blit(surface, caustic, 0, 0, surface->w, surface->h, 0, 0, 520, 330);
    translucent(water, caustic, 0, 0, 70);
    blit(water, screen, 0, 0, 60, 110, 520, 330);
    masked_blit(spout, screen, 0, 0, 100, 0, spout->w, spout->h);
    masked_blit(spout, screen, 0, 0, 500, 0, spout->w, spout->h);
    const char *items[] = {"New Game", "High Scores", "Options", "Credits", "Help", "Quit"};
    const int widths[] = {230, 260, 220, 220, 200, 200};
    for (int i = 0; buttons && i < 6; ++i)
        widget(screen, frame, font, items[i], 140, 120 + 55 * i, widths[i], 50, i == 1);
    destroy_bitmap(bg);
    destroy_bitmap(border);
    destroy_bitmap(surface);
    destroy_bitmap(spout);
    destroy_bitmap(frame);
    destroy_bitmap(water);
    destroy_bitmap(caustic);
    return screen;
}

BITMAP *playMock(const std::vector<SheetEntry> &entries, FONT *font)
{
    BITMAP *screen = create_bitmap_ex(32, 640, 480);
    BITMAP *tile = find(entries, "back2.pcx"), *border = find(entries, "border.pcx");
    BITMAP *surface = find(entries, "vortec.pcx"), *frame = find(entries, "option.pcx");
    for (int y = 0; y < 480; y += tile->h)
        for (int x = 0; x < 640; x += tile->w)
            blit(tile, screen, 0, 0, x, y, tile->w, tile->h);
    stretch_blit(border, screen, 0, 0, border->w, border->h, 10, 10, 400, 400);
    BITMAP *board = create_bitmap_ex(32, 365, 365);
    stretch_blit(border, board, 0, 0, border->w, border->h, 0, 0, 365, 365);
    BITMAP *caustic = create_bitmap_ex(32, 365, 365);
    stretch_blit(surface, caustic, 0, 0, surface->w, surface->h, 0, 0, 365, 365);
    translucent(board, caustic, 0, 0, 53);
    // A 7 x 7 board (cell 40, gap 10) of mixed pieces.
    const char *kinds[] = {"help_plain.pcx", "help_plain.pcx",   "help_double.pcx", "help_plain.pcx",
                           "help_stone.pcx", "help_tenfold.pcx", "help_plain.pcx"};
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 7; ++i) {
            // 3 has an inverse modulo 7, so this leaves exactly one hole in each row: column 0 in
            // row 0, column 3 in row 1 (9 + 5 = 14).
            if ((i * 3 + j * 5) % 7 == 0)
                continue; // sunk
            BITMAP *p = find(entries, kinds[(i + j * 2) % 7]);
            stretch_blit(p, board, 0, 0, p->w, p->h, 10 + i * 50, 10 + j * 50, 40, 40);
            destroy_bitmap(p);
        }
    blit(board, screen, 0, 0, 25, 25, 365, 365);
    const struct {
        const char *name;
        int x, y, w, h;
    } panels[] = {{"Score", 420, 10, 210, 45}, {"Level", 420, 60, 210, 55},   {"Time", 420, 120, 100, 40},
                  {"", 530, 120, 100, 40},     {"", 420, 160, 210, 25},       {"Multiplier", 420, 250, 210, 45},
                  {"Best", 420, 300, 210, 45}, {"Current", 420, 350, 210, 45}};
    for (const auto &p : panels) {
        int r = 40, g = 90, b = 140;
        for (int i = 0; i < 100; i += 5) {
            // Twenty bands of five percent each; blue falls from 140 to 7 in the last one, so the
            // panel does not end in pure black.
            rectfill(screen, p.x, p.y + p.h * i / 100, p.x + p.w, p.y + p.h * (i + 5) / 100, makecol32(r, g, b));
            r = std::max(0, r - 7), g = std::max(0, g - 7), b = std::max(0, b - 7);
        }
        rect(screen, p.x, p.y, p.x + p.w, p.y + p.h, makecol32(135, 206, 235));
        if (font && *p.name)
            textout_ex(screen, font, p.name, p.x + 5, p.y + p.h / 2 - 15, -1, -1);
    }
    if (font) {
        textout_right_ex(screen, font, "12345", 620, 20, -1, -1);
        textout_right_ex(screen, font, "7", 620, 73, -1, -1);
        // This value belongs to the unnamed panel at x = 530, beside "Time".
        textout_right_ex(screen, font, "23", 620, 125, -1, -1);
    }
    widget(screen, frame, font, "Help", 440, 410, 190, 60, false);
    destroy_bitmap(tile);
    destroy_bitmap(border);
    destroy_bitmap(surface);
    destroy_bitmap(frame);
    destroy_bitmap(board);
    destroy_bitmap(caustic);
    return screen;
}

int32_t le32(const std::vector<unsigned char> &b, size_t at)
{
    // The bytes are widened to unsigned before shifting, since a top byte of 128 or more would
    // overflow a signed shift. Four bytes of 255 give -1, the page number helpMock tests for. All
    // four bytes must lie inside b.
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

// The widgets' word wrap: W / 9 characters to a line, 18 pixels a line.
void wrapped(BITMAP *canvas, FONT *font, const std::string &caption, int W)
{
    size_t n = size_t(W / 9);
    std::string rest = caption;
    int k = 0;
    // For W = 200, n is 22: 22 characters count as 198 pixels and fit, 23 count as 207 and are
    // split. The search walks back from index 21 to a space, which is dropped at the break.
    while (9 * rest.size() > size_t(W)) {
        size_t p = n - 1;
        while (p >= 1 && (p >= rest.size() || rest[p] != ' '))
            --p;
        // With no space to split at, the remainder is drawn as one line, even if it runs past the
        // edge.
        if (p < 1)
            break;
        textout_ex(canvas, font, rest.substr(0, p).c_str(), 10, 10 + 18 * k, -1, -1);
        rest = rest.substr(p + 1);
        ++k;
    }
    textout_ex(canvas, font, rest.c_str(), 10, 10 + 18 * k, -1, -1);
}

// One help page drawn from the help file over the title's water, as the title shows it.
BITMAP *helpMock(const std::vector<SheetEntry> &entries, const std::string &dataDir, int page, FONT *mainFont,
                 FONT *smallFont, RGB *mainPal, RGB *smallPal)
{
    BITMAP *screen = titleMock(entries, nullptr, false);
    BITMAP *frame = find(entries, "option.pcx");
    std::vector<unsigned char> b;
    // If the help file cannot be opened, b stays empty, the record loop does not run and the page
    // shows only its background.
    if (FILE *f = std::fopen((dataDir + "/" + dataFiles::HelpFile).c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            b.push_back(static_cast<unsigned char>(c));
        std::fclose(f);
    }
    size_t at = 0;
    // Records follow one another without an index, and their length depends on the tag, a
    // zero-terminated string in a 1024-byte field.
    while (at + 1024 <= b.size()) {
        std::string tag(reinterpret_cast<const char *>(&b[at]));
        std::string text;
        int pg, x, y, w, h, small = 0, wrap = 0;
        std::vector<std::string> items;
        // These two kinds hold a second 1024-byte field with text, so their numbers start at 2048.
        // STABLE has eight of them (2048 + 32 = 2080 bytes), PICTURE has seven (2076).
        if (tag == "STABLE" || tag == "PICTURE") {
            text = std::string(reinterpret_cast<const char *>(&b[at + 1024]));
            size_t f = at + 2048;
            pg = le32(b, f), x = le32(b, f + 4), y = le32(b, f + 8), w = le32(b, f + 12), h = le32(b, f + 16);
            small = le32(b, f + 24);
            if (tag == "STABLE")
                wrap = le32(b, f + 28);
            at += tag == "STABLE" ? 2080 : 2076;
        } else {
            // Other kinds go straight from tag to numbers, then hold count strings of 100 bytes
            // each. Three items make a record of 1056 + 300 = 1356 bytes.
            size_t f = at + 1024;
            pg = le32(b, f), x = le32(b, f + 4), y = le32(b, f + 8), w = le32(b, f + 12), h = le32(b, f + 16);
            small = le32(b, f + 24);
            int count = le32(b, f + 28);
            for (int i = 0; i < count; ++i)
                items.push_back(std::string(reinterpret_cast<const char *>(&b[at + 1056 + 100 * i])));
            at += 1056 + 100 * size_t(count);
        }
        // at has already moved to the next record, so skipping here cannot loop forever. Records
        // with page -1 appear on each page above 6.
        if (!(pg == page || (pg == -1 && page > 6)))
            continue;
        x += 50, y += 100;
        // Font and palette are switched together, because the glyph pixels are palette indexes.
        FONT *font = small ? smallFont : mainFont;
        set_palette(small ? smallPal : mainPal);
        BITMAP *canvas = create_bitmap_ex(32, w, h);
        int r = 40, g = 90, bl = 140;
        for (int i = 0; i < 100; ++i) {
            rectfill(canvas, 0, h * i / 100, w, h * (i + 1) / 100, makecol32(r, g, bl));
            r = std::max(0, r - 2), g = std::max(0, g - 2), bl = std::max(0, bl - 2);
        }
        if (tag == "PICTURE") {
            // The first two characters of the stored path are dropped and the rest is taken from
            // the parent of dataDir; text shorter than two characters would make substr throw.
            BITMAP *pic = load_bitmap((dataDir + "/../" + text.substr(2)).c_str(), nullptr);
            if (pic) {
                // The loaded picture may have another colour depth. blit converts it, which the
                // stretching call does not do.
                BITMAP *pic32 = create_bitmap_ex(32, pic->w, pic->h);
                blit(pic, pic32, 0, 0, 0, 0, pic->w, pic->h);
                stretch_sprite(canvas, pic32, 10, 10, w - 20, h - 20);
                destroy_bitmap(pic32);
                destroy_bitmap(pic);
            }
        }
        // Drawn after the picture so that the frame lies on top of it.
        widget(canvas, frame, nullptr, "", 0, 0, w, h, false, true);
        if (tag == "STABLE" && wrap)
            wrapped(canvas, font, text, w);
        else if (font && tag != "PICTURE")
            textout_centre_ex(canvas, font, (tag == "BUTTON" ? (items.empty() ? "" : items[0]) : text).c_str(), w / 2,
                              h / 2 - (small ? 5 : 15), -1, -1);
        blit(canvas, screen, 0, 0, x, y, w, h);
        destroy_bitmap(canvas);
    }
    destroy_bitmap(frame);
    return screen;
}

// The level-complete chooser over the darkened play screen.
BITMAP *chooserMock(const std::vector<SheetEntry> &entries, BITMAP *play, const std::string &workDir)
{
    BITMAP *screen = create_bitmap_ex(32, 640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            int c = getpixel(play, x, y);
            // Keeps 105 / 255 of each channel, about 41 percent: 255 becomes 105 and 200 becomes
            // 82.
            putpixel(screen, x, y, makecol32(getr32(c) * 105 / 255, getg32(c) * 105 / 255, getb32(c) * 105 / 255));
        }
    BITMAP *panel = find(entries, "bp.dat panel");
    PALETTE alert, heading, normal, own;
    // Only the palette is wanted, so the picture itself is freed at once.
    auto loadPal = [&](const char *name, RGB *pal) {
        BITMAP *b = load_bitmap((workDir + "/" + name).c_str(), pal);
        if (b)
            destroy_bitmap(b);
    };
    loadPal("pal_alert.pcx", alert);
    loadPal("pal_heading.pcx", heading);
    loadPal("pal_normal.pcx", normal);
    FONT *message = load_font((workDir + "/message.pcx").c_str(), own, nullptr);
    FONT *main = load_font((workDir + "/main.pcx").c_str(), own, nullptr);
    int W = panel->w, H = panel->h;
    if (message && main) {
        set_palette(alert);
        textout_centre_ex(panel, message, "Level", W / 2, H / 2 - 80, -1, -1);
        textout_centre_ex(panel, message, "Complete!", W / 2, H / 2 - 40, -1, -1);
        set_palette(heading);
        textout_centre_ex(panel, main, "Choose one of", W / 2, H / 2 + 20, -1, -1);
        textout_centre_ex(panel, main, "the six options...", W / 2, H / 2 + 40, -1, -1);
    }
    // The headings are already on the panel, so they move with it. The card places below are
    // relative to the same corner, 120, 40.
    masked_blit(panel, screen, 0, 0, 120, 40, W, H);
    const int places[6][2] = {{109, 38}, {243, 37}, {347, 169}, {250, 320}, {103, 318}, {19, 173}};
    const char *cards[6] = {"question.pcx",    "question.pcx", "question.pcx",
                            "percent_inc.pcx", "time_dec.pcx", "row_inc.pcx"};
    for (int i = 0; i < 6; ++i) {
        BITMAP *c = find(entries, cards[i]);
        // Card 3 is shown from the third frame of its strip (source x = 64), the others from their
        // first.
        masked_blit(c, screen, 32 * (i == 3 ? 2 : 0), 0, 120 + places[i][0], 40 + places[i][1], 32, 32);
        destroy_bitmap(c);
    }
    if (main) {
        set_palette(normal);
        textout_centre_ex(screen, main, "Need one more percent of flonkets underwater.", 320, 450, -1, -1);
    }
    if (message)
        destroy_font(message);
    if (main)
        destroy_font(main);
    destroy_bitmap(panel);
    return screen;
}

} // namespace

// The result reports only whether the save worked; fonts that fail to load are left out without an
// error.
bool writeContactSheet(const std::vector<SheetEntry> &entries, const std::string &workDir, const std::string &dataDir,
                       const std::string &path)
{
    const int W = 1400;
    TextRaster labelFont(fontPath("DejaVuSans.ttf"), 12);
    TextStyle ls;
    ls.top = ls.bottom = rgb(230, 230, 230);
    ls.outlineWidth = 0;
    ls.shadow = Col{0, 0, 0, 0};
    // First pass: place the entries in rows.
    struct Place {
        int x, y, w, h, zoom;
    };
    std::vector<Place> places;
    int x = 10, y = 10, rowH = 0;
    for (const SheetEntry &e : entries) {
        // An 8 x 8 puff is enlarged six times, the 24 x 26 pointer three times and a 384 x 32
        // clock strip twice; larger pictures keep their size. The first test looks at the width
        // alone.
        int zoom = e.image.w <= 16 ? 6 : (e.image.w <= 64 && e.image.h <= 64 ? 3 : (e.image.h <= 32 ? 2 : 1));
        int w = e.image.w * zoom, h = e.image.h * zoom + 18;
        if (x + w > W - 10) {
            x = 10;
            y += rowH + 12;
            rowH = 0;
        }
        places.push_back({x, y, w, h, zoom});
        // A picture narrower than 90 pixels still gets 90, to leave space for its name.
        x += std::max(w, 90) + 14;
        rowH = std::max(rowH, h);
    }
    int fontsTop = y + rowH + 20;
    // Fonts: each font drawn with each palette, through Allegro itself.
    const char *fontFiles[] = {"widget.pcx", "main.pcx", "message.pcx"};
    const char *palettes[] = {"pal_normal.pcx", "pal_widget.pcx", "pal_alert.pcx", "pal_heading.pcx"};
    // The screens are placed upwards from the bottom in eight rows of 490, so the first starts at
    // H - 3920, which is fontsTop + 650. The twelve font lines have to fit in those 650 pixels.
    int H = fontsTop + 3 * 4 * 50 + 40 + 500 + 490 * 7;
    Image sheet(W, H, rgb(70, 72, 80));
    for (int yy = 0; yy < H; ++yy)
        for (int xx = 0; xx < W; ++xx)
            if (((xx / 8) + (yy / 8)) % 2)
                sheet.at(xx, yy) = rgb(82, 84, 92);
    for (size_t i = 0; i < entries.size(); ++i) {
        const SheetEntry &e = entries[i];
        const Place &p = places[i];
        // Show the picture exactly as saved: masked pixels as the checker background.
        BITMAP *bmp = toBitmap(e.image, e.mode);
        for (int yy = 0; yy < e.image.h * p.zoom; ++yy)
            for (int xx = 0; xx < e.image.w * p.zoom; ++xx) {
                int c = getpixel(bmp, xx / p.zoom, yy / p.zoom);
                // Skipping the mask colour leaves the checker visible where the game would draw
                // nothing.
                if (c == makecol32(255, 0, 255))
                    continue;
                sheet.at(p.x + xx, p.y + 16 + yy) = rgb(getr32(c), getg32(c), getb32(c));
            }
        destroy_bitmap(bmp);
        paintText(sheet, labelFont, e.name, p.x + std::max(p.w, 90) / 2.0f, float(p.y) - 2, ls);
    }
    BITMAP *out = toBitmap(sheet);
    int fy = fontsTop;
    for (const char *ff : fontFiles) {
        for (const char *pf : palettes) {
            PALETTE pal;
            BITMAP *palBmp = load_bitmap((workDir + "/" + pf).c_str(), pal);
            if (palBmp)
                destroy_bitmap(palBmp);
            PALETTE own;
            FONT *f = load_font((workDir + "/" + ff).c_str(), own, nullptr);
            if (f) {
                // Set after both loads, and the font's own palette is ignored, so the same glyphs
                // show in each of the four colourings.
                set_palette(pal);
                select_palette(pal);
                textout_ex(out, f, "Vividura 0123456789 Good! Level Complete! The quick brown fox jumps.", 14, fy, -1,
                           -1);
                fy += text_height(f) + 6;
                destroy_font(f);
            }
        }
        fy += 8;
    }
    // Two screens composed from the pictures as the game lays them out.
    {
        PALETTE pal, own;
        BITMAP *palBmp = load_bitmap((workDir + "/pal_normal.pcx").c_str(), pal);
        if (palBmp)
            destroy_bitmap(palBmp);
        FONT *f = load_font((workDir + "/main.pcx").c_str(), own, nullptr);
        set_palette(pal);
        select_palette(pal);
        BITMAP *title = titleMock(entries, f);
        BITMAP *play = playMock(entries, f);
        blit(title, out, 0, 0, 10, H - 490 * 8, 640, 480);
        blit(play, out, 0, 0, 700, H - 490 * 8, 640, 480);
        // The chooser darkens the play screen, so play has to live until this call returns.
        BITMAP *chooser = chooserMock(entries, play, workDir);
        blit(chooser, out, 0, 0, 10, H - 490 * 7, 640, 480);
        destroy_bitmap(chooser);
        BITMAP *splash = find(entries, "m.dat splash.pcx");
        blit(splash, out, 0, 0, 700, H - 490 * 7, 640, 480);
        destroy_bitmap(splash);
        PALETTE smallPal, ownSmall;
        BITMAP *sp = load_bitmap((workDir + "/pal_widget.pcx").c_str(), smallPal);
        if (sp)
            destroy_bitmap(sp);
        FONT *small = load_font((workDir + "/widget.pcx").c_str(), ownSmall, nullptr);
        const int pages[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
        for (int i = 0; i < 11; ++i) {
            BITMAP *hp = helpMock(entries, dataDir, pages[i], f, small, pal, smallPal);
            // Eleven pages in two columns fill the last six rows; i = 5 lands at x = 700, 980
            // pixels below the first.
            blit(hp, out, 0, 0, 10 + (i % 2) * 690, H - 490 * 6 + (i / 2) * 490, 640, 480);
            destroy_bitmap(hp);
        }
        if (small)
            destroy_font(small);
        set_palette(pal);
        destroy_bitmap(title);
        destroy_bitmap(play);
        if (f)
            destroy_font(f);
    }
    int rc = save_bitmap(path.c_str(), out, nullptr);
    destroy_bitmap(out);
    return rc == 0;
}
