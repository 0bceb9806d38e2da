#include "app/Resources.h"

#include <allegro.h>
#include <cstdint>
#include <cstdlib>

#include "app/Log.h"
#include "app/Settings.h"

void fatalExit()
{
    std::exit(0);
}

namespace {

[[noreturn]] void memoryError()
{
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    allegro_message("ERROR:  Could not create bitmap.  Memory error.");
    fatalExit();
}

} // namespace

BITMAP *loadBitmapChecked(const char *path)
{
    BITMAP *bitmap = load_bitmap(path, nullptr);
    if (!bitmap) {
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
        allegro_message("ERROR:  Could not find/open '%s'", path);
        fatalExit();
    }
    if (logLevel >= 5) {
        logWrite("Loaded bitmap:  ", 5);
        logWrite(path, 5);
        logWrite("!\n", 5);
    }
    return bitmap;
}

BITMAP *createBitmapChecked(int width, int height)
{
    BITMAP *bitmap = create_bitmap(width, height);
    if (!bitmap)
        memoryError();
    logWrite("Created bitmap!\n", 5);
    return bitmap;
}

BITMAP *createSubBitmapChecked(BITMAP *parent, int x, int y, int width, int height)
{
    BITMAP *bitmap = create_sub_bitmap(parent, x, y, width, height);
    if (!bitmap)
        memoryError();
    logWrite("Created sub bitmap!\n", 5);
    return bitmap;
}

void drawRoundedRect(BITMAP *bitmap, int x1, int y1, int x2, int y2, int r, int colour)
{
    line(bitmap, x1 + r, y1, x2 - r, y1, colour);
    line(bitmap, x1, y1 + r, x1, y2 - r, colour);
    line(bitmap, x1 + r, y2, x2 - r, y2, colour);
    line(bitmap, x2, y1 + r, x2, y2 - r, colour);
    // A zero radius leaves the corners to the lines; Allegro's arc would plot a stray point beside them.
    if (r <= 0)
        return;
    arc(bitmap, x1 + r, y1 + r, itofix(64), itofix(128), r, colour);
    arc(bitmap, x2 - r, y1 + r, itofix(0), itofix(64), r, colour);
    arc(bitmap, x1 + r, y2 - r, itofix(128), itofix(192), r, colour);
    arc(bitmap, x2 - r, y2 - r, itofix(192), itofix(0), r, colour);
}

void translucentBlit(BITMAP *src, int srcX, int srcY, BITMAP *dst, int dstX, int dstY, int width, int height,
                     int alpha)
{
    if (!settings || settings->depth != 32) {
        draw_trans_sprite(dst, src, dstX, dstY);
        return;
    }
    const uint32_t a = static_cast<uint32_t>(alpha);
    const bool half = alpha == 127 || alpha == 128;
    for (int row = 0; row < height; ++row) {
        const uint32_t *s = reinterpret_cast<const uint32_t *>(src->line[srcY + row]) + srcX;
        uint32_t *d = reinterpret_cast<uint32_t *>(dst->line[dstY + row]) + dstX;
        if (half) {
            for (int c = 0; c < width; ++c) {
                const uint32_t sp = s[c];
                if (sp == 0xFF00FFu)
                    continue;
                const uint32_t dp = d[c];
                d[c] = (sp & dp & 0x010101u) + ((dp >> 1) & 0x7F7F7Fu) + ((sp >> 1) & 0x7F7F7Fu);
            }
        } else {
            for (int c = 0; c < width; ++c) {
                const uint32_t sp = s[c];
                if (sp == 0xFF00FFu)
                    continue;
                const uint32_t dp = d[c];
                const uint32_t drb = dp & 0xFF00FFu;
                const uint32_t dg = dp & 0xFF00u;
                const uint32_t rb = ((((sp & 0xFF00FFu) - drb) * a) >> 8) + drb;
                const uint32_t g = ((((sp & 0xFF00u) - dg) * a) >> 8) + dg;
                d[c] = (rb & 0xFF00FFu) | (g & 0xFF00u);
            }
        }
    }
}
