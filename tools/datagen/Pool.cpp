// The pool: the floor of pebbles and tiles under the water, the caustic light on its surface and
// the tiled background behind the play screen's panels.
#include <algorithm>
#include <cmath>

#include "Pictures.h"
#include "Rng.h"

namespace pictures
{
namespace
{

const float Pi = 3.14159265f;

// An ellipse in pixels: centre, half-axes, and the rotation of the rx axis in radians.
struct Pebble {
    float x, y, rx, ry, angle;
    Col colour;
};

// Worley distances (nearest and second nearest) for points on a periodic square grid of cells.
void worley(float x, float y, int cells, float size, uint32_t seed, float &f1, float &f2)
{
    float cs = size / cells;
    int cx = int(std::floor(x / cs)), cy = int(std::floor(y / cs));
    f1 = f2 = 1e9f;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            int gx = cx + i, gy = cy + j;
            // The hash takes the wrapped cell while the point is placed from the unwrapped one, so
            // the pattern repeats every size pixels. The double modulo handles negatives: with 5
            // cells, -1 becomes 4.
            int wx = ((gx % cells) + cells) % cells, wy = ((gy % cells) + cells) % cells;
            uint32_t h = hash3(wx, wy, seed);
            // The low and high 16 bits of the hash place the point between 0.15 and 0.85 of its
            // cell on each axis.
            float px = (gx + 0.15f + 0.7f * ((h & 0xFFFF) / 65535.0f)) * cs;
            float py = (gy + 0.15f + 0.7f * ((h >> 16) / 65535.0f)) * cs;
            float d = std::hypot(x - px, y - py);
            // Keeps f1 <= f2; callers use the difference, which falls to zero on the border
            // between two cells.
            if (d < f1) {
                f2 = f1;
                f1 = d;
            } else if (d < f2) {
                f2 = d;
            }
        }
}

void drawPebble(Image &img, const Pebble &p)
{
    // Both passes turn the offset from the centre into the pebble's own axes, so that e is 1 on
    // the outline whatever the angle.
    float ca = std::cos(p.angle), sa = std::sin(p.angle);
    float r = std::max(p.rx, p.ry) + 2;
    // Contact shadow first.
    img.shade(int(p.x - r), int(p.y - r), int(p.x + r + 3), int(p.y + r + 3),
              [&](float x, float y, Col &o, float &cov) {
                  float dx = x - p.x - 1.2f, dy = y - p.y - 1.6f;
                  float u = (dx * ca + dy * sa) / (p.rx + 1.2f), v = (-dx * sa + dy * ca) / (p.ry + 1.2f);
                  float e = std::sqrt(u * u + v * v);
                  cov = (1 - smoothstep(0.7f, 1.05f, e)) * 0.55f;
                  o = rgb(10, 18, 20);
                  return true;
              });
    img.shade(int(p.x - r), int(p.y - r), int(p.x + r + 1), int(p.y + r + 1),
              [&](float x, float y, Col &o, float &cov) {
                  float dx = x - p.x, dy = y - p.y;
                  float u = (dx * ca + dy * sa) / p.rx, v = (-dx * sa + dy * ca) / p.ry;
                  float e = std::sqrt(u * u + v * v);
                  // Multiplying by the shorter half-axis turns the unitless e into a rough pixel
                  // distance, negative inside, for a soft edge about a pixel wide.
                  cov = coverage((e - 1) * std::min(p.rx, p.ry));
                  if (cov <= 0)
                      return false;
                  // Height of a dome over the ellipse; the max keeps the root valid on edge pixels
                  // where e is slightly above 1.
                  float nz = std::sqrt(std::max(0.0f, 1 - e * e));
                  float nx = dx / p.rx, ny = dy / p.ry;
                  // Light comes from the upper left, since y grows downwards; the middle of the
                  // pebble gets 0.3 + 0.5 = 0.8.
                  float light = clamp01(0.3f + nz * 0.5f - nx * 0.3f - ny * 0.4f);
                  Col c = mix(scale(p.colour, 0.45f), mix(p.colour, rgb(255, 255, 250), 0.25f), light);
                  float grain = valueNoise(x * 0.7f, y * 0.7f, 5) - 0.5f;
                  c = scale(c, 1 + grain * 0.18f);
                  float hl = std::hypot(x - (p.x - p.rx * 0.35f), y - (p.y - p.ry * 0.4f));
                  c = mix(c, rgb(250, 252, 245), (1 - smoothstep(0.0f, std::min(p.rx, p.ry) * 0.45f, hl)) * 0.35f);
                  o = withAlpha(c, 1);
                  return true;
              });
}

} // namespace

// Painted back to front: sand, pebbles, rim, then the water tint over everything. The rim must
// follow the pebbles, because a centre 22 pixels from the edge with a half-axis of up to 14 can
// reach under it.
Image poolFloor()
{
    const int S = 400;
    Image img(S, S);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            float n = fbm(x / 23.0f, y / 23.0f, 31, 5);
            float fine = valueNoise(x * 0.8f, y * 0.8f, 32);
            img.at(x, y) = mix(rgb(92, 86, 66), rgb(150, 140, 108), n * 0.8f + fine * 0.2f);
        }
    // Pebbles, packed by rejection.
    Rng rng(2024);
    // The 8 passed to rng.below is the length of this table; change both together.
    const Col palette[] = {rgb(170, 166, 156), rgb(132, 120, 106), rgb(196, 188, 170), rgb(118, 128, 130),
                           rgb(160, 130, 108), rgb(96, 100, 104),  rgb(210, 204, 192), rgb(150, 156, 140)};
    std::vector<Pebble> pebbles;
    // The attempt limit ends the loop even when the floor is too full to reach 520 pebbles.
    for (int attempt = 0; attempt < 9000 && pebbles.size() < 520; ++attempt) {
        Pebble p;
        p.rx = float(rng.range(5.5, 14.0));
        p.ry = p.rx * float(rng.range(0.6, 0.95));
        p.x = float(rng.range(22, S - 22));
        p.y = float(rng.range(22, S - 22));
        p.angle = float(rng.range(0, Pi));
        p.colour = palette[rng.below(8)];
        // Spacing is judged by the long half-axes alone, and 0.78 lets neighbours overlap a
        // little: two pebbles with rx 10 may lie 15.6 apart. Later ones are drawn on top.
        bool clear = true;
        for (const Pebble &q : pebbles)
            if (std::hypot(p.x - q.x, p.y - q.y) < (p.rx + q.rx) * 0.78f) {
                clear = false;
                break;
            }
        if (clear)
            pebbles.push_back(p);
    }
    for (const Pebble &p : pebbles)
        drawPebble(img, p);
    // The tiled rim of the pool: square glazed tiles with grout.
    const int T = 20;
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            bool rim = x < T || y < T || x >= S - T || y >= S - T;
            if (!rim)
                continue;
            int tx = x / 10, ty = y / 10;
            int lx = x % 10, ly = y % 10;
            bool grout = lx == 0 || ly == 0;
            // Hashing the tile's indexes gives all its pixels one colour: cream when h is
            // divisible by 5, otherwise one of seven blends of blue-green.
            uint32_t h = hash3(tx, ty, 9);
            Col tile = (h % 5 == 0) ? rgb(236, 230, 210) : mix(rgb(38, 128, 150), rgb(60, 168, 180), (h % 7) / 7.0f);
            float sheen = (lx + ly) < 6 ? 0.25f : 0.0f;
            Col c = grout ? rgb(200, 196, 180) : mix(tile, rgb(255, 255, 255), sheen);
            // The darkened right and bottom edges, opposite the sheen in the upper left corner,
            // make each tile look raised.
            if (!grout && (lx == 9 || ly == 9))
                c = scale(c, 0.75f);
            img.at(x, y) = c;
        }
    // Inner lip shadow and the water's colour and depth.
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            // Distance to the nearest border, 0 on the outermost pixels. The lip shadow starts at
            // 0.55 brightness at 20 and has faded out by 30.
            int edge = std::min(std::min(x, y), std::min(S - 1 - x, S - 1 - y));
            Col c = img.at(x, y);
            if (edge >= T)
                c = scale(c, 0.55f + 0.45f * smoothstep(float(T), T + 10.0f, float(edge)));
            float dx = (x - S / 2.0f) / (S / 2.0f), dy = (y - S / 2.0f) / (S / 2.0f);
            // Brightness falls from 1 in the centre to 0.75 at the middle of a side and 0.5 in the
            // corners.
            float vign = 1 - 0.25f * (dx * dx + dy * dy);
            Col water = rgb(20, 74, 96);
            c = mix(c, water, 0.38f);
            c = scale(c, vign);
            c.a = 1;
            img.at(x, y) = c;
        }
    return img;
}

Image caustics()
{
    const int S = 400;
    Image img(S, S);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            // Two layers of cell edges, slightly warped, give the net of light.
            float wx = x + 6 * std::sin(y * 0.031f) + 4 * std::sin(y * 0.077f + 1);
            float wy = y + 6 * std::sin(x * 0.029f + 2) + 4 * std::sin(x * 0.071f);
            float a1, b1, a2, b2;
            // Cells are 80 pixels wide here and 50 in the second layer, whose swapped, shifted
            // coordinates and different seed keep the two nets from lining up.
            worley(wx, wy, 5, S, 501, a1, b1);
            worley(wy * 1.0f + 17, wx + 41, 8, S, 733, a2, b2);
            float e1 = 1 - smoothstep(0.0f, 7.0f, b1 - a1);
            float e2 = 1 - smoothstep(0.0f, 4.0f, b2 - a2);
            // A coarse line alone reaches 1, a fine one 0.7, and a crossing 1.8. The cut at 0.5
            // therefore keeps only the stronger core of a lone fine line.
            float v = std::max(e1, e2 * 0.7f) + e1 * e2 * 0.8f;
            if (v < 0.5f) {
                img.at(x, y) = Col{0, 0, 0, 0};
                continue;
            }
            // Full brightness needs v = 1.1, so it appears only where the two nets meet; a coarse
            // line alone stops at about 0.83 of the blend.
            Col c = mix(rgb(110, 196, 210), rgb(250, 255, 246), clamp01((v - 0.5f) / 0.6f));
            img.at(x, y) = c;
        }
    return img;
}

Image hudTile()
{
    const int S = 128;
    Image img(S, S);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            // The tile spans 128 / 32 = 4 noise units per side, the same number as the last
            // argument.
            float n = fbm(x / 32.0f, y / 32.0f, 61, 4, 4);
            img.at(x, y) = mix(rgb(10, 26, 44), rgb(24, 52, 72), n);
        }
    // Faint lily pads drifting across the tile, wrapped at the edges.
    struct Pad {
        float x, y, r, notch;
    };
    const Pad pads[] = {{30, 34, 20, 0.6f}, {94, 84, 26, 2.4f}, {100, 18, 11, 4.0f}, {22, 104, 13, 5.2f}};
    for (const Pad &p : pads)
        for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox) {
                // Each pad is drawn nine times, shifted by whole tiles, so that a part leaving one
                // edge comes back on the opposite one.
                float cx = p.x + ox * S, cy = p.y + oy * S;
                img.shade(int(cx - p.r - 2), int(cy - p.r - 2), int(cx + p.r + 3), int(cy + p.r + 3),
                          [&](float x, float y, Col &o, float &cov) {
                              float dx = x - cx, dy = y - cy;
                              float r = std::hypot(dx, dy);
                              float ang = std::atan2(dy, dx);
                              // Wraps the angle between pixel and notch into -Pi..Pi before taking
                              // its size. Adding 3 * Pi keeps the fmod argument from going
                              // negative as long as notch is at most 2 * Pi.
                              float diff = std::fabs(std::fmod(ang - p.notch + 3 * Pi, 2 * Pi) - Pi);
                              float d = r - p.r;
                              // Cuts a wedge whose half-width is 1.5 + 0.1 * r pixels, 2.5 at r =
                              // 10; the test on r leaves the centre whole.
                              if (r > 1.5f)
                                  d = std::max(d, 1.5f - diff * r + 0.1f * r);
                              cov = coverage(d);
                              float rim = smoothstep(p.r - 2.5f, p.r - 0.5f, r);
                              o = mix(rgb(26, 66, 70), rgb(46, 98, 96), rim * 0.7f);
                              o.a = 0.75f;
                              return true;
                          });
            }
    // The pads are blended with partial alpha, so the finished tile is made opaque here.
    for (Col &c : img.px)
        c.a = 1;
    return img;
}

} // namespace pictures
