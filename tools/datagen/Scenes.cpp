// Full illustrations: the splash pictures, the title background, the pump's spout, the chooser
// panel and the desktop icon.
#include <algorithm>
#include <cmath>

#include "Pictures.h"
#include "Rng.h"
#include "Text.h"

namespace pictures
{
namespace
{

const float Pi = 3.14159265f;

// Dusk sky: deep violet at the top, rose and amber at the horizon.
void duskSky(Image &img, int horizon, float brightness = 1.0f)
{
    for (int y = 0; y < img.h; ++y) {
        // The max keeps a zero horizon from dividing by zero, and the clamp gives rows below the
        // horizon the final amber. With horizon 250, row 125 has t = 0.5, which is 0.91 of the way
        // through the first band; the bands change at t 0.55 and 0.85, where neighbouring formulas
        // meet on the same colour.
        float t = clamp01(float(y) / std::max(1, horizon));
        Col c;
        if (t < 0.55f)
            c = mix(rgb(18, 16, 52), rgb(76, 44, 104), t / 0.55f);
        else if (t < 0.85f)
            c = mix(rgb(76, 44, 104), rgb(206, 96, 96), (t - 0.55f) / 0.3f);
        else
            c = mix(rgb(206, 96, 96), rgb(252, 176, 96), (t - 0.85f) / 0.15f);
        c = scale(c, brightness);
        for (int x = 0; x < img.w; ++x)
            img.at(x, y) = c;
    }
}

// The seed and the order of the draws fix the picture: x, y, brightness, then the glow chance for
// each star. An extra draw would move the stars that follow.
void starsInSky(Image &img, int maxY, int count, uint64_t seed)
{
    Rng rng(seed);
    for (int i = 0; i < count; ++i) {
        float x = float(rng.range(0, img.w)), y = float(rng.range(0, maxY));
        // Stars dim towards maxY: with maxY 150, a star at y 75 has fade 0.5, so a drawn
        // brightness of 0.8 becomes 0.4.
        float fade = 1 - y / maxY;
        float b = float(rng.range(0.3, 1.0)) * fade;
        img.add(int(x), int(y), rgb(255, 250, 230), b);
        if (rng.uniform() < 0.15)
            img.glow(x, y, 3.0f, rgb(255, 240, 210), b * 0.5f);
    }
}

// A lily pad seen in perspective on the water.
void lilyPad(Image &img, float cx, float cy, float r, float squash, float notch, Col colour, float light = 1)
{
    img.shade(int(cx - r - 3), int(cy - r * squash - 3), int(cx + r + 4), int(cy + r * squash + 4),
              [&](float x, float y, Col &o, float &cov) {
                  // Dividing by squash undoes the perspective, so the shape, notch and veins below
                  // are worked out on a round pad.
                  float dx = x - cx, dy = (y - cy) / squash;
                  float rr = std::hypot(dx, dy);
                  float ang = std::atan2(dy, dx);
                  // Angle between this pixel and the notch, wrapped to 0..pi. For ang -3 and notch
                  // 3 the plain difference is -6, but the result is 0.28. Adding 3 pi keeps the
                  // argument of fmod from going negative, which holds as long as notch is at most
                  // 2 pi.
                  float diff = std::fabs(std::fmod(ang - notch + 3 * Pi, 2 * Pi) - Pi);
                  float d = rr - r;
                  // Cuts the notch out by taking the larger of two signed distances. diff * rr is
                  // the arc length from the notch's centre line, and the wedge's half width grows
                  // from the centre outwards: at rr 50 it is 2 + 4 = 6. The innermost pixels are
                  // left alone because the angle means little there.
                  if (rr > 2)
                      d = std::max(d, 2.0f + rr * 0.08f - diff * rr);
                  // Scaling by squash turns the distance back into screen pixels along the
                  // vertical axis, where the pad was flattened.
                  cov = coverage(d * squash);
                  if (cov <= 0)
                      return false;
                  float t = rr / r;
                  float vein = 0;
                  for (int i = 0; i < 10; ++i) {
                      // Ten angles run from notch + 0.4 to notch + 2 pi - 0.4, about 0.61 apart,
                      // so none of them lies in the notch.
                      float va = notch + 0.4f + i * (2 * Pi - 0.8f) / 9;
                      float dd = std::fabs(std::fmod(ang - va + 3 * Pi, 2 * Pi) - Pi) * rr;
                      // The smoothstep fades the veins out near the centre, where they would run
                      // together into a blot.
                      vein = std::max(vein, coverage(dd - 0.6f) * smoothstep(0.1f, 0.3f, t));
                  }
                  Col c = mix(colour, scale(colour, 0.6f), smoothstep(0.75f, 1.0f, t));
                  c = mix(c, mix(colour, rgb(255, 255, 220), 0.35f), vein * 0.5f);
                  // Warm light on the far half: dy is negative above the centre, and the clamp
                  // leaves the near half unchanged.
                  c = mix(c, rgb(255, 220, 170), clamp01(-dy / r) * 0.2f * light);
                  o = c;
                  return true;
              });
}

// Draws two fans of seven petals. The long, darker layer comes first so that the shorter, paler
// one lies over it, and the yellow disc goes last to hide the point where the petals meet.
void lotus(Image &img, float cx, float cy, float size)
{
    for (int layer = 0; layer < 2; ++layer)
        for (int i = 0; i < 7; ++i) {
            // The middle petal (i = 3) points straight up, as y grows downwards; the outermost
            // ones lean 1.26 radians to either side.
            float a = -Pi / 2 + (i - 3) * 0.42f;
            float len = size * (layer ? 0.75f : 1.0f);
            float w = size * 0.28f;
            float ex = cx + std::cos(a) * len, ey = cy + std::sin(a) * len * 0.9f;
            std::vector<Pt> petal;
            for (int k = 0; k <= 12; ++k) {
                float t = k / 12.0f;
                // The half width is zero at both ends and reaches w halfway along, which gives a
                // petal with two pointed ends.
                float side = std::sin(t * Pi) * w;
                float px = cx + (ex - cx) * t, py = cy + (ey - cy) * t;
                petal.push_back({px - std::sin(a) * side, py + std::cos(a) * side});
            }
            // Walks back from tip to base along the other side, so the 26 points form one outline
            // that does not cross itself. Running this loop forwards would twist the petal.
            for (int k = 12; k >= 0; --k) {
                float t = k / 12.0f;
                float side = std::sin(t * Pi) * w;
                float px = cx + (ex - cx) * t, py = cy + (ey - cy) * t;
                petal.push_back({px + std::sin(a) * side, py - std::cos(a) * side});
            }
            Col c = layer ? rgb(255, 214, 226) : rgb(236, 140, 176);
            img.polygon(petal, c);
        }
    img.circle(cx, cy - size * 0.15f, size * 0.16f, rgb(255, 220, 90));
}

// The pool at dusk: water with the sky's reflection, ripples and floating pads.
void duskWater(Image &img, int top, uint64_t seed)
{
    for (int y = top; y < img.h; ++y) {
        // Runs from 0 at the waterline to just under 1 at the bottom. When top is at or beyond the
        // image height the loop does not run, so the divisor cannot be zero.
        float t = float(y - top) / (img.h - top);
        for (int x = 0; x < img.w; ++x) {
            // The square root makes the warm reflection fade quickly near the horizon: a quarter
            // of the way down, the mix is already half dark.
            Col sky = mix(rgb(230, 140, 100), rgb(30, 30, 70), std::pow(t, 0.5f));
            float ripple = std::sin(x * 0.05f + std::sin(y * 0.3f) * 2 + y * 0.9f) * 0.5f + 0.5f;
            // Dividing x by 40 but y by 8 stretches the noise five times wider than high, like
            // flat streaks on water.
            float n = fbm(x / 40.0f, y / 8.0f, uint32_t(seed), 3);
            // The ripple moves the mix by at most 0.125 and the noise by at most 0.2, so the
            // factor stays within 0.175..0.825. The ripple's share falls to nothing towards the
            // bottom.
            Col c = mix(scale(sky, 0.55f), sky, 0.5f + (ripple - 0.5f) * 0.25f * (1 - t) + (n - 0.5f) * 0.4f);
            c = mix(c, rgb(14, 30, 52), t * 0.6f);
            img.at(x, y) = c;
        }
    }
}

// Shared lettering for splash, titleBackground and appIcon. It is returned by value, so appIcon
// can change its copy without affecting the others.
TextStyle titleStyle()
{
    TextStyle s;
    s.top = rgb(255, 255, 236);
    s.bottom = rgb(120, 220, 190);
    s.outline = rgb(10, 40, 50);
    s.outlineWidth = 3.5f;
    s.shadow = rgb(0, 0, 20, 0.65f);
    s.shadowX = 4;
    s.shadowY = 5;
    s.shadowBlur = 3;
    s.glow = rgb(255, 200, 140, 0.55f);
    s.glowRadius = 8;
    s.gloss = 0.5f;
    s.tracking = 1;
    return s;
}

} // namespace

Image madeWithAllegro()
{
    const int W = 640, H = 480;
    Image img(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // 400 is the distance from the centre to a corner (320 and 240 as the sides), so the
            // vignette is darkest exactly in the corners.
            float d = std::hypot(x - W / 2.0f, y - H / 2.0f) / 400.0f;
            img.at(x, y) = mix(rgb(28, 30, 44), rgb(6, 6, 12), clamp01(d));
        }
    // Our own emblem: three concentric ripples around a drop.
    for (int i = 0; i < 3; ++i)
        img.ring(W / 2.0f, 178, 34 + i * 16.0f, 3.0f - i * 0.6f, rgb(120, 200, 230, 0.8f - i * 0.22f));
    std::vector<Pt> drop;
    for (int k = 0; k <= 32; ++k) {
        float a = k * 2 * Pi / 32;
        float x = W / 2.0f + std::sin(a) * 18, y = 186 - std::cos(a) * 18;
        // The points follow a circle of radius 18 around y 186, starting at its top. Both the
        // first and the last would land at y 168; raising them to 150 pulls the top into a point,
        // and the extra point at 148 finishes the tip.
        if (k == 0 || k == 32)
            y = 150;
        drop.push_back({x, std::max(y, 150.0f)});
    }
    drop.insert(drop.begin(), {W / 2.0f, 148});
    img.polygon(drop, rgb(140, 220, 250));
    img.circle(W / 2.0f - 6, 186, 4, rgb(240, 255, 255));
    TextRaster small(fontPath("DejaVuSans.ttf"), 26);
    TextRaster big(fontPath("DejaVuSerif-Bold.ttf"), 64);
    TextStyle s;
    s.top = rgb(230, 230, 240);
    s.bottom = rgb(170, 170, 190);
    s.outlineWidth = 0;
    s.shadow = rgb(0, 0, 0, 0.6f);
    paintText(img, small, "made with", W / 2.0f, 262, s);
    // Copied before s is changed for the caption, so the big title inherits the shadow and then
    // sets its own colours, outline and gloss.
    TextStyle b = s;
    b.top = rgb(255, 236, 200);
    b.bottom = rgb(230, 120, 70);
    b.outline = rgb(40, 10, 6);
    b.outlineWidth = 2;
    b.gloss = 0.4f;
    paintText(img, big, "Allegro 4", W / 2.0f, 290, b);
    TextRaster caption(fontPath("DejaVuSans.ttf"), 16);
    s.top = s.bottom = rgb(150, 150, 170);
    paintText(img, caption, "the game programming library", W / 2.0f, 376, s);
    return img;
}

// Painted from back to front: sky, stars, moon, shore, water, moonlight, pads, flowers, text.
// duskWater overwrites its rows completely, so anything meant to float on the water has to come
// after it.
Image splash()
{
    const int W = 640, H = 480;
    Image img(W, H);
    const int horizon = 250;
    duskSky(img, horizon);
    starsInSky(img, 150, 140, 7);
    // Moon and its glow.
    img.glow(470, 96, 90, rgb(255, 220, 180), 0.35f);
    // The box leaves 4 pixels around the disc of radius 26 for its soft edge. Noise makes the
    // darker patches, and the shading grows away from a point up and to the left of the centre,
    // which makes the disc look round.
    img.shade(440, 66, 500, 126, [&](float x, float y, Col &o, float &cov) {
        float d = std::hypot(x - 470, y - 96);
        cov = coverage(d - 26);
        float n = fbm(x / 7.0f, y / 7.0f, 404, 3);
        o = mix(rgb(255, 250, 232), rgb(226, 214, 196), smoothstep(0.55f, 0.75f, n) * 0.8f);
        o = mix(o, rgb(236, 220, 200), smoothstep(10, 26, std::hypot(x - 462, y - 88)) * 0.4f);
        return true;
    });
    // Far shore: dark hills and trees.
    for (int x = 0; x < W; ++x) {
        // With noise in 0..1 and the sine in -1..1, the ridge stays between rows 186 and 236, so
        // at least 14 rows of hill show above the horizon in every column.
        float hill = horizon - 28 - 22 * fbm(x / 90.0f, 3, 12, 3) - 14 * std::sin(x * 0.01f + 1);
        for (int y = int(hill); y < horizon; ++y)
            img.at(x, y) = mix(rgb(40, 26, 60), rgb(24, 16, 40), float(y - hill) / (horizon - hill + 1));
    }
    duskWater(img, horizon, 99);
    // The moon's path on the water.
    for (int y = horizon; y < H; ++y) {
        float t = float(y - horizon) / (H - horizon);
        // The path widens from 10 pixels either side at the horizon to nearly 80 at the bottom,
        // reaching no further than x 550, inside the picture.
        float halfW = 10 + t * 70;
        for (int x = int(470 - halfW); x < int(470 + halfW); ++x) {
            float n = valueNoise(x / 6.0f, y / 1.5f, 5);
            // Keeping just the noise peaks breaks the path into separate glints. At the horizon, n
            // = 0.72 adds light with strength 0.2; the same peak gives less further down.
            if (n > 0.62f)
                img.add(x, y, rgb(255, 230, 190), (n - 0.62f) * 2.0f * (1 - t * 0.6f));
        }
    }
    // Lily pads and flowers in the foreground.
    lilyPad(img, 120, 420, 80, 0.32f, 0.5f, rgb(46, 110, 70));
    lilyPad(img, 300, 372, 46, 0.3f, 2.0f, rgb(56, 120, 76));
    lilyPad(img, 560, 440, 70, 0.3f, 4.0f, rgb(40, 100, 66));
    lilyPad(img, 420, 320, 30, 0.3f, 1.0f, rgb(60, 124, 80));
    lilyPad(img, 200, 300, 22, 0.3f, 5.0f, rgb(64, 126, 84));
    lotus(img, 140, 402, 26);
    lotus(img, 548, 424, 20);
    // Title.
    TextRaster font(fontPath("DejaVuSans-Bold.ttf"), 96);
    paintText(img, font, "Vividura", W / 2.0f, 96, titleStyle());
    TextRaster sub(fontPath("DejaVuSerif.ttf"), 24, true);
    TextStyle s;
    s.top = rgb(255, 240, 220);
    s.bottom = rgb(250, 210, 180);
    s.outline = rgb(40, 20, 40);
    s.outlineWidth = 1.5f;
    paintText(img, sub, "a calm pool puzzle", W / 2.0f, 214, s);
    // A light band at the top for the web address drawn over it in black.
    img.shade(0, 0, W, 30, [&](float x, float y, Col &o, float &cov) {
        // Signed distance to a band 10 pixels either side of y 13.5, so it covers about rows 4 to
        // 23. The 0.85 below lets a little of the sky through.
        float d = std::fabs(y - 13.5f) - 10;
        cov = coverage(d) * 0.85f;
        o = rgb(250, 236, 216);
        return true;
    });
    // Makes the finished picture fully opaque, whatever alpha the layers above left behind.
    for (Col &c : img.px)
        c.a = 1;
    return img;
}

Image titleBackground()
{
    const int W = 640, H = 480;
    Image img(W, H);
    duskSky(img, 110, 1.0f);
    starsInSky(img, 70, 70, 21);
    // Flagstone terrace around the pool (seen at the sides and the bottom), warm in the dusk.
    for (int y = 100; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Bends the sampling position by up to 9 and 7 pixels, so the joints between the flags
            // curve instead of running straight.
            float wx = x + 9 * std::sin(y * 0.05f), wy = y + 7 * std::sin(x * 0.04f);
            float f1, f2;
            uint32_t cell = 0;
            // Irregular flags: nearest-cell distances on a jittered grid.
            {
                float cs = 32;
                int cx = int(std::floor(wx / cs)), cy = int(std::floor(wy / cs));
                f1 = f2 = 1e9f;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i) {
                        // One hash per grid cell serves three uses: the low 16 bits place the
                        // point in x, the high 16 bits in y, and the whole value later picks the
                        // flag's tone. The point stays between 0.2 and 0.8 of its cell, which
                        // keeps neighbouring points apart.
                        uint32_t h = hash3(cx + i, cy + j, 71);
                        float px = (cx + i + 0.2f + 0.6f * ((h & 0xFFFF) / 65535.0f)) * cs;
                        float py = (cy + j + 0.2f + 0.6f * ((h >> 16) / 65535.0f)) * cs;
                        float d = std::hypot(wx - px, wy - py);
                        // When a nearer point turns up, the old nearest becomes the second
                        // nearest, so f1 <= f2 holds throughout. cell must change together with
                        // f1, or a flag would take its neighbour's tone.
                        if (d < f1)
                            f2 = f1, f1 = d, cell = h;
                        else if (d < f2)
                            f2 = d;
                    }
            }
            // f2 - f1 is zero on the border between two flags and grows inwards, so the joint is
            // full up to 1.5 and gone at 4.
            float joint = 1 - smoothstep(1.5f, 4.0f, f2 - f1);
            float n = fbm(x / 16.0f, y / 16.0f, 44, 4);
            const Col tones[] = {rgb(120, 104, 96), rgb(104, 98, 106), rgb(136, 118, 100), rgb(96, 88, 84)};
            Col base = tones[cell % 4];
            Col stone = mix(scale(base, 0.75f), mix(base, rgb(200, 180, 160), 0.2f), n);
            float bevel = smoothstep(2.0f, 7.0f, f2 - f1);
            stone = scale(stone, 0.8f + 0.2f * bevel);
            stone = mix(stone, rgb(52, 70, 44), smoothstep(0.55f, 0.8f, fbm(x / 7.0f, y / 7.0f, 45, 3)) * 0.5f);
            stone = mix(stone, rgb(30, 24, 30), joint * 0.85f);
            // Dusk light from above, fading towards the bottom.
            float light = 1.0f - 0.45f * clamp01((y - 100) / 380.0f);
            img.at(x, y) = scale(stone, light);
        }
    // Lanterns on posts at both sides, with their warm glow on the stones.
    for (float lx : {25.0f, 615.0f}) {
        // The wide glow goes first so that it lights the stones but not the post; the small one
        // follows the pane so that it brightens the lantern itself.
        img.glow(lx, 150, 70, rgb(255, 170, 80), 0.45f);
        img.roundRect(lx - 3, 150, lx + 3, 240, 1.5f, rgb(30, 22, 20));
        img.roundRect(lx - 9, 128, lx + 9, 152, 3, rgb(30, 22, 20));
        img.roundRect(lx - 6.5f, 131, lx + 6.5f, 149, 2, rgb(255, 214, 130));
        img.glow(lx, 140, 16, rgb(255, 240, 190), 0.9f);
        img.polygon({{lx - 11, 129}, {lx + 11, 129}, {lx, 120}}, rgb(30, 22, 20));
    }
    // Reeds at the far left and right.
    Rng rng(5);
    // Even reeds go left and odd ones right. Either side takes one draw for x, so the sequence of
    // random numbers does not depend on the side.
    for (int i = 0; i < 26; ++i) {
        bool left = i % 2 == 0;
        float x = left ? float(rng.range(4, 46)) : float(rng.range(594, 636));
        float height = float(rng.range(50, 110));
        float bend = float(rng.range(-8, 8));
        img.line(x, 112, x + bend, 112 - height, 2.2f, rgb(20, 30, 24));
        if (rng.uniform() < 0.4)
            img.ellipse(x + bend, 112 - height + 8, 2.6f, 8, rgb(60, 36, 24));
    }
    // Title between the pumps.
    TextRaster font(fontPath("DejaVuSans-Bold.ttf"), 58);
    paintText(img, font, "Vividura", W / 2.0f, 4, titleStyle());
    // Soft glow under the pool's frame.
    for (Col &c : img.px)
        c.a = 1;
    return img;
}

Image spout()
{
    const int W = 50, H = 24;
    Image img(W, H);
    // A bronze pipe coming down from the top edge, flaring into a mouth.
    img.shade(0, 0, W, H, [&](float x, float y, Col &o, float &cov) {
        // The pipe is 9 pixels either side of x 25 down to row 10, then widens by 0.9 a row until
        // the limit of 17.5, reached at about y 19.4.
        float half = y < 10 ? 9.0f : 9.0f + (y - 10) * 0.9f;
        half = std::min(half, 17.5f);
        // The larger of the two distances keeps what lies both between the sides and above y 20.5,
        // which cuts the mouth off flat.
        float d = std::max(std::fabs(x - 25) - half, y - 20.5f);
        cov = coverage(d);
        if (cov <= 0)
            return false;
        float u = (x - 25) / half;
        // Light comes from the left: u runs from -1 to 1 across the pipe, giving 1 at the left
        // edge after clamping, 0.85 in the middle and 0.05 at the right edge.
        float light = clamp01(0.55f - u * 0.5f + (1 - u * u) * 0.3f);
        Col c = mix(rgb(70, 44, 20), rgb(236, 190, 110), light);
        if (y > 8 && y < 11)
            c = scale(c, 0.65f);
        if (y > 17)
            c = mix(c, rgb(40, 26, 12), 0.5f);
        o = c;
        return true;
    });
    img.ellipse(25, 20.5f, 15.5f, 2.3f, rgb(20, 24, 30));
    img.ellipse(25, 20.5f, 13.0f, 1.4f, rgb(110, 150, 170));
    return img;
}

Image chooserPanel()
{
    const int S = 400;
    Image img(S, S);
    const float cx = 200, cy = 200, R = 197;
    // Straight up, since y grows downwards.
    const float notch = -Pi / 2;
    img.shade(0, 0, S, S, [&](float x, float y, Col &o, float &cov) {
        float dx = x - cx, dy = y - cy;
        float r = std::hypot(dx, dy);
        float ang = std::atan2(dy, dx);
        float diff = std::fabs(std::fmod(ang - notch + 3 * Pi, 2 * Pi) - Pi);
        float d = r - R;
        cov = coverage(d);
        if (cov <= 0)
            return false;
        // The cleft of a lily pad at 12 o'clock: a V that opens towards the rim, from the golden ring
        // outwards. Water shows in it (never the board behind, which read as a hole in the picture),
        // and the leaf's edge darkens and curls along both lips as it does along the rim.
        const float cleftStart = 0.645f * R;
        // This huge start value switches off both lip colours further down for pixels inside the
        // ring, where the cleft does not exist.
        float lip = 1e9f;
        if (r > cleftStart) {
            float halfWidth = 1.5f + (r - cleftStart) * 0.16f;
            // Signed distance to the cleft's edge, negative over the water. The half width grows
            // from 1.5 at the ring to about 12.7 at the rim, so the opening there is some 25
            // pixels wide.
            lip = diff * r - halfWidth;
            if (lip < 0) {
                float ripple = 0.5f + 0.5f * std::sin(r * 0.35f);
                Col water = mix(rgb(8, 30, 42), rgb(18, 54, 68), ripple * 0.6f);
                // A soft shadow of the leaf on the water just inside each lip.
                water = mix(water, rgb(2, 10, 16), 1 - smoothstep(-5.0f, -0.5f, lip));
                // Leaves before the leaf colours are mixed, but cov has already been set from the
                // rim, so the water ends on the same round edge as the leaf.
                o = water;
                return true;
            }
        }
        float t = r / R;
        float vein = 0;
        for (int i = 0; i < 14; ++i) {
            float va = notch + 0.3f + i * (2 * Pi - 0.6f) / 13;
            float dd = std::fabs(std::fmod(ang - va + 3 * Pi, 2 * Pi) - Pi) * r;
            // Veins fade in between 0.68 and 0.76 of the radius, just outside the central pool and
            // its ring.
            vein = std::max(vein, coverage(dd - 1.2f) * smoothstep(0.68f, 0.76f, t));
        }
        float n = fbm(x / 30.0f, y / 30.0f, 17, 4);
        Col leaf = mix(rgb(36, 92, 56), rgb(70, 140, 84), n);
        leaf = mix(leaf, rgb(120, 190, 120), vein * 0.55f);
        leaf = mix(leaf, rgb(20, 50, 30), smoothstep(0.93f, 1.0f, t));
        // The lips of the cleft: a dark edge with a light curl just inside it.
        leaf = mix(leaf, rgb(150, 210, 140), (1 - smoothstep(1.5f, 4.0f, lip)) * smoothstep(0.0f, 1.5f, lip) * 0.6f);
        leaf = mix(leaf, rgb(16, 40, 24), 1 - smoothstep(0.0f, 1.6f, lip));
        // The dark pool in the middle where the headings are written.
        float centre = 1 - smoothstep(0.60f, 0.66f, t);
        Col inner = mix(rgb(10, 34, 46), rgb(20, 58, 72), clamp01(0.5f - dy / 220));
        Col c = mix(leaf, inner, centre);
        // The golden ring sits at the same 0.645 as cleftStart; change both together, or the cleft
        // will no longer begin at the ring.
        float rim = std::fabs(t - 0.645f);
        c = mix(c, rgb(220, 190, 110), coverage(rim * R - 1.4f) * 0.9f);
        o = c;
        return true;
    });
    // Sockets for the six cards.
    const Pt places[] = {{109, 38}, {243, 37}, {347, 169}, {250, 320}, {103, 318}, {19, 173}};
    for (const Pt &p : places) {
        // The table holds top left corners, and 16 more gives the centre: (109, 38) becomes (125,
        // 54). The three rectangles shrink around it, leaving a dark edge, a gold frame and a dark
        // inside.
        float x = p.x + 16, y = p.y + 16;
        img.roundRect(x - 21, y - 21, x + 21, y + 21, 8, rgb(16, 40, 24, 0.9f));
        img.roundRect(x - 19, y - 19, x + 19, y + 19, 7, rgb(230, 196, 110));
        img.roundRect(x - 17.5f, y - 17.5f, x + 17.5f, y + 17.5f, 6, rgb(10, 28, 36));
    }
    return img;
}

Image lilyBadge(int size)
{
    Image img(size, size);
    float c = size / 2.0f;
    img.roundRect(0.5f, 0.5f, size - 0.5f, size - 0.5f, size * 0.2f, rgb(16, 40, 70));
    img.roundRect(size * 0.05f, size * 0.05f, size * 0.95f, size * 0.95f, size * 0.17f, rgb(30, 96, 130));
    // A squash of 1 shows the pad from straight above, and the notch at -0.8 radians points to the
    // upper right.
    lilyPad(img, c, c + size * 0.03f, size * 0.38f, 1.0f, -0.8f, rgb(80, 190, 110));
    img.glow(c - size * 0.12f, c - size * 0.14f, size * 0.25f, rgb(255, 255, 255), 0.5f);
    return img;
}

// The icon is drawn at 256 pixels and then scaled, so the letter's position and font size are
// fixed for that canvas. Below 48 pixels the letter is left out and the pad stands alone.
Image appIcon(int size)
{
    Image big = lilyBadge(256);
    if (size >= 48) {
        TextRaster f(fontPath("DejaVuSans-Bold.ttf"), 150);
        TextStyle s = titleStyle();
        s.glowRadius = 0;
        // Wider than in titleStyle because it shrinks with the picture: at 48 pixels, 7 becomes
        // about 1.3.
        s.outlineWidth = 7;
        s.shadowX = 6;
        s.shadowY = 8;
        s.shadowBlur = 4;
        paintText(big, f, "V", 128, 20, s);
    }
    return size == 256 ? big : big.scaled(size, size);
}

} // namespace pictures
