/*
 * Renders printable ASCII from TrueType fonts into 8-bit glyph grids that Allegro can load as
 * colour fonts, and writes separate palettes that give those fonts different looks. A glyph pixel
 * holds no colour, only an index that says how far down the letter it lies and how much of it is
 * fill or outline. makeGlyph writes these indexes and buildPalette gives them colours, so both
 * must keep to the same index layout.
 */
#include "Fonts.h"

#include <algorithm>
#include <allegro.h>
#include <cmath>
#include <vector>

#include "Image.h"
#include "Text.h"

namespace fonts
{
namespace
{

const int BorderIndex = 255;
// The first index after the gradient block, which ends at gradientIndex(15, 7) = 128. Shadows take
// 129 to 144.
const int ShadowBase = 129;

struct FontSpec {
    const char *file;
    const char *ttf;
    int pixelSize;
    float outline;
    int shadow;
    int spacing; // extra pixels added to every advance
};

// Takes g from 0 to 15 and a from 0 to 7, giving 1 to 128; step 5 with coverage 3 is 44. Index 0
// stays free for transparent pixels.
int gradientIndex(int g, int a)
{
    return 1 + g * 8 + a;
}

// One glyph as palette indexes, w x h.
struct Glyph {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
};

// cellH, baseline and capTop are the same for the whole font, so letters line up and the gradient
// falls at the same height in each.
Glyph makeGlyph(const TextRaster &raster, const FontSpec &style, unsigned ch, int cellH, int baseline, int capTop)
{
    GlyphMetrics m = raster.metrics(ch);
    // The box in pen coordinates: the advance, widened where the ink, its outline or its shadow
    // reach beyond it. Allegro advances by the box width.
    // The outline's anti-aliased fringe beyond its whole pixels is given up at the box's sides,
    // which keeps the letters close together.
    int side = int(style.outline);
    int left = std::min(0, m.inkLeft - side);
    // With advance 13, spacing -1, inkRight 12, side 1 and shadow 1, this is max(12, 14) = 14: the
    // ink's reach overrides the tighter spacing.
    int right = std::max(m.advance + style.spacing, m.inkRight + side + style.shadow);
    if (ch == ' ')
        right = m.advance + style.spacing, left = 0;
    Glyph g;
    g.w = std::max(1, right - left);
    g.h = cellH;
    g.px.assign(size_t(g.w) * g.h, 0);
    if (ch == ' ')
        return g;
    // Ink left of the pen makes left negative; at left = -2 the pen moves to column 2 so nothing
    // is cut off.
    int originX = -left;
    Mask fill = raster.glyph(ch, g.w, g.h, originX, baseline);
    Mask edge = dilate(fill, style.outline);
    int capH = std::max(1, baseline - capTop);
    for (int y = 0; y < g.h; ++y) {
        // The gradient runs from the cap line to the baseline. With capH = 22, a row 11 below the
        // top gives 7.5, rounded to 8; descenders are held at 15.
        int step = std::clamp(int(std::lround(float(y - capTop) / capH * 15.0f)), 0, 15);
        for (int x = 0; x < g.w; ++x) {
            float f = fill.at(x, y);
            float e = edge.at(x, y);
            int index = 0;
            // Fill wins over outline and outline over shadow. Coverage 0.5 rounds to level 4,
            // while level 0 is pure outline colour, so letter edges fade into their outline.
            if (f > 0.06f)
                index = gradientIndex(step, std::clamp(int(std::lround(f * 7)), 0, 7));
            else if (e > 0.45f)
                index = gradientIndex(step, 0);
            else if (style.shadow > 0 && edge.at(x - style.shadow, y - style.shadow) > 0.45f) {
                int sy = std::clamp(int(std::lround(float(y - style.shadow - capTop) / capH * 15.0f)), 0, 15);
                index = ShadowBase + sy;
            }
            g.px[size_t(y) * g.w + x] = static_cast<unsigned char>(index);
        }
    }
    return g;
}

bool writeFont(const std::string &path, const FontSpec &style, const PALETTE pal)
{
    TextRaster raster(fontPath(style.ttf), style.pixelSize);
    if (!raster.ok())
        return false;
    // Rounded up, unlike the sides: an outline of 1.6 adds 2 rows above and below.
    int pad = int(std::ceil(style.outline));
    int cellH = raster.ascender() + raster.descender() + 2 * pad + style.shadow;
    int baseline = pad + raster.ascender();
    int capTop = baseline - raster.capHeight();
    std::vector<Glyph> glyphs;
    // 95 characters starting at the space, which fill five rows of 16 and one of 15.
    for (unsigned ch = 32; ch <= 126; ++ch)
        glyphs.push_back(makeGlyph(raster, style, ch, cellH, baseline, capTop));

    // The grabber grid: rows of 16 boxes, each box framed by border pixels, two pixels apart.
    const int perRow = 16, gap = 2;
    int rows = int((glyphs.size() + perRow - 1) / perRow);
    int widest = 0;
    for (int r = 0; r < rows; ++r) {
        int rowW = gap;
        for (int c = 0; c < perRow && r * perRow + c < int(glyphs.size()); ++c)
            rowW += glyphs[r * perRow + c].w + gap;
        widest = std::max(widest, rowW);
    }
    int gridH = gap + rows * (cellH + gap);
    BITMAP *bmp = create_bitmap_ex(8, widest, gridH);
    // The sheet starts as solid border colour and the glyph boxes are painted over it, so what
    // remains forms the frames that mark each box's size.
    clear_to_color(bmp, BorderIndex);
    int y = gap;
    for (int r = 0; r < rows; ++r) {
        int x = gap;
        for (int c = 0; c < perRow && r * perRow + c < int(glyphs.size()); ++c) {
            const Glyph &g = glyphs[r * perRow + c];
            for (int yy = 0; yy < g.h; ++yy)
                for (int xx = 0; xx < g.w; ++xx)
                    _putpixel(bmp, x + xx, y + yy, g.px[size_t(yy) * g.w + xx]);
            x += g.w + gap;
        }
        y += cellH + gap;
    }
    int rc = save_bitmap(path.c_str(), bmp, pal);
    destroy_bitmap(bmp);
    return rc == 0;
}

struct Stop {
    float t;
    Col c;
};

// Needs at least one stop, in ascending t. Two stops with equal t cannot cause a division by zero,
// because the earlier one already catches that t.
Col along(const std::vector<Stop> &stops, float t)
{
    if (t <= stops.front().t)
        return stops.front().c;
    for (size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].t)
            return mix(stops[i - 1].c, stops[i].c, (t - stops[i - 1].t) / (stops[i].t - stops[i - 1].t));
    return stops.back().c;
}

struct Look {
    std::vector<Stop> fill;
    Col outlineTop, outlineBottom;
    Col shadow;
};

void setEntry(PALETTE pal, int i, Col c)
{
    // Allegro palettes hold 0 to 63 per channel, so 0.5 becomes 32.
    pal[i].r = static_cast<unsigned char>(std::clamp(int(std::lround(clamp01(c.r) * 63)), 0, 63));
    pal[i].g = static_cast<unsigned char>(std::clamp(int(std::lround(clamp01(c.g) * 63)), 0, 63));
    pal[i].b = static_cast<unsigned char>(std::clamp(int(std::lround(clamp01(c.b) * 63)), 0, 63));
    pal[i].filler = 0;
}

void buildPalette(PALETTE pal, const Look &look)
{
    // Gives the entries that no gradient, shadow or border uses a defined colour, black.
    for (int i = 0; i < 256; ++i)
        setEntry(pal, i, Col{0, 0, 0, 1});
    for (int g = 0; g < 16; ++g) {
        float t = g / 15.0f;
        Col fill = along(look.fill, t);
        Col edge = mix(look.outlineTop, look.outlineBottom, t);
        for (int a = 0; a < 8; ++a)
            setEntry(pal, gradientIndex(g, a), mix(edge, fill, a / 7.0f));
        setEntry(pal, ShadowBase + g, look.shadow);
    }
    setEntry(pal, BorderIndex, Col{1, 1, 0, 1});
}

// The picture only carries the palette: each of its 256 pixels holds its own index. Readers load
// it and keep the colours.
bool writePalette(const std::string &path, const Look &look)
{
    PALETTE pal;
    buildPalette(pal, look);
    BITMAP *bmp = create_bitmap_ex(8, 16, 16);
    for (int i = 0; i < 256; ++i)
        _putpixel(bmp, i % 16, i / 16, i);
    int rc = save_bitmap(path.c_str(), bmp, pal);
    destroy_bitmap(bmp);
    return rc == 0;
}

Look normalLook()
{
    return Look{{{0.0f, rgb(255, 255, 255)},
                 {0.35f, rgb(236, 250, 255)},
                 {0.55f, rgb(172, 226, 248)},
                 {1.0f, rgb(96, 178, 226)}},
                rgb(8, 26, 52),
                rgb(4, 16, 36),
                rgb(2, 10, 24)};
}

Look widgetLook()
{
    return Look{{{0.0f, rgb(255, 255, 250)}, {0.6f, rgb(236, 244, 250)}, {1.0f, rgb(196, 220, 238)}},
                rgb(12, 30, 56),
                rgb(8, 22, 44),
                rgb(4, 14, 30)};
}

Look alertLook()
{
    return Look{
        {{0.0f, rgb(255, 255, 214)}, {0.3f, rgb(255, 236, 110)}, {0.6f, rgb(255, 176, 40)}, {1.0f, rgb(236, 84, 28)}},
        rgb(96, 18, 6),
        rgb(60, 8, 2),
        rgb(36, 4, 0)};
}

Look headingLook()
{
    return Look{
        {{0.0f, rgb(255, 252, 226)}, {0.3f, rgb(255, 228, 140)}, {0.55f, rgb(236, 182, 70)}, {1.0f, rgb(184, 112, 28)}},
        rgb(62, 32, 6),
        rgb(40, 18, 2),
        rgb(22, 10, 0)};
}

Look spareLook()
{
    return Look{{{0.0f, rgb(230, 255, 230)}, {1.0f, rgb(90, 200, 120)}}, rgb(6, 40, 16), rgb(4, 28, 10), rgb(2, 16, 6)};
}

} // namespace

bool writeAll(const std::string &dir)
{
    PALETTE pal;
    buildPalette(pal, normalLook());
    const FontSpec widget{"widget.pcx", "DejaVuSans-Bold.ttf", 12, 1.0f, 0, 0};
    const FontSpec main{"main.pcx", "DejaVuSans-Bold.ttf", 20, 1.6f, 1, -1};
    const FontSpec message{"message.pcx", "DejaVuSans-Bold.ttf", 30, 2.4f, 2, -1};
    bool ok = writeFont(dir + "/" + widget.file, widget, pal);
    // The call stands before ok so that one failure does not stop the remaining files from being
    // written.
    ok = writeFont(dir + "/" + main.file, main, pal) && ok;
    ok = writeFont(dir + "/" + message.file, message, pal) && ok;
    ok = writePalette(dir + "/pal_widget.pcx", widgetLook()) && ok;
    ok = writePalette(dir + "/pal_normal.pcx", normalLook()) && ok;
    ok = writePalette(dir + "/pal_alert.pcx", alertLook()) && ok;
    ok = writePalette(dir + "/pal_heading.pcx", headingLook()) && ok;
    ok = writePalette(dir + "/pal_spare.pcx", spareLook()) && ok;
    return ok;
}

} // namespace fonts
