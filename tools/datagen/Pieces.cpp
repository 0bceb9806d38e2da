// The flonket pieces: the lily-pad sprite that the tints recolour and the four type images that
// frame it (Parts 2.1 and 2.2).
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

// Bevel and gloss common to the three floating types: light top-left edge, dark bottom-right.
void bevel(Image &img, float strength)
{
    const int W = img.w, H = img.h;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int fromLeft = x, fromTop = y, fromRight = W - 1 - x, fromBottom = H - 1 - y;
            int edge = std::min(std::min(fromLeft, fromTop), std::min(fromRight, fromBottom));
            if (edge > 3)
                continue;
            bool light = (fromLeft == edge || fromTop == edge) && !(fromRight < fromTop && fromRight == edge) &&
                         !(fromBottom < fromLeft && fromBottom == edge);
            float k = 1.0f - edge / 4.0f;
            Col c = light ? mix(rgb(200, 220, 230), rgb(255, 255, 255), k) : mix(rgb(40, 50, 60), rgb(8, 12, 20), k);
            img.at(x, y) = withAlpha(c, strength);
        }
    // A curved gloss streak in the upper-left margin.
    img.shade(0, 0, W, H, [&](float x, float y, Col &o, float &cov) {
        float d = std::hypot(x - W * 0.95f, y - H * 0.95f);
        float r = W * 0.86f;
        float ang = std::atan2(y - H * 0.95f, x - W * 0.95f);
        if (ang > -Pi * 0.62f || ang < -Pi * 0.90f)
            return false;
        float t = (ang + Pi * 0.90f) / (Pi * 0.28f);
        float width = 1.6f * std::sin(t * Pi);
        cov = coverage(std::fabs(d - r) - width);
        o = rgb(255, 255, 255);
        return true;
    });
}

} // namespace

Image pieceSprite()
{
    const int W = 38, H = 40;
    Image img(W, H);
    const float cx = 19.0f, cy = 20.0f, R = 17.6f;
    const float notch = -0.85f; // direction of the notch (upper right)
    Rng rng(811);
    float veinAngles[9];
    for (int i = 0; i < 9; ++i)
        veinAngles[i] = notch + 0.5f + i * (2 * Pi - 1.0f) / 8 + float(rng.range(-0.08, 0.08));
    img.shade(0, 0, W, H, [&](float x, float y, Col &o, float &cov) {
        float dx = x - cx, dy = y - cy;
        float r = std::hypot(dx, dy);
        float ang = std::atan2(dy, dx);
        // Wavy rim and the notch cut from the centre outwards.
        float rim = R + 0.6f * std::sin(ang * 7 + 1.3f);
        float d = r - rim;
        float wedge = std::fabs(angleDiff(ang, notch)) * r - 1.6f - r * 0.10f;
        if (r > 2.5f)
            d = std::max(d, -wedge);
        cov = coverage(d);
        if (cov <= 0)
            return false;
        float t = clamp01(r / R);
        // Dome lighting from the upper left.
        float nz = std::sqrt(std::max(0.05f, 1 - t * t * 0.75f));
        float nx = dx / R * 0.6f, ny = dy / R * 0.6f;
        float light = clamp01(0.55f + (-nx * 0.6f - ny * 0.7f) * 0.8f + nz * 0.25f);
        Col base = mix(rgb(118, 140, 112), rgb(226, 238, 214), light);
        // Veins: thin lighter lines from the centre.
        float vein = 0;
        for (float va : veinAngles) {
            float dist = std::fabs(angleDiff(ang, va)) * r;
            vein =
                std::max(vein, coverage(dist - 0.45f) * smoothstep(2.0f, 5.0f, r) * (1 - smoothstep(rim - 3, rim, r)));
        }
        base = mix(base, rgb(246, 250, 236), vein * 0.55f);
        // Darker rim band and a soft highlight.
        base = mix(base, rgb(70, 92, 66), smoothstep(rim - 2.6f, rim - 0.3f, r) * 0.75f);
        float hl = std::hypot(x - (cx - 6.5f), y - (cy - 7.5f));
        base = mix(base, rgb(255, 255, 255), (1 - smoothstep(1.0f, 6.0f, hl)) * 0.75f);
        // Centre boss where the veins meet.
        base = mix(base, rgb(150, 172, 138), (1 - smoothstep(1.0f, 2.6f, r)) * 0.8f);
        o = base;
        return true;
    });
    return img;
}

Image typeImage(int type)
{
    const int W = 64, H = 64;
    Image img(W, H);
    if (type == 2) {
        // Stone: a grey boulder on wet slate, fully opaque.
        img.fill(rgb(40, 44, 50));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                float n = fbm(x / 9.0f, y / 9.0f, 77, 4);
                img.at(x, y) = mix(rgb(30, 34, 40), rgb(70, 76, 84), n);
            }
        const float cx = 31.5f, cy = 33.0f;
        img.shade(0, 0, W, H, [&](float x, float y, Col &o, float &cov) {
            float dx = x - cx, dy = y - cy;
            float ang = std::atan2(dy, dx);
            float lump = 1 + 0.07f * std::sin(ang * 3 + 0.7f) + 0.05f * std::sin(ang * 5 + 2.1f) +
                         0.06f * (valueNoise(std::cos(ang) * 2 + 5, std::sin(ang) * 2 + 5, 91) - 0.5f);
            float rx = 27.0f * lump, ry = 24.5f * lump;
            float e = std::sqrt(dx * dx / (rx * rx) + dy * dy / (ry * ry));
            cov = coverage((e - 1) * 24);
            if (cov <= 0)
                return false;
            float nz = std::sqrt(std::max(0.0f, 1 - e * e));
            float nx = dx / rx, ny = dy / ry;
            float light = clamp01(0.35f + nz * 0.45f - nx * 0.25f - ny * 0.35f);
            float grain = fbm(x / 5.0f, y / 5.0f, 123, 5);
            float speck = valueNoise(x * 0.9f, y * 0.9f, 55) > 0.86f ? 1.0f : 0.0f;
            Col c = mix(rgb(66, 68, 72), rgb(196, 196, 190), light);
            c = mix(c, rgb(110, 108, 104), (grain - 0.5f) * 0.9f + 0.2f);
            c = mix(c, rgb(230, 228, 220), speck * 0.35f);
            // A crack across the boulder.
            float crack = std::fabs(y - cy - 0.35f * (x - cx) - 3 * std::sin(x * 0.3f));
            if (x > 14 && x < 44)
                c = mix(c, rgb(40, 40, 44), coverage(crack - 0.5f) * 0.8f);
            float hl = std::hypot(x - (cx - 10), y - (cy - 11));
            c = mix(c, rgb(240, 240, 236), (1 - smoothstep(0.0f, 7.0f, hl)) * 0.45f);
            o = c;
            return true;
        });
        // Wet rim: a thin dark line and a light line at the top edge of the boulder.
        return img;
    }
    bevel(img, 1.0f);
    if (type == 1) {
        // Double: a second inner frame and two pips.
        img.roundRect(5, 5, W - 5, H - 5, 6, withAlpha(rgb(255, 255, 255), 0));
        img.shade(0, 0, W, H, [&](float x, float y, Col &o, float &cov) {
            float qx = std::fabs(x - W / 2.0f) - (W / 2.0f - 13), qy = std::fabs(y - H / 2.0f) - (H / 2.0f - 13);
            float d = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - 6;
            cov = coverage(std::fabs(d) - 0.9f);
            o = rgb(255, 236, 236);
            return true;
        });
        img.circle(8.5f, 8.5f, 3.2f, rgb(255, 246, 246));
        img.circle(W - 8.5f, H - 8.5f, 3.2f, rgb(255, 246, 246));
        img.circle(8.0f, 8.0f, 1.2f, rgb(255, 255, 255));
    } else if (type == 3) {
        // Tenfold: sparkles in the corners and a thin golden frame.
        img.shade(0, 0, W, H, [&](float x, float y, Col &o, float &cov) {
            float qx = std::fabs(x - W / 2.0f) - (W / 2.0f - 9), qy = std::fabs(y - H / 2.0f) - (H / 2.0f - 9);
            float d = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - 3;
            cov = coverage(std::fabs(d) - 0.8f);
            o = rgb(255, 222, 120);
            return true;
        });
        sparkle(img, 7.5f, 7.5f, 6.5f, rgb(255, 250, 210));
        sparkle(img, W - 7.5f, 7.5f, 5.0f, rgb(255, 236, 160));
        sparkle(img, 7.5f, H - 7.5f, 5.0f, rgb(255, 236, 160));
        sparkle(img, W - 7.5f, H - 7.5f, 6.5f, rgb(255, 250, 210));
    } else {
        // Plain: small corner studs.
        img.circle(6.5f, H - 6.5f, 1.8f, rgb(230, 255, 236));
        img.circle(W - 6.5f, 6.5f, 1.8f, rgb(230, 255, 236));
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
