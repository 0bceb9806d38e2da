// Small pictures: the pointer, the bonus items, the chooser's cards, particles and the widget
// frame. Drawn at 32 x 32 (or 8 x 8, 16 x 16) with crisp outlines.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "Pictures.h"
#include "Rng.h"
#include "Text.h"

namespace pictures
{
namespace
{

const float Pi = 3.14159265f;

// Keeps one raster for each size, so a font is loaded only on its first use. The rasters sit
// behind unique_ptr and are not erased, so a returned reference stays valid while other sizes are
// added.
const TextRaster &boldFont(int size)
{
    static std::map<int, std::unique_ptr<TextRaster>> cache;
    auto &slot = cache[size];
    if (!slot)
        slot = std::make_unique<TextRaster>(fontPath("DejaVuSans-Bold.ttf"), size);
    return *slot;
}

// Text with a dark outline, centred at cx with its cap height centred at cy.
void label(Image &img, const std::string &text, float cx, float cy, int size, Col top, Col bottom, Col outline,
           float outlineWidth = 1.2f)
{
    const TextRaster &f = boldFont(size);
    TextStyle s;
    s.top = top;
    s.bottom = bottom;
    s.outline = outline;
    s.outlineWidth = outlineWidth;
    // Zero alpha switches the shadow off; at these sizes the outline alone separates the text from
    // its background.
    s.shadow = Col{0, 0, 0, 0};
    s.shadowBlur = 0;
    s.shadowX = s.shadowY = 0;
    int margin = int(std::ceil(outlineWidth)) + 2;
    // Turns the wanted centre into a top edge. The baseline is taken to lie margin + ascender
    // below the top, and half a cap height above it is the middle of the capitals. An outline of
    // 1.2 gives a margin of 2 + 2 = 4.
    float top_y = cy - (margin + f.ascender() - f.capHeight() * 0.5f);
    paintText(img, f, text, cx, top_y, s);
}

// Vertices alternate between radius r and r * inner, so inner is a fraction, not a length. Five
// points give ten vertices 36 degrees apart. Subtracting Pi / 2 makes the first tip point up when
// rot is 0, since y grows downwards.
void star(Image &img, float cx, float cy, float r, float inner, int points, float rot, Col c)
{
    std::vector<Pt> pts;
    for (int i = 0; i < points * 2; ++i) {
        float a = rot + i * Pi / points - Pi / 2;
        float rr = (i % 2 == 0) ? r : r * inner;
        pts.push_back({cx + std::cos(a) * rr, cy + std::sin(a) * rr});
    }
    img.polygon(pts, c);
}

// Lightning bolt polygon in a 32-pixel box, scaled by k around the centre.
std::vector<Pt> boltShape(float k, float ox, float oy)
{
    const Pt raw[] = {{19, 2}, {8, 17}, {15, 17}, {11, 30}, {24, 13}, {17, 13}, {22, 2}};
    std::vector<Pt> pts;
    // Scaling is around 16, 16 and the shift is added afterwards, unscaled. With k = 1.12 the
    // point 8, 17 moves out to 7.04, 17.12, which is how the larger copy becomes an outline.
    for (const Pt &p : raw)
        pts.push_back({16 + (p.x - 16) * k + ox, 16 + (p.y - 16) * k + oy});
    return pts;
}

// Scales from the origin, unlike boltShape, because it converts whole 32-unit card coordinates to
// pixels.
std::vector<Pt> scaledPoints(const std::vector<Pt> &pts, float k)
{
    std::vector<Pt> out;
    for (const Pt &p : pts)
        out.push_back({p.x * k, p.y * k});
    return out;
}

Image strip(int frames)
{
    return Image(32 * frames, 32);
}

} // namespace

Image pointer()
{
    Image img(24, 26);
    std::vector<Pt> arrow = {{1, 1}, {1, 19}, {5.5f, 15}, {9, 23}, {12.5f, 21.5f}, {9, 13.5f}, {15, 13.5f}};
    std::vector<Pt> outer;
    for (const Pt &p : arrow)
        outer.push_back(p);
    // Dark outline: the arrow drawn larger behind.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // Nine copies, each shifted by up to 1.2 pixels along both axes, merge into a rim
            // around the arrow. The white arrow has to be drawn after them.
            std::vector<Pt> moved;
            for (const Pt &p : arrow)
                moved.push_back({p.x + dx * 1.2f, p.y + dy * 1.2f});
            img.polygon(moved, rgb(8, 30, 40));
        }
    // The arrow gets its own image so that the gradient can replace r, g and b while the alpha
    // left by the polygon, and with it the soft edge, stays as it was.
    Image fill(24, 26);
    fill.polygon(arrow, rgb(255, 255, 255));
    for (int y = 0; y < fill.h; ++y)
        for (int x = 0; x < fill.w; ++x) {
            Col &c = fill.at(x, y);
            // White at the top turns to pale green by row 22; clamp01 holds that colour for the
            // rows below.
            Col g = mix(rgb(255, 255, 255), rgb(120, 220, 200), clamp01(y / 22.0f));
            c.r = g.r;
            c.g = g.g;
            c.b = g.b;
        }
    img.draw(fill, 0, 0);
    img.line(2.5f, 4, 2.5f, 14, 1.0f, rgb(255, 255, 255, 0.9f));
    return img;
}

// Frames stand side by side, 32 pixels each: 12 for type 1, 4 for types 2 and 3, 8 for type 4. Any
// other value falls through to the ultima, also 8 frames, so a wrong type does not fail.
Image bonusStrip(int type)
{
    if (type == 1) {
        // Clock: 12 frames, the hand goes once round.
        Image s = strip(12);
        for (int f = 0; f < 12; ++f) {
            // Each frame is drawn in a separate 32 x 32 image before it is copied into the strip,
            // so glows and rays cannot spill into its neighbours.
            Image fr(32, 32);
            // Circles are stacked from large to small: each covers the middle of the one before
            // and leaves a ring of it visible.
            fr.circle(16, 17, 14.5f, rgb(20, 30, 40));
            fr.circle(16, 17, 13, rgb(235, 190, 70));
            fr.circle(16, 17, 11, rgb(255, 252, 236));
            fr.shade(0, 0, 32, 32, [&](float x, float y, Col &o, float &cov) {
                float d = std::hypot(x - 16, y - 17);
                // Coverage rises from 0 at radius 7 to about 0.25 near radius 11, and the last
                // factor cuts it off there, which keeps the shading off the gold rim.
                cov = (1 - smoothstep(6, 11, d)) * 0.0f + smoothstep(7, 11, d) * 0.25f * (d < 11);
                o = rgb(200, 190, 160);
                return true;
            });
            for (int i = 0; i < 12; ++i) {
                // Sine for x and minus cosine for y start at twelve o'clock and run clockwise, as
                // y grows downwards; i = 3 is the mark on the right. Quarter marks start further
                // in and are thicker.
                float a = i * Pi / 6;
                float r0 = i % 3 == 0 ? 7.5f : 8.8f;
                fr.line(16 + std::sin(a) * r0, 17 - std::cos(a) * r0, 16 + std::sin(a) * 10, 17 - std::cos(a) * 10,
                        i % 3 == 0 ? 1.6f : 1.0f, rgb(60, 50, 40));
            }
            float a = f * Pi / 6;
            // The short hand turns at a twelfth of the long one's speed from a start of 2.1
            // radians, so it advances only about 27.5 degrees between the first and last frame.
            fr.line(16, 17, 16 + std::sin(a * 0.0833f + 2.1f) * 5, 17 - std::cos(a * 0.0833f + 2.1f) * 5, 2.2f,
                    rgb(30, 30, 40));
            fr.line(16, 17, 16 + std::sin(a) * 9, 17 - std::cos(a) * 9, 1.6f, rgb(200, 30, 30));
            fr.circle(16, 17, 1.6f, rgb(30, 30, 40));
            // Bells on top.
            fr.circle(7, 4.5f, 3.2f, rgb(20, 30, 40));
            fr.circle(25, 4.5f, 3.2f, rgb(20, 30, 40));
            fr.circle(7, 4.5f, 2.2f, rgb(240, 200, 90));
            fr.circle(25, 4.5f, 2.2f, rgb(240, 200, 90));
            fr.circle(12, 12, 2.2f, rgb(255, 255, 255, 0.6f));
            s.draw(fr, 32 * f, 0);
        }
        return s;
    }
    if (type == 2) {
        // Bomb: 4 frames of a sparking fuse.
        Image s = strip(4);
        for (int f = 0; f < 4; ++f) {
            Image fr(32, 32);
            fr.circle(15, 19, 11.5f, rgb(10, 12, 16));
            fr.shade(0, 0, 32, 32, [&](float x, float y, Col &o, float &cov) {
                float d = std::hypot(x - 15, y - 19);
                // coverage takes a signed distance, negative inside the shape. The body's radius
                // of 10.5 leaves one pixel of the 11.5 outline around it.
                cov = coverage(d - 10.5f);
                // The light is centred up and left of the ball's middle; squaring l below narrows
                // the bright spot.
                float l = clamp01(1 - std::hypot(x - 11, y - 15) / 14);
                o = mix(rgb(30, 36, 48), rgb(120, 130, 150), l * l);
                return true;
            });
            fr.circle(11, 14.5f, 2.6f, rgb(230, 236, 250, 0.85f));
            fr.roundRect(19, 5, 26, 11, 1.5f, rgb(10, 12, 16));
            fr.roundRect(20, 6, 25, 10, 1, rgb(120, 120, 130));
            fr.line(23, 6, 26, 2.5f, 1.6f, rgb(150, 110, 60));
            // Odd frames have the larger, paler spark (4.7 against 3.5), which makes the fuse
            // flicker. The orange star goes first and reaches 1.2 pixels further, forming a rim.
            float sr = 3.5f + (f % 2) * 1.2f;
            Col spark = f % 2 ? rgb(255, 250, 200) : rgb(255, 200, 80);
            star(fr, 27, 2.8f, sr + 1.2f, 0.4f, 5, f * 0.5f, rgb(255, 120, 20));
            star(fr, 27, 2.8f, sr, 0.4f, 5, f * 0.5f + 0.3f, spark);
            s.draw(fr, 32 * f, 0);
        }
        return s;
    }
    if (type == 3) {
        // Bolt: 4 frames, a yellow bolt with a pulsing glow.
        Image s = strip(4);
        for (int f = 0; f < 4; ++f) {
            Image fr(32, 32);
            // Four frames step through one sine period: 0.5, 1, 0.5, 0. The last leads back into
            // the first without a jump.
            float pulse = 0.5f + 0.5f * std::sin(f * Pi / 2);
            fr.circle(16, 16, 14.5f, rgb(20, 24, 60));
            fr.circle(16, 16, 13.2f, mix(rgb(40, 50, 120), rgb(70, 90, 190), pulse));
            fr.glow(16, 16, 13, rgb(255, 255, 200), 0.4f + 0.3f * pulse);
            std::vector<Pt> outline = boltShape(1.12f, 0, 0);
            fr.polygon(outline, rgb(60, 30, 0));
            fr.polygon(boltShape(0.96f, 0, 0), mix(rgb(255, 214, 40), rgb(255, 250, 180), pulse));
            fr.polygon(boltShape(0.5f, -1.2f, -1.5f), rgb(255, 255, 240, 0.8f));
            s.draw(fr, 32 * f, 0);
        }
        return s;
    }
    if (type == 4) {
        // Percent: 8 frames of a spinning diamond-shaped tag, pale gold with a dark % sign. Its
        // shape (a diamond, not a disc), its light face and dark sign keep it apart from the ultima's
        // dark-rayed star for every eye.
        Image s = strip(8);
        for (int f = 0; f < 8; ++f) {
            // The tag is drawn once at full width and squeezed afterwards, so that the sign
            // narrows together with the diamond.
            Image face(32, 32);
            face.polygon({{16, 0.5f}, {31.5f, 16}, {16, 31.5f}, {0.5f, 16}}, rgb(70, 40, 6));
            face.polygon({{16, 3}, {29, 16}, {16, 29}, {3, 16}}, rgb(255, 226, 120));
            face.polygon({{16, 6}, {26, 16}, {16, 26}, {6, 16}}, rgb(255, 246, 200));
            label(face, "%", 16, 16.5f, 14, rgb(60, 30, 0), rgb(110, 50, 0), rgb(255, 250, 220), 1.0f);
            // Eight frames cover half a turn, which is enough because fabs makes the other half
            // look the same. The next line keeps the width at 0.35 or more: in frame 4 the cosine
            // is 0 and the tag is 11.2 pixels wide, starting at x = 10.4.
            float sx = std::fabs(std::cos(f * Pi / 8));
            sx = 0.35f + 0.65f * sx;
            Image fr(32, 32);
            fr.drawScaled(face, 16 - 16 * sx, 0, 32 * sx, 32);
            // Takes the values 0, 0.25, 0.5, 0.75 and then repeats, so the shine crosses the tag
            // twice in one strip.
            float shine = std::fmod(f / 8.0f * 2, 1.0f);
            fr.shade(0, 0, 32, 32, [&](float x, float y, Col &o, float &cov) {
                // Limits the shine to pixels the tag already covers; without it the band would
                // also paint the transparent corners.
                if (fr.at(int(x), int(y)).a < 0.5f)
                    return false;
                // Points with equal x + y lie on one diagonal, so the band slants. Its centre
                // moves from x + y = 8 to 44.
                float band = std::fabs((x + y) - (8 + shine * 48));
                cov = (1 - smoothstep(0, 3, band)) * 0.5f;
                o = rgb(255, 255, 255);
                return true;
            });
            s.draw(fr, 32 * f, 0);
        }
        return s;
    }
    // Ultima: 8 frames of a radiant green orb with turning rays.
    Image s = strip(8);
    for (int f = 0; f < 8; ++f) {
        Image fr(32, 32);
        // Each frame turns 11.25 degrees. Eight rays repeat every 45, so frame 4 has the outline
        // of frame 0 and the strip loops without a jump.
        float rot = f * Pi / 16;
        fr.glow(16, 16, 15, rgb(160, 255, 160), 0.35f + 0.15f * (f % 2));
        star(fr, 16, 16, 15.8f, 0.62f, 8, rot, rgb(10, 60, 20));
        star(fr, 16, 16, 14.2f, 0.62f, 8, rot, mix(rgb(120, 255, 120), rgb(230, 255, 200), (f % 4) / 3.0f));
        fr.circle(16, 16, 8.5f, rgb(10, 60, 20));
        fr.shade(0, 0, 32, 32, [&](float x, float y, Col &o, float &cov) {
            float d = std::hypot(x - 16, y - 16);
            cov = coverage(d - 7.4f);
            float l = clamp01(1 - std::hypot(x - 13.5f, y - 13.5f) / 10);
            o = mix(rgb(20, 160, 60), rgb(240, 255, 230), l * l);
            return true;
        });
        label(fr, "U", 16, 16.5f, 10, rgb(255, 255, 255), rgb(220, 255, 220), rgb(10, 80, 20), 1.0f);
        s.draw(fr, 32 * f, 0);
    }
    return s;
}

// Returns frames of size x size pixels: one for "maxed", eight for the others. An unknown name
// silently gives the "question" card.
Image cardStrip(const std::string &name, int size)
{
    // Drawn in the coordinates of a 32-pixel card and scaled by k, so that the large pictures the
    // chooser shows while a card grows are drawn at their own size, never blown up.
    const float k = size / 32.0f;
    // Colour family and symbol of each card.
    struct Card {
        Col body, edge;
        std::string text;
        int icon; // 0 clock, 1 grid, 2 drop, 3 gift, 4 question, 5 max
    };
    // These edge colours do double duty: the arrow code further down recognises harder and easier
    // cards by them.
    const Col harder = rgb(190, 70, 50), harderEdge = rgb(70, 16, 10);
    const Col easier = rgb(60, 170, 90), easierEdge = rgb(10, 60, 24);
    std::map<std::string, Card> cards = {
        {"time_dec", {harder, harderEdge, "-1", 0}},
        {"time_dec_2", {harder, harderEdge, "-2", 0}},
        {"time_dec_4", {harder, harderEdge, "-4", 0}},
        {"time_inc", {easier, easierEdge, "+1", 0}},
        {"row_inc", {rgb(200, 120, 40), rgb(80, 40, 8), "+1", 1}},
        {"row_inc_2", {rgb(200, 120, 40), rgb(80, 40, 8), "+2", 1}},
        {"percent_inc", {harder, harderEdge, "+1", 2}},
        {"percent_inc_2", {harder, harderEdge, "+2", 2}},
        {"percent_inc_3", {harder, harderEdge, "+3", 2}},
        {"percent_dec", {easier, easierEdge, "-1", 2}},
        {"bonus_package", {rgb(230, 180, 50), rgb(90, 60, 6), "3000", 3}},
        {"question", {rgb(70, 90, 190), rgb(16, 20, 70), "?", 4}},
        {"maxed", {rgb(110, 110, 118), rgb(30, 30, 34), "MAX", 5}},
    };
    auto it = cards.find(name);
    Card card = it != cards.end() ? it->second : cards["question"];
    int frames = name == "maxed" ? 1 : 8;
    Image s(size * frames, size);
    for (int f = 0; f < frames; ++f) {
        Image fr(size, size);
        // One sine period over eight frames: highest value in frame 2, lowest in frame 6, and back
        // to the start without a jump.
        float bob = frames > 1 ? std::sin(f * Pi / 4) : 0;
        fr.roundRect(0.5f * k, 0.5f * k, 31.5f * k, 31.5f * k, 5 * k, card.edge);
        fr.shade(0, 0, size, size, [&](float px, float py, Col &o, float &cov) {
            float x = px / k, y = py / k;
            // Signed distance to a rounded box with half-width 11.5 + 3.5 = 15, so the face spans
            // 1 to 31 and leaves half a unit of edge colour around it. At x = 31, y = 16, qx is
            // 3.5 and d is 3.5 - 3.5 = 0, exactly on the border.
            float qx = std::fabs(x - 16) - 11.5f, qy = std::fabs(y - 16) - 11.5f;
            float d = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - 3.5f;
            // d is in card units; multiplying by k turns it back into pixels, so the edge is
            // equally soft at every card size.
            cov = coverage(d * k);
            o = mix(mix(card.body, rgb(255, 255, 255), 0.35f), scale(card.body, 0.7f), clamp01(y / 32.0f));
            return true;
        });
        // Only the symbol in the upper half moves, by at most 0.8 units; the text at y = 25 stands
        // still and remains readable.
        float iy = 11 + bob * 0.8f;
        switch (card.icon) {
        case 0: // stopwatch
            fr.circle(16 * k, iy * k, 7.2f * k, card.edge);
            fr.circle(16 * k, iy * k, 5.8f * k, rgb(255, 252, 240));
            fr.line(16 * k, iy * k, 16 * k, (iy - 4.3f) * k, 1.3f * k, card.edge);
            fr.line(16 * k, iy * k, 19 * k, (iy + 1) * k, 1.3f * k, card.edge);
            fr.roundRect(14 * k, (iy - 10) * k, 18 * k, (iy - 7.5f) * k, 1 * k, card.edge);
            break;
        case 1: // grid of pieces
            // The four green squares are the existing board; the pale third row and column stand
            // for what the card adds.
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i)
                    fr.roundRect((9 + i * 5.0f) * k, (iy - 7 + j * 5.0f) * k, (13 + i * 5.0f) * k,
                                 (iy - 3 + j * 5.0f) * k, k,
                                 (i == 2 || j == 2) ? rgb(255, 250, 200) : rgb(60, 200, 90));
            break;
        case 2: // water drop
        {
            std::vector<Pt> drop;
            // A circle of 25 points whose first and last are pulled up to form the tip. Both have
            // to move, as step 24 lands on the same place as step 0.
            for (int i = 0; i <= 24; ++i) {
                float a = i * 2 * Pi / 24;
                float r = 5.6f;
                float x = 16 + std::sin(a) * r, y = iy + 1.5f - std::cos(a) * r;
                if (i == 0 || i == 24)
                    y = iy - 9;
                drop.push_back({x, y});
            }
            fr.polygon(scaledPoints(drop, k), card.edge);
            // Shrinks the drop in card units, before scaling, so that the dark shape drawn first
            // remains as its outline.
            for (Pt &p : drop)
                p = {16 + (p.x - 16) * 0.78f, iy + 0.5f + (p.y - iy - 0.5f) * 0.82f};
            fr.polygon(scaledPoints(drop, k), rgb(120, 210, 255));
            fr.circle(14.2f * k, (iy + 0.5f) * k, 1.3f * k, rgb(255, 255, 255));
            break;
        }
        case 3: // gift box
            fr.roundRect(8 * k, (iy - 4) * k, 24 * k, (iy + 7) * k, k, card.edge);
            fr.roundRect(9 * k, (iy - 3) * k, 23 * k, (iy + 6) * k, k, rgb(220, 60, 90));
            fr.line(16 * k, (iy - 4) * k, 16 * k, (iy + 7) * k, 2.4f * k, rgb(255, 230, 120));
            fr.line(8 * k, iy * k, 24 * k, iy * k, 2.0f * k, rgb(255, 230, 120));
            fr.circle(13.5f * k, (iy - 6) * k, 2.5f * k, rgb(255, 230, 120));
            fr.circle(18.5f * k, (iy - 6) * k, 2.5f * k, rgb(255, 230, 120));
            break;
        // Icons 4 and 5 have no small symbol; their large text is drawn below instead.
        default:
            break;
        }
        if (card.icon == 4) {
            float g = 0.5f + 0.5f * std::sin(f * Pi / 4);
            fr.glow(16 * k, 16 * k, 13 * k, rgb(200, 220, 255), 0.25f + 0.25f * g);
            label(fr, "?", 16 * k, (16 + bob) * k, int(20 * k), rgb(255, 255, 255), rgb(200, 220, 255), card.edge,
                  1.5f * k);
        } else if (card.icon == 5) {
            label(fr, "MAX", 16 * k, 16 * k, int(10 * k), rgb(240, 240, 240), rgb(180, 180, 186), card.edge, 1.2f * k);
            fr.line(6 * k, 24 * k, 26 * k, 8 * k, 1.5f * k, rgb(200, 40, 40, 0.8f));
        } else {
            // Longer texts get the smaller size to fit the card: "3000" is drawn at 9, "+1" at 12.
            int textSize = card.text.size() > 2 ? 9 : 12;
            Col top = rgb(255, 255, 255), bottom = rgb(255, 240, 200);
            label(fr, card.text, 16 * k, 25 * k, int(textSize * k), top, bottom, card.edge, 1.2f * k);
            if (card.icon == 2)
                label(fr, "%", 26.5f * k, 17 * k, int(8 * k), top, bottom, card.edge, 1.0f * k);
        }
        // Harder and easier cards also differ in shape, not only in red and green: a down arrow in
        // the top-right corner makes the level harder, an up arrow easier.
        const bool isHarder = card.edge.r == harderEdge.r && card.edge.g == harderEdge.g;
        const bool isEasier = card.edge.r == easierEdge.r && card.edge.g == easierEdge.g;
        if (isHarder || isEasier) {
            bool up = isEasier;
            // dir mirrors the arrow vertically. With y growing downwards, 1 puts the tip below the
            // centre at 6.5 + 4.5 = 11 and -1 puts it above at 2.
            float ax = 26, ay = 6.5f, dir = up ? -1.0f : 1.0f;
            std::vector<Pt> arrow = {{ax, ay + 4.5f * dir},        {ax + 4.5f, ay - 0.5f * dir},
                                     {ax + 1.8f, ay - 0.5f * dir}, {ax + 1.8f, ay - 4.5f * dir},
                                     {ax - 1.8f, ay - 4.5f * dir}, {ax - 1.8f, ay - 0.5f * dir},
                                     {ax - 4.5f, ay - 0.5f * dir}};
            std::vector<Pt> outline;
            for (const Pt &p : arrow)
                outline.push_back({ax + (p.x - ax) * 1.35f, ay + (p.y - ay) * 1.3f});
            fr.polygon(scaledPoints(outline, k), card.edge);
            fr.polygon(scaledPoints(arrow, k), rgb(255, 255, 255));
        }
        // Shimmer sweep across the card.
        if (frames > 1) {
            // The band's centre runs from x + 0.6y = 0 in frame 0 to 56 in frame 7. The far corner
            // lies at 51.2, more than the band's 2.5 away, so the sweep has left the card before
            // the strip repeats.
            float pos = -10 + f * 8.0f;
            fr.shade(0, 0, size, size, [&](float px, float py, Col &o, float &cov) {
                // The alpha lookup needs real pixels, so it uses px and py; the band is measured
                // in card units.
                if (fr.at(int(px), int(py)).a < 0.5f)
                    return false;
                float x = px / k, y = py / k;
                float band = std::fabs((x + y * 0.6f) - pos - 10);
                cov = (1 - smoothstep(0.0f, 2.5f, band)) * 0.35f;
                o = rgb(255, 255, 255);
                return true;
            });
        }
        s.draw(fr, size * f, 0);
    }
    return s;
}

Image stars()
{
    Image s(64, 16);
    // Strong hues: firework stars are drawn over a darkened screen, where pale tints read as grey.
    const Col colours[] = {rgb(255, 200, 30), rgb(40, 200, 255), rgb(255, 60, 190), rgb(110, 255, 70)};
    for (int f = 0; f < 4; ++f) {
        Image fr(16, 16);
        fr.glow(8, 8, 7.5f, colours[f], 0.6f);
        // The darkened star is 1.5 pixels larger in radius and goes first, so it is left as a rim.
        // Odd frames have four points, even ones five.
        star(fr, 8, 8, 7.5f, 0.38f, f % 2 ? 4 : 5, f * 0.3f, mix(colours[f], rgb(0, 0, 0), 0.2f));
        star(fr, 8, 8, 6.0f, 0.38f, f % 2 ? 4 : 5, f * 0.3f, colours[f]);
        fr.circle(8, 8, 1.6f, rgb(255, 255, 255));
        s.draw(fr, 16 * f, 0);
    }
    return s;
}

Image fire()
{
    Image s(64, 16);
    Rng rng(66);
    for (int f = 0; f < 4; ++f) {
        Image fr(16, 16);
        float cx = 8, cy = 9;
        fr.shade(0, 0, 16, 16, [&](float x, float y, Col &o, float &cov) {
            float dx = (x - cx) / 6.5f, dy = (y - cy) / 6.5f;
            // Shifting x by 7 for each frame reads another part of the noise, which gives every
            // frame its own ragged edge.
            float n = fbm(x / 3.0f + f * 7, y / 3.0f, 301, 3);
            // The noise moves the edge by up to 0.35 either way if n lies in 0 to 1. Above the
            // centre the distance grows as well: at dy = -0.5 with n = 0.5 it is 0.6, against 0.5
            // at the same distance below.
            float d = std::sqrt(dx * dx + dy * dy) + (n - 0.5f) * 0.7f + (dy < 0 ? -dy * 0.2f : 0);
            cov = 1 - smoothstep(0.55f, 0.95f, d);
            if (cov <= 0)
                return false;
            float heat = clamp01(1 - d * 1.1f);
            // Two gradients, each stretched to its own part of the heat range: dark red to orange
            // up to 0.6, yellow to nearly white above.
            o = heat > 0.6f ? mix(rgb(255, 200, 60), rgb(255, 255, 220), (heat - 0.6f) / 0.4f)
                            : mix(rgb(170, 30, 10), rgb(255, 150, 30), heat / 0.6f);
            return true;
        });
        s.draw(fr, 16 * f, 0);
    }
    return s;
}

Image fluff()
{
    // A soft round puff: bright core, pale blue rim.
    Image img(8, 8);
    img.shade(0, 0, 8, 8, [&](float x, float y, Col &o, float &cov) {
        // Centred on the corner shared by the four middle pixels; the radius of 3.6 leaves room
        // for a soft edge inside the 8 x 8 picture.
        float d = std::hypot(x - 4, y - 4);
        cov = coverage(d - 3.6f);
        o = mix(rgb(255, 255, 255), rgb(150, 200, 240), smoothstep(0.5f, 3.6f, d));
        return true;
    });
    return img;
}

Image zip()
{
    // A small four-pointed spark.
    Image img(8, 8);
    star(img, 4, 4, 4.0f, 0.3f, 4, 0, rgb(255, 190, 60));
    star(img, 4, 4, 3.0f, 0.3f, 4, 0, rgb(255, 240, 150));
    img.circle(4, 4, 1.2f, rgb(255, 255, 240));
    return img;
}

Image optionFrame()
{
    // Three cells of 20 pixels, the grid the contact sheet's widget function cuts this picture
    // into. The 7-pixel band and the studs stay inside the outer cells, so the studs are not
    // stretched.
    const int S = 60;
    Image img(S, S);
    // A bevelled frame of polished blue stone, 7 pixels wide, with studs at the corners.
    img.shade(0, 0, S, S, [&](float x, float y, Col &o, float &cov) {
        float qx = std::fabs(x - 30) - 24, qy = std::fabs(y - 30) - 24;
        float outer = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - 6;
        float inner = std::max(std::fabs(x - 30), std::fabs(y - 30)) - 23;
        // Keeps what is inside the rounded outer square and outside the square hole from 7 to 53.
        // At x = 3, y = 30 outer is -3 and inner is 4, so d = -3 and the pixel is painted; in the
        // centre d is 23 and it stays transparent.
        float d = std::max(outer, -inner);
        cov = coverage(d);
        if (cov <= 0)
            return false;
        float depth = clamp01(-outer / 7.0f);
        // The diagonals divide the frame: the top and left sides are lit, the bottom and right lie
        // in shade, as if the light came from the upper left.
        bool lit =
            (y < 30 && std::fabs(y - 30) >= std::fabs(x - 30)) || (x < 30 && std::fabs(x - 30) > std::fabs(y - 30));
        Col base =
            lit ? mix(rgb(150, 210, 230), rgb(235, 250, 255), depth) : mix(rgb(14, 40, 64), rgb(50, 100, 130), depth);
        // The outermost 1.4 pixels become a dark contour on all sides, whatever the lighting.
        if (outer > -1.4f)
            base = rgb(6, 16, 28);
        // At the hole's edge the tones swap, dark on the lit sides and light on the shaded ones,
        // so the inner rim looks like a step down.
        if (inner > -1.2f && inner < 0)
            base = lit ? rgb(20, 50, 80) : rgb(170, 220, 240);
        o = base;
        return true;
    });
    const Pt studs[] = {{4.5f, 4.5f}, {55.5f, 4.5f}, {4.5f, 55.5f}, {55.5f, 55.5f}};
    for (const Pt &p : studs) {
        img.circle(p.x, p.y, 3.0f, rgb(40, 30, 10));
        img.circle(p.x, p.y, 2.2f, rgb(230, 190, 90));
        // The highlight sits up and to the left, matching the light on the bevel.
        img.circle(p.x - 0.7f, p.y - 0.7f, 0.9f, rgb(255, 250, 220));
    }
    return img;
}

} // namespace pictures
