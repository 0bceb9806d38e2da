/*
 * A small floating-point drawing surface with straight alpha, plus conversion to and from Allegro
 * bitmaps. Most shapes turn a distance or a sample count into a coverage and a colour per pixel
 * and hand both to shade, while glows add light directly and whole images are composited through
 * blend. Averaging in blur and in shrinking weights colour by alpha, so that invisible pixels do
 * not tint visible ones. Transparency reaches a bitmap only when saving in masked mode, as the
 * magenta mask colour; otherwise the image is flattened onto a matte colour.
 */
#include "Image.h"

#include <algorithm>
#include <allegro.h>
#include <cmath>

// Channels are given as 0..255 and stored as 0..1, but alpha is already 0..1. Nothing is clamped
// here.
Col rgb(int r, int g, int b, float a)
{
    return Col{r / 255.0f, g / 255.0f, b / 255.0f, a};
}

Col mix(const Col &x, const Col &y, float t)
{
    return Col{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Changes brightness and leaves alpha alone. A k above 1 can push channels past 1; they are
// clamped when converted to bytes.
Col scale(const Col &c, float k)
{
    return Col{c.r * k, c.g * k, c.b * k, c.a};
}

Col withAlpha(Col c, float a)
{
    c.a = a;
    return c;
}

float clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Eases from 0 at a to 1 at b and stays flat outside. a and b must differ. With a = 7 and b = 11,
// a value of 9 gives 0.5 and 10 gives about 0.84.
float smoothstep(float a, float b, float v)
{
    float t = clamp01((v - a) / (b - a));
    return t * t * (3 - 2 * t);
}

// Widening to size_t before multiplying keeps the pixel count from overflowing int.
Image::Image(int w_, int h_, Col fillColour) : w(w_), h(h_), px(size_t(w_) * h_, fillColour) {}

Col Image::sample(float x, float y, bool wrap) const
{
    // Pixel centres lie at half coordinates, so (0.5, 0.5) returns pixel (0, 0) exactly, without
    // mixing in its neighbours.
    x -= 0.5f;
    y -= 0.5f;
    // floor and not a plain cast, because near the left or top edge the shifted coordinate is
    // negative: -0.3 must give pixel -1 with a fraction of 0.7.
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - x0, fy = y - y0;
    auto get = [&](int ix, int iy) -> const Col & {
        if (wrap) {
            // The remainder of a negative number is negative in C++, so the width is added and the
            // remainder taken again: -1 in a width of 8 becomes 7.
            ix = ((ix % w) + w) % w;
            iy = ((iy % h) + h) % h;
        } else {
            ix = std::clamp(ix, 0, w - 1);
            iy = std::clamp(iy, 0, h - 1);
        }
        return at(ix, iy);
    };
    Col a = mix(get(x0, y0), get(x0 + 1, y0), fx);
    Col b = mix(get(x0, y0 + 1), get(x0 + 1, y0 + 1), fx);
    return mix(a, b, fy);
}

void Image::fill(Col c)
{
    std::fill(px.begin(), px.end(), c);
}

// Source-over compositing. Positions outside the image are ignored, so callers need not clip.
void Image::blend(int x, int y, Col c, float cover)
{
    if (!inside(x, y))
        return;
    float sa = clamp01(c.a * cover);
    if (sa <= 0)
        return;
    Col &d = at(x, y);
    // Resulting alpha: the source plus whatever of the old pixel shows through. The colours are
    // divided by it because they are stored unmultiplied.
    float oa = sa + d.a * (1 - sa);
    if (oa <= 1e-6f) {
        d = Col{0, 0, 0, 0};
        return;
    }
    d.r = (c.r * sa + d.r * d.a * (1 - sa)) / oa;
    d.g = (c.g * sa + d.g * d.a * (1 - sa)) / oa;
    d.b = (c.b * sa + d.b * d.a * (1 - sa)) / oa;
    // Alpha is stored last because the three colour lines still need the old value.
    d.a = oa;
}

// Brightens instead of covering, with each channel capped at 1. Alpha rises too, so light added to
// an empty pixel becomes visible.
void Image::add(int x, int y, Col c, float amount)
{
    if (!inside(x, y) || amount <= 0)
        return;
    Col &d = at(x, y);
    d.r = std::min(1.0f, d.r + c.r * amount);
    d.g = std::min(1.0f, d.g + c.g * amount);
    d.b = std::min(1.0f, d.b + c.b * amount);
    d.a = std::min(1.0f, d.a + amount * c.a);
}

// The distance is negative inside the circle. The box is a few pixels larger than the shape so
// that the soft edge is not cut off.
void Image::circle(float cx, float cy, float r, Col c)
{
    shade(int(cx - r - 2), int(cy - r - 2), int(cx + r + 3), int(cy + r + 3),
          [&](float x, float y, Col &o, float &cov) {
              float d = std::hypot(x - cx, y - cy) - r;
              cov = coverage(d);
              o = c;
              return true;
          });
}

void Image::ellipse(float cx, float cy, float rx, float ry, Col c)
{
    float m = std::min(rx, ry);
    shade(int(cx - rx - 2), int(cy - ry - 2), int(cx + rx + 3), int(cy + ry + 3),
          [&](float x, float y, Col &o, float &cov) {
              float nx = (x - cx) / rx, ny = (y - cy) / ry;
              // An approximation that is exact only along the shorter axis. With radii 10 and 5, a
              // point 2 pixels past the long end gives 1, so the edge is softer there. Both radii
              // must be non-zero.
              float d = (std::sqrt(nx * nx + ny * ny) - 1) * m;
              cov = coverage(d);
              o = c;
              return true;
          });
}

void Image::ring(float cx, float cy, float r, float width, Col c)
{
    shade(int(cx - r - width - 2), int(cy - r - width - 2), int(cx + r + width + 3), int(cy + r + width + 3),
          [&](float x, float y, Col &o, float &cov) {
              // r is the middle of the band and width is split evenly: r = 10 and width = 4 paint
              // from 8 to 12.
              float d = std::fabs(std::hypot(x - cx, y - cy) - r) - width * 0.5f;
              cov = coverage(d);
              o = c;
              return true;
          });
}

void Image::roundRect(float x0, float y0, float x1, float y1, float radius, Col c)
{
    float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    // Half sizes of the core left after taking the radius off each side; the distance to that core
    // minus the radius gives the rounded outline.
    float hx = (x1 - x0) * 0.5f - radius, hy = (y1 - y0) * 0.5f - radius;
    shade(int(x0 - 2), int(y0 - 2), int(x1 + 3), int(y1 + 3), [&](float x, float y, Col &o, float &cov) {
        float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        float d = std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - radius;
        cov = coverage(d);
        o = c;
        return true;
    });
}

static float segmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    float vx = bx - ax, vy = by - ay;
    float len2 = vx * vx + vy * vy;
    // Position of the nearest point along the segment. A segment of zero length uses its start
    // point, which avoids dividing by zero. Clamping to the ends gives lines round caps.
    float t = len2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0;
    t = clamp01(t);
    return std::hypot(px - (ax + vx * t), py - (ay + vy * t));
}

void Image::line(float x0, float y0, float x1, float y1, float width, Col c)
{
    float r = width * 0.5f;
    shade(int(std::min(x0, x1) - r - 2), int(std::min(y0, y1) - r - 2), int(std::max(x0, x1) + r + 3),
          int(std::max(y0, y1) + r + 3), [&](float x, float y, Col &o, float &cov) {
              cov = coverage(segmentDistance(x, y, x0, y0, x1, y1) - r);
              o = c;
              return true;
          });
}

void Image::polygon(const std::vector<Pt> &pts, Col c)
{
    if (pts.size() < 3)
        return;
    float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const Pt &p : pts) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Even-odd test: counts the edges crossed by a ray to the right. Comparing both ends with >
    // counts a shared corner once and skips horizontal edges, so the division never sees a zero
    // height.
    auto insidePoly = [&](float x, float y) {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            if ((pts[i].y > y) != (pts[j].y > y) &&
                x < (pts[j].x - pts[i].x) * (y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
                in = !in;
        }
        return in;
    };
    shade(int(minX - 1), int(minY - 1), int(maxX + 2), int(maxY + 2), [&](float x, float y, Col &o, float &cov) {
        // Coverage comes from a 4 x 4 grid of samples round the pixel centre, at offsets of -0.375
        // to 0.375. Four hits out of 16 give 0.25.
        int n = 0;
        for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx)
                n += insidePoly(x - 0.5f + (sx + 0.5f) / 4, y - 0.5f + (sy + 0.5f) / 4);
        cov = n / 16.0f;
        o = c;
        return n > 0;
    });
}

// Loops over the pixels itself, clipped to the image, because the light is added and not blended.
// r must be positive.
void Image::glow(float cx, float cy, float r, Col c, float strength)
{
    int x0 = int(cx - r - 1), y0 = int(cy - r - 1), x1 = int(cx + r + 2), y1 = int(cy + r + 2);
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / r;
            if (d >= 1)
                continue;
            // Quadratic falloff: full strength at the centre, a quarter of it at half the radius
            // and nothing at the rim.
            float k = (1 - d) * (1 - d) * strength;
            add(x, y, c, k);
        }
}

// Overwrites whole rows, alpha included. A negative y1 means down to the bottom.
void Image::gradientV(Col top, Col bottom, int y0, int y1)
{
    if (y1 < 0)
        y1 = h;
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y) {
        // Measured from the unclipped y0, so rows above the image do not shift the gradient.
        // Dividing by one less than the row count makes the last row exactly bottom: five rows
        // give 0, 0.25, 0.5, 0.75 and 1. A single row takes top.
        Col c = mix(top, bottom, (y1 - y0) > 1 ? float(y - y0) / (y1 - y0 - 1) : 0);
        for (int x = 0; x < w; ++x)
            at(x, y) = c;
    }
}

void Image::draw(const Image &src, int dx, int dy, float opacity)
{
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x)
            blend(dx + x, dy + y, src.at(x, y), opacity);
}

// Goes through the target pixels and maps each centre back into the source, so enlarging leaves no
// gaps. Position and size may be fractional, but dw and dh must not be zero.
void Image::drawScaled(const Image &src, float dx, float dy, float dw, float dh, float opacity)
{
    for (int y = std::max(0, int(dy)); y < std::min(h, int(std::ceil(dy + dh))); ++y)
        for (int x = std::max(0, int(dx)); x < std::min(w, int(std::ceil(dx + dw))); ++x) {
            float u = (x + 0.5f - dx) / dw * src.w, v = (y + 0.5f - dy) / dh * src.h;
            if (u < 0 || v < 0 || u > src.w || v > src.h)
                continue;
            blend(x, y, src.sample(u, v), opacity);
        }
}

Image Image::scaled(int nw, int nh) const
{
    // Area-averaging when shrinking, bilinear when growing.
    Image out(nw, nh);
    float fx = float(w) / nw, fy = float(h) / nh;
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            // Interpolates only if neither direction shrinks; otherwise averaging handles both.
            if (fx <= 1 && fy <= 1) {
                out.at(x, y) = sample((x + 0.5f) * fx, (y + 0.5f) * fy);
                continue;
            }
            float sr = 0, sg = 0, sb = 0, sa = 0;
            int n = 0;
            // Each target pixel averages its own block of source pixels, at least one wide.
            // Shrinking 10 to 4 gives the blocks 0-1, 2-4, 5-6 and 7-9, with no source column
            // missed or used twice.
            int sx0 = int(x * fx), sx1 = std::max(sx0 + 1, int((x + 1) * fx));
            int sy0 = int(y * fy), sy1 = std::max(sy0 + 1, int((y + 1) * fy));
            for (int sy = sy0; sy < std::min(h, sy1); ++sy)
                for (int sx = sx0; sx < std::min(w, sx1); ++sx) {
                    const Col &c = at(sx, sy);
                    sr += c.r * c.a;
                    sg += c.g * c.a;
                    sb += c.b * c.a;
                    sa += c.a;
                    ++n;
                }
            Col c;
            // Alpha is a plain average over the block, while colour is divided by the summed
            // alpha. A fully transparent block skips that division.
            c.a = n ? sa / n : 0;
            if (sa > 0) {
                c.r = sr / sa;
                c.g = sg / sa;
                c.b = sb / sa;
            }
            out.at(x, y) = c;
        }
    return out;
}

// The rectangle may reach past the source; those pixels keep the new image's initial fill.
Image Image::crop(int x0, int y0, int cw, int ch) const
{
    Image out(cw, ch);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            if (inside(x0 + x, y0 + y))
                out.at(x, y) = at(x0 + x, y0 + y);
    return out;
}

// Three rounds of a box average come close to a Gaussian blur. Each round averages along rows into
// tmp and then along columns back into the image, so no step reads pixels it has already changed.
void Image::blur(int radius)
{
    if (radius <= 0)
        return;
    std::vector<Col> tmp(px.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Col s{0, 0, 0, 0};
                int n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    // Repeats the edge pixel beyond the border, so the window always holds 2 *
                    // radius + 1 samples.
                    int xx = std::clamp(x + k, 0, w - 1);
                    const Col &c = at(xx, y);
                    s.r += c.r * c.a;
                    s.g += c.g * c.a;
                    s.b += c.b * c.a;
                    s.a += c.a;
                    ++n;
                }
                Col o{0, 0, 0, s.a / n};
                if (s.a > 0) {
                    o.r = s.r / s.a;
                    o.g = s.g / s.a;
                    o.b = s.b / s.a;
                }
                tmp[size_t(y) * w + x] = o;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Col s{0, 0, 0, 0};
                int n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    int yy = std::clamp(y + k, 0, h - 1);
                    const Col &c = tmp[size_t(yy) * w + x];
                    s.r += c.r * c.a;
                    s.g += c.g * c.a;
                    s.b += c.b * c.a;
                    s.a += c.a;
                    ++n;
                }
                Col o{0, 0, 0, s.a / n};
                if (s.a > 0) {
                    o.r = s.r / s.a;
                    o.g = s.g / s.a;
                    o.b = s.b / s.a;
                }
                at(x, y) = o;
            }
    }
}

// Blurs a copy and leaves this image unchanged. Colour is blurred along with alpha.
Image Image::alphaBlurred(int radius) const
{
    Image copy = *this;
    copy.blur(radius);
    return copy;
}

void Image::multiplyAlpha(float k)
{
    for (Col &c : px)
        c.a = clamp01(c.a * k);
}

static int toByte(float v)
{
    int b = int(std::lround(clamp01(v) * 255.0f));
    return b;
}

// The caller owns the returned bitmap and must release it with destroy_bitmap.
BITMAP *toBitmap(const Image &img, const SaveMode &mode)
{
    BITMAP *bmp = create_bitmap_ex(32, img.w, img.h);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const Col &c = img.at(x, y);
            int r, g, b;
            if (mode.masked && c.a < mode.threshold) {
                r = 255, g = 0, b = 255;
            } else {
                // Stretches the alpha above the threshold so that kept pixels fade from the matte
                // to their full colour. With a threshold of 0.5, an alpha of 0.5 gives pure matte,
                // 0.75 gives 0.75, and about 0.83 upwards is solid. The threshold must be below 1.
                float a = mode.masked ? clamp01((c.a - mode.threshold) / (1 - mode.threshold) * 1.5f) : c.a;
                Col flat = mix(mode.matte, c, clamp01(a));
                r = toByte(flat.r);
                g = toByte(flat.g);
                b = toByte(flat.b);
                if (r == 255 && g == 0 && b == 255)
                    r = 254; // never the mask colour by accident
            }
            _putpixel32(bmp, x, y, makecol32(r, g, b));
        }
    return bmp;
}

// Magenta becomes fully transparent and every other pixel fully opaque, so soft edges flattened by
// toBitmap do not come back.
Image fromBitmap(BITMAP *bmp)
{
    Image img(bmp->w, bmp->h);
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x) {
            int p = getpixel(bmp, x, y);
            int d = bitmap_color_depth(bmp);
            // Unpacks by the bitmap's own colour depth; 8-bit pixels are looked up in Allegro's
            // current palette.
            int r = getr_depth(d, p), g = getg_depth(d, p), b = getb_depth(d, p);
            bool mask = r == 255 && g == 0 && b == 255;
            img.at(x, y) = mask ? Col{0, 0, 0, 0} : rgb(r, g, b);
        }
    return img;
}

bool saveImage(const Image &img, const std::string &path, const SaveMode &mode)
{
    BITMAP *bmp = toBitmap(img, mode);
    // Allegro chooses the file format from the extension and returns 0 on success. The temporary
    // bitmap is released whether or not saving worked.
    int rc = save_bitmap(path.c_str(), bmp, nullptr);
    destroy_bitmap(bmp);
    return rc == 0;
}
