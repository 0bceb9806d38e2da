// The flonket pieces: the lily-pad sprite that the tints recolour and the four type images that
// frame it.
#include <algorithm>
#include <cmath>

#include "Pictures.h"
#include "Rng.h"

namespace pictures
{
namespace
{

const float Pi = 3.14159265f;

float angleDiff(float a, float b)
{
    float d = std::fmod(a - b + 3 * Pi, 2 * Pi) - Pi;
    return d;
}

// Four-pointed sparkle.
void sparkle(Image &img, float cx, float cy, float r, Col c)
{
    std::vector<Pt> pts;
    for (int i = 0; i < 8; ++i) {
        float a = i * Pi / 4;
        float rr = (i % 2 == 0) ? r : r * 0.28f;
        pts.push_back({cx + std::cos(a) * rr, cy + std::sin(a) * rr});
    }
    img.polygon(pts, c);
}

} // namespace

// Geometry shared by the sprite and the type images: a lily pad of radius PadR centred in the
// 64 x 64 type image, its notch towards the upper right. The sprite sits at (13, 12).
const float PadX = 32.0f, PadY = 32.0f, PadR = 22.0f, Notch = -0.80f;

// Signed distance to the pad's outline (negative inside), in pixels.
float padDistance(float x, float y)
{
    float dx = x - PadX, dy = y - PadY;
    float r = std::hypot(dx, dy);
    float ang = std::atan2(dy, dx);
    float rim = PadR + 0.5f * std::sin(ang * 6 + 0.9f);
    float d = r - rim;
    float wedge = std::fabs(angleDiff(ang, Notch)) * r - 1.2f - r * 0.09f;
    if (r > 3.0f)
        d = std::max(d, -wedge);
    return d;
}

// Coverage of the veins that run from the centre to the rim.
float veinCover(float x, float y)
{
    float dx = x - PadX, dy = y - PadY;
    float r = std::hypot(dx, dy);
    float ang = std::atan2(dy, dx);
    float v = 0;
    for (int i = 0; i < 8; ++i) {
        float va = Notch + 0.55f + i * (2 * Pi - 1.1f) / 7;
        v = std::max(v, coverage(std::fabs(angleDiff(ang, va)) * r - 0.45f));
    }
    return v * smoothstep(3.0f, 6.0f, r) * (1 - smoothstep(PadR - 5, PadR - 2.5f, r));
}

// The shaded lower-right part of the pad that the board lights towards the tint.
float shadeAmount(float x, float y)
{
    float d = std::hypot(x - (PadX - 5), y - (PadY - 6));
    return smoothstep(PadR - 9, PadR + 3, d);
}

Image pieceSprite()
{
    const int W = 38, H = 40, OX = 13, OY = 12;
    Image img(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float px = OX + x + 0.5f, py = OY + y + 0.5f;
            float d = padDistance(px, py);
            float shade = shadeAmount(px, py);
            if (d > -1.6f || shade < 0.08f || veinCover(px, py) > 0.4f)
                continue; // see-through: the type image (rim, veins, gloss, tint) shows
            Col c = mix(rgb(150, 170, 150), rgb(34, 52, 40), shade);
            img.at(x, y) = c;
        }
    return img;
}

Image typeImage(int type)
{
    const int W = 64, H = 64;
    Image img(W, H);
    if (type == 2) {
        // Stone: a pale sunlit boulder riding on the surface, fully opaque. Bright foam and glints
        // around it say "on top of the water"; a sunk piece (the same picture seen through the pool)
        // is darkened and blurred by the game, so the two never look alike.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                float r = std::hypot(x + 0.5f - 32.0f, y + 0.5f - 33.0f);
                float n = fbm(x / 7.0f, y / 7.0f, 77, 3);
                Col c = mix(rgb(96, 132, 138), rgb(150, 184, 186), n);
                // Foam rings pushed out by the floating rock.
                float ring = 0.5f + 0.5f * std::sin(r * 1.3f);
                c = mix(c, rgb(226, 240, 236), ring * ring * 0.55f * smoothstep(24.0f, 30.0f, r));
                img.at(x, y) = c;
            }
        const float cx = 31.5f, cy = 32.0f;
        // Contact shadow on the water right under the rock.
        img.shade(0, 0, W, H, [&](float x, float y, Col &o, float &cov) {
            float dx = x - cx - 1.5f, dy = y - cy - 2.5f;
            float e = std::sqrt(dx * dx / (29.0f * 29.0f) + dy * dy / (27.0f * 27.0f));
            cov = (1 - smoothstep(0.85f, 1.05f, e)) * 0.6f;
            o = rgb(30, 44, 50);
            return true;
        });
        img.shade(0, 0, W, H, [&](float x, float y, Col &o, float &cov) {
            float dx = x - cx, dy = y - cy;
            float ang = std::atan2(dy, dx);
            float lump = 1 + 0.07f * std::sin(ang * 3 + 0.7f) + 0.05f * std::sin(ang * 5 + 2.1f) +
                         0.06f * (valueNoise(std::cos(ang) * 2 + 5, std::sin(ang) * 2 + 5, 91) - 0.5f);
            float rx = 27.0f * lump, ry = 25.0f * lump;
            float e = std::sqrt(dx * dx / (rx * rx) + dy * dy / (ry * ry));
            cov = coverage((e - 1) * 24);
            if (cov <= 0)
                return false;
            float nz = std::sqrt(std::max(0.0f, 1 - e * e));
            float nx = dx / rx, ny = dy / ry;
            float light = clamp01(0.45f + nz * 0.45f - nx * 0.25f - ny * 0.35f);
            float grain = fbm(x / 5.0f, y / 5.0f, 123, 5);
            float speck = valueNoise(x * 0.9f, y * 0.9f, 55) > 0.86f ? 1.0f : 0.0f;
            Col c = mix(rgb(92, 90, 88), rgb(236, 232, 222), light);
            c = mix(c, rgb(150, 146, 138), (grain - 0.5f) * 0.9f + 0.2f);
            c = mix(c, rgb(250, 248, 240), speck * 0.3f);
            // A dark outline: a solid thing with an edge, not a blur.
            c = mix(c, rgb(34, 32, 30), smoothstep(0.86f, 0.98f, e));
            float crack = std::fabs(y - cy - 0.35f * (x - cx) - 3 * std::sin(x * 0.3f));
            if (x > 16 && x < 42)
                c = mix(c, rgb(54, 52, 50), coverage(crack - 0.5f) * 0.8f);
            float hl = std::hypot(x - (cx - 10), y - (cy - 11));
            c = mix(c, rgb(255, 255, 250), (1 - smoothstep(0.0f, 7.0f, hl)) * 0.6f);
            o = c;
            return true;
        });
        return img;
    }
    // The water of the tile, dark and still, with faint rings. The types differ in more than their
    // tint, so that a player who cannot tell red from green still tells them apart: the plain pad
    // lies on dark water; the double on a pale, sunlit ground with a second pad's outline in the
    // corners; the tenfold on dark water crossed by a bold golden X (ten).
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float r = std::hypot(x + 0.5f - PadX, y + 0.5f - PadY);
            float ring = 0.5f + 0.5f * std::sin(r * 0.9f);
            Col c = mix(rgb(10, 34, 46), rgb(6, 20, 30), clamp01((x + y) / 128.0f));
            c = mix(c, rgb(30, 70, 84), ring * smoothstep(PadR + 1, PadR + 8, r) * 0.35f);
            if (type == 1) {
                c = mix(rgb(250, 238, 220), rgb(214, 196, 176), clamp01((x + y) / 128.0f));
                // Two dark rings round the pad: the double's second rim, thick enough for an 11-pixel cell.
                float band = std::fabs(r - (PadR + 6.5f));
                c = mix(c, rgb(60, 20, 24), coverage(band - 2.6f));
            } else if (type == 3) {
                float d1 = std::fabs((x + 0.5f) - (y + 0.5f)) / 1.41421f;
                float d2 = std::fabs((x + 0.5f) + (y + 0.5f) - W) / 1.41421f;
                float arm = std::min(d1, d2);
                Col gold = mix(rgb(255, 236, 140), rgb(220, 160, 40), clamp01((x + y) / 128.0f));
                c = mix(c, rgb(70, 40, 0), coverage(arm - 7.0f));
                c = mix(c, gold, coverage(arm - 5.0f));
            }
            img.at(x, y) = c;
        }
    // Tile edge: light top-left, dark bottom-right.
    for (int i = 2; i < W - 2; ++i) {
        img.at(i, 2) = rgb(120, 170, 180);
        img.at(2, i) = rgb(120, 170, 180);
        img.at(i, H - 3) = rgb(2, 8, 12);
        img.at(W - 3, i) = rgb(2, 8, 12);
    }
    Col rimColour = type == 3 ? rgb(255, 214, 110) : rgb(6, 22, 14);
    Col veinColour = type == 1 ? rgb(236, 150, 150) : (type == 3 ? rgb(150, 170, 240) : rgb(150, 224, 160));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            float d = padDistance(px, py);
            if (d > 1.4f)
                continue; // water
            Col &c = img.at(x, y);
            if (d > -0.4f) {
                c = rimColour;
                continue;
            }
            float r = std::hypot(px - PadX, py - PadY);
            // Double: a pale band splits the pad in two, bold enough to show in an 11-pixel cell.
            if (type == 1 && std::fabs(py - PadY) < 5.0f) {
                c = std::fabs(py - PadY) < 3.6f ? rgb(250, 238, 220) : rgb(60, 20, 24);
                continue;
            }
            // Double: a second rim inside the first.
            if (type == 1 && std::fabs(r - (PadR - 4.5f)) < 0.8f &&
                std::fabs(angleDiff(std::atan2(py - PadY, px - PadX), Notch)) > 0.5f) {
                c = rgb(255, 236, 236);
                continue;
            }
            if (veinCover(px, py) > 0.45f) {
                c = veinColour;
                continue;
            }
            // Gloss: a bright crescent on the upper left of the pad.
            float inner = std::hypot(px - (PadX + 3.5f), py - (PadY + 4.0f));
            float ang = std::atan2(py - PadY, px - PadX);
            if (r < PadR - 2.2f && inner > PadR - 3.0f && ang < -1.2f && ang > -3.0f) {
                c = rgb(250, 255, 250);
                continue;
            }
            c = Col{0, 0, 0, 0}; // the tint shows here
        }
    if (type == 3) {
        sparkle(img, 7.5f, 7.5f, 5.5f, rgb(255, 250, 210));
        sparkle(img, W - 8.0f, H - 8.0f, 5.5f, rgb(255, 250, 210));
        sparkle(img, 8.0f, H - 9.0f, 3.5f, rgb(255, 236, 160));
    } else if (type == 1) {
        img.circle(8.0f, H - 8.0f, 2.6f, rgb(255, 236, 236));
        img.circle(14.0f, H - 6.5f, 2.0f, rgb(255, 236, 236));
    }
    return img;
}

Image changerMark()
{
    // Two curved arrows chasing each other round the tile corners: the piece keeps changing. Thick
    // strokes, dark outlined with a white core, so they show on dark water, on the double's pale
    // ground and on the stone alike, down to an 11-pixel cell.
    const int W = 64, H = 64;
    Image img(W, H);
    const float cx = 32, cy = 32, R = 27.5f;
    for (int pass = 0; pass < 2; ++pass) {
        Col c = pass == 0 ? rgb(16, 10, 30) : rgb(255, 255, 255);
        float width = pass == 0 ? 9.0f : 4.6f;
        for (int arrow = 0; arrow < 2; ++arrow) {
            float a0 = -Pi * 0.95f + arrow * Pi, a1 = a0 + Pi * 0.55f;
            const int steps = 24;
            for (int i = 0; i < steps; ++i) {
                float t0 = a0 + (a1 - a0) * i / steps, t1 = a0 + (a1 - a0) * (i + 1) / steps;
                img.line(cx + std::cos(t0) * R, cy + std::sin(t0) * R, cx + std::cos(t1) * R, cy + std::sin(t1) * R,
                         width, c);
            }
            // The arrow head at the end of the arc, pointing along it.
            float hx = cx + std::cos(a1) * R, hy = cy + std::sin(a1) * R;
            float tx = -std::sin(a1), ty = std::cos(a1), nx = std::cos(a1), ny = std::sin(a1);
            float k = pass == 0 ? 1.0f : 0.6f;
            std::vector<Pt> head = {{hx + tx * 9 * k, hy + ty * 9 * k},
                                    {hx - tx * 3 * k + nx * 8 * k, hy - ty * 3 * k + ny * 8 * k},
                                    {hx - tx * 3 * k - nx * 8 * k, hy - ty * 3 * k - ny * 8 * k}};
            img.polygon(head, c);
        }
    }
    return img;
}

} // namespace pictures

namespace pictures
{

// A piece as the board paints it (Board::paintPiece): the tint filled in, the sprite lit towards
// the tint, the type image over it and the two outlines; used for the help pages.
Image pieceInPlay(int type, float brightness)
{
    const int S = 64;
    float B = brightness;
    Col tint;
    int index;
    switch (type) {
    case 1:
        tint = Col{0, B, 0, 1};
        index = 0;
        break;
    case 2:
        tint = Col{B, 0, 0, 1};
        index = 1;
        break;
    case 3:
        tint = Col{0, 0, 0, 1};
        index = 2;
        break;
    case 4:
        tint = Col{0, 0, 0, 1};
        index = 0;
        break;
    default:
        tint = Col{0, 0, B, 1};
        index = 3;
        break;
    }
    float light = (type == 3 || type == 4) ? 0.0f : brightness;
    Image img(S, S, type == 3 || type == 4 ? rgb(0, 0, 0) : tint);
    Image frame = typeImage(index);
    // Flatten the type image as the saved file would be (mask where transparent).
    if (index != 2) {
        Image sprite = pieceSprite();
        for (Col &c : sprite.px)
            if (c.a >= 0.5f)
                c = mix(Col{c.r, c.g, c.b, 1}, tint, light);
        for (int y = 0; y < sprite.h; ++y)
            for (int x = 0; x < sprite.w; ++x)
                if (sprite.at(x, y).a >= 0.5f)
                    frame.at(13 + x, 12 + y) = sprite.at(x, y);
    }
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x)
            if (frame.at(x, y).a >= 0.5f)
                img.at(x, y) = withAlpha(frame.at(x, y), 1);
    if (type == 4) {
        Image mark = changerMark();
        for (int y = 0; y < S; ++y)
            for (int x = 0; x < S; ++x)
                if (mark.at(x, y).a >= 0.5f)
                    img.at(x, y) = withAlpha(mark.at(x, y), 1);
    }
    for (int i = 0; i < S; ++i) {
        img.at(i, 0) = img.at(i, S - 1) = img.at(0, i) = img.at(S - 1, i) = rgb(0, 0, 0);
        Col dark = scale(tint, 0.25f);
        dark.a = 1;
        if (i > 0 && i < S - 1)
            img.at(i, 1) = img.at(i, S - 2) = img.at(1, i) = img.at(S - 2, i) = dark;
    }
    return img;
}

} // namespace pictures
