#include "ContactSheet.h"

#include <algorithm>
#include <allegro.h>

#include "Text.h"

bool writeContactSheet(const std::vector<SheetEntry> &entries, const std::string &workDir, const std::string &path)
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
        int zoom = e.image.w <= 16 ? 6 : (e.image.w <= 64 && e.image.h <= 64 ? 3 : (e.image.h <= 32 ? 2 : 1));
        int w = e.image.w * zoom, h = e.image.h * zoom + 18;
        if (x + w > W - 10) {
            x = 10;
            y += rowH + 12;
            rowH = 0;
        }
        places.push_back({x, y, w, h, zoom});
        x += std::max(w, 90) + 14;
        rowH = std::max(rowH, h);
    }
    int fontsTop = y + rowH + 20;
    // Fonts: each font drawn with each palette, through Allegro itself.
    const char *fontFiles[] = {"widget.pcx", "main.pcx", "message.pcx"};
    const char *palettes[] = {"pal_normal.pcx", "pal_widget.pcx", "pal_alert.pcx", "pal_heading.pcx"};
    int H = fontsTop + 3 * 4 * 50 + 40;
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
    int rc = save_bitmap(path.c_str(), out, nullptr);
    destroy_bitmap(out);
    return rc == 0;
}
