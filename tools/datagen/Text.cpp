/*
 * Turns text into coverage masks with FreeType and paints them into images with glow, shadow,
 * outline and a gradient fill. Each TextRaster owns one face, and that face has a single glyph
 * slot which every load overwrites, so results are copied out before the next load, and even the
 * const methods change shared face state. Painting renders the string once, widens that mask for
 * the effects, then composites from back to front.
 */
#include "Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace
{

FT_Library library()
{
    // One library instance is opened on first use and kept for the whole run, since every face
    // depends on it.
    static FT_Library lib = nullptr;
    if (!lib)
        FT_Init_FreeType(&lib);
    return lib;
}

} // namespace

std::string fontPath(const std::string &file)
{
    return "/usr/share/fonts/truetype/dejavu/" + file;
}

TextRaster::TextRaster(const std::string &path, int pixelSize, bool oblique)
{
    FT_Face f = nullptr;
    // A font that cannot be opened ends the program, so the other methods can use the face without
    // checking it.
    if (FT_New_Face(library(), path.c_str(), 0, &f) != 0) {
        std::fprintf(stderr, "datagen: cannot open the font %s (package fonts-dejavu-core)\n", path.c_str());
        std::exit(1);
    }
    FT_Set_Pixel_Sizes(f, 0, pixelSize);
    if (oblique) {
        // The matrix is 16.16 fixed point: 0x3400 / 0x10000 is about 0.2, so a point 10 pixels
        // above the baseline moves 2 pixels right. The face keeps the transform for later glyph
        // loads.
        FT_Matrix shear = {0x10000, 0x3400, 0, 0x10000};
        FT_Set_Transform(f, &shear, nullptr);
    }
    face = f;
}

TextRaster::~TextRaster()
{
    if (face)
        FT_Done_Face(static_cast<FT_Face>(face));
}

int TextRaster::ascender() const
{
    FT_Face f = static_cast<FT_Face>(face);
    // FreeType gives these metrics in 1/64 pixel. Rounding up keeps a partly used row: 1190 / 64 =
    // 18.6 becomes 19.
    return int(std::ceil(f->size->metrics.ascender / 64.0));
}

int TextRaster::descender() const
{
    FT_Face f = static_cast<FT_Face>(face);
    // FreeType's descender is normally negative, below the baseline; the sign is flipped so that
    // it can be added to the ascender as a height.
    return int(std::ceil(-f->size->metrics.descender / 64.0));
}

int TextRaster::capHeight() const
{
    FT_Face f = static_cast<FT_Face>(face);
    if (FT_Load_Char(f, 'H', FT_LOAD_DEFAULT) != 0)
        return ascender();
    return int(std::lround(f->glyph->metrics.horiBearingY / 64.0));
}

GlyphMetrics TextRaster::metrics(unsigned ch) const
{
    GlyphMetrics m;
    FT_Face f = static_cast<FT_Face>(face);
    m.ascender = ascender();
    m.descender = descender();
    // If the glyph fails to load, the advance and ink extent stay 0 while the face heights are
    // still valid.
    if (FT_Load_Char(f, ch, FT_LOAD_RENDER) != 0)
        return m;
    m.advance = int(std::lround(f->glyph->advance.x / 64.0));
    m.inkLeft = f->glyph->bitmap_left;
    m.inkRight = f->glyph->bitmap_left + int(f->glyph->bitmap.width);
    return m;
}

static void stamp(Mask &m, FT_GlyphSlot g, int penX, int baseline)
{
    const FT_Bitmap &bm = g->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r)
        for (unsigned c = 0; c < bm.width; ++c) {
            int x = penX + g->bitmap_left + int(c);
            // bitmap_top counts upwards from the baseline but mask rows run downwards: baseline 20
            // and top 14 put the first bitmap row at row 6.
            int y = baseline - g->bitmap_top + int(r);
            if (x < 0 || y < 0 || x >= m.w || y >= m.h)
                continue;
            float v = bm.buffer[r * bm.pitch + c] / 255.0f;
            float &d = m.a[size_t(y) * m.w + x];
            // Keeping the larger value stops the empty or faint edge of one glyph's box from
            // erasing a neighbour it overlaps.
            d = std::max(d, v);
        }
}

Mask TextRaster::glyph(unsigned ch, int maskW, int maskH, int originX, int baseline) const
{
    Mask m;
    m.w = maskW;
    m.h = maskH;
    m.baseline = baseline;
    m.originX = originX;
    m.a.assign(size_t(maskW) * maskH, 0.0f);
    FT_Face f = static_cast<FT_Face>(face);
    if (FT_Load_Char(f, ch, FT_LOAD_RENDER) == 0)
        stamp(m, f->glyph, originX, baseline);
    return m;
}

int textWidth(const TextRaster &font, const std::string &text, float tracking)
{
    float pen = 0;
    // Each byte is taken as one character code, so multi-byte UTF-8 sequences are not combined.
    // The unsigned type keeps codes above 127 from turning negative.
    for (unsigned char c : text)
        pen += font.metrics(c).advance + tracking;
    // Tracking belongs between letters, so the last one is taken off: two advances of 10 with
    // tracking 2 give 22.
    return int(std::ceil(pen - tracking));
}

Mask TextRaster::render(const std::string &text, int margin, float tracking) const
{
    FT_Face f = static_cast<FT_Face>(face);
    // The width comes from rounded advances without kerning, so 4 spare columns are added, two of
    // them left of the pen origin.
    int width = textWidth(*this, text, tracking) + 2 * margin + 4;
    Mask m;
    m.w = width;
    m.h = ascender() + descender() + 2 * margin;
    m.baseline = margin + ascender();
    m.originX = margin + 2;
    m.a.assign(size_t(m.w) * m.h, 0.0f);
    float pen = float(m.originX);
    FT_UInt previous = 0;
    for (unsigned char c : text) {
        FT_UInt index = FT_Get_Char_Index(f, c);
        // Kerning depends on a pair of glyphs, so it is skipped for the first letter and after
        // index 0, the missing glyph.
        if (previous && FT_HAS_KERNING(f)) {
            FT_Vector k;
            FT_Get_Kerning(f, previous, index, FT_KERNING_DEFAULT, &k);
            pen += k.x / 64.0f;
        }
        if (FT_Load_Glyph(f, index, FT_LOAD_RENDER) == 0) {
            // The pen stays fractional and is rounded only for drawing, so rounding errors do not
            // build up along the string.
            stamp(m, f->glyph, int(std::lround(pen)), m.baseline);
            pen += f->glyph->advance.x / 64.0f + tracking;
        }
        previous = index;
    }
    return m;
}

Mask dilate(const Mask &m, float r)
{
    Mask out = m;
    int ir = int(std::ceil(r));
    std::vector<std::pair<int, int>> offsets;
    std::vector<float> weights;
    for (int dy = -ir; dy <= ir; ++dy)
        for (int dx = -ir; dx <= ir; ++dx) {
            // The disc's weights are the same for every pixel, so they are worked out once, and
            // offsets without coverage are dropped.
            float w = coverage(std::hypot(float(dx), float(dy)) - r);
            if (w > 0) {
                offsets.push_back({dx, dy});
                weights.push_back(w);
            }
        }
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            float best = 0;
            // Reads from the source mask, not from out, or widened pixels would spread again. The
            // mask keeps its size, so the caller must leave a margin of at least the radius.
            for (size_t i = 0; i < offsets.size(); ++i)
                best = std::max(best, m.at(x + offsets[i].first, y + offsets[i].second) * weights[i]);
            out.a[size_t(y) * m.w + x] = best;
        }
    return out;
}

void paintText(Image &dst, const TextRaster &font, const std::string &text, float cx, float y, const TextStyle &s)
{
    // Room for the effects on every side. The default style gives 2 + 0 + 4 + 3 + 2 = 11 pixels.
    int margin = int(std::ceil(s.outlineWidth)) + s.glowRadius + s.shadowBlur * 2 + std::max(s.shadowX, s.shadowY) + 2;
    Mask fill = font.render(text, margin, s.tracking);
    Mask outline = s.outlineWidth > 0 ? dilate(fill, s.outlineWidth) : fill;
    int x0 = int(std::lround(cx - fill.w * 0.5f)), y0 = int(y);
    int capTop = fill.baseline - font.capHeight();
    int base = fill.baseline;

    auto layer = [&](const Mask &m, Col c, int ox, int oy, int blurRadius) {
        Image img(m.w, m.h, Col{c.r, c.g, c.b, 0});
        for (int yy = 0; yy < m.h; ++yy)
            for (int xx = 0; xx < m.w; ++xx)
                img.at(xx, yy).a = m.at(xx, yy);
        img.blur(blurRadius);
        // Only the blurred alpha is wanted; the colour is set again so that blurring cannot tint
        // the edges.
        for (Col &p : img.px) {
            p.r = c.r;
            p.g = c.g;
            p.b = c.b;
            p.a *= c.a;
        }
        dst.draw(img, x0 + ox, y0 + oy);
    };
    if (s.glowRadius > 0 && s.glow.a > 0)
        layer(outline, s.glow, 0, 0, s.glowRadius);
    if (s.shadow.a > 0)
        layer(outline, s.shadow, s.shadowX, s.shadowY, s.shadowBlur);
    // The outline is a solid widened shape, so the fill has to be painted after it to cover its
    // middle.
    if (s.outlineWidth > 0)
        layer(outline, s.outline, 0, 0, 0);
    for (int yy = 0; yy < fill.h; ++yy) {
        // The gradient runs from cap top (0) to baseline (1): with these at rows 10 and 30, row 20
        // gives 0.5. Clamping leaves descenders in the bottom colour, and max avoids dividing by
        // zero.
        float t = clamp01(float(yy - capTop) / std::max(1, base - capTop));
        Col c = mix(s.top, s.bottom, t);
        if (s.gloss > 0) {
            // The light band fades in between 0.05 and 0.2 of the cap height, holds until 0.38 and
            // is gone at 0.5.
            float band = smoothstep(0.05f, 0.2f, t) * (1 - smoothstep(0.38f, 0.5f, t));
            c = mix(c, Col{1, 1, 1, 1}, band * s.gloss);
        }
        for (int xx = 0; xx < fill.w; ++xx) {
            float a = fill.at(xx, yy);
            if (a > 0)
                dst.blend(x0 + xx, y0 + yy, c, a);
        }
    }
}
