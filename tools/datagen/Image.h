#pragma once

#include <string>
#include <vector>

// Colours in 0..1 with straight (not premultiplied) alpha.
struct Col {
    float r = 0, g = 0, b = 0, a = 1;
};

Col rgb(int r, int g, int b, float a = 1.0f);
Col mix(const Col &x, const Col &y, float t);
Col scale(const Col &c, float k); // scales r, g, b
Col withAlpha(Col c, float a);

struct Pt {
    float x, y;
};

// A floating-point RGBA picture that the generator paints into; it is converted to an Allegro
// bitmap only when saved. Shapes are drawn with anti-aliased coverage from signed distances.
class Image
{
  public:
    Image() = default;
    Image(int w, int h, Col fill = Col{0, 0, 0, 0});

    int w = 0, h = 0;
    std::vector<Col> px;

    Col &at(int x, int y) { return px[size_t(y) * w + x]; }
    const Col &at(int x, int y) const { return px[size_t(y) * w + x]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    // Bilinear sample with clamping (or wrapping when wrap is set).
    Col sample(float x, float y, bool wrap = false) const;

    void fill(Col c);
    // Source-over of colour c (its alpha times cover) onto the pixel.
    void blend(int x, int y, Col c, float cover = 1.0f);
    void add(int x, int y, Col c, float amount); // additive light

    // Calls f(x, y) for the pixel centre and blends the colour it returns with its coverage.
    // f returns false to skip a pixel. The box limits the work.
    template <class F> void shade(int x0, int y0, int x1, int y1, F f);

    void circle(float cx, float cy, float r, Col c);
    void ellipse(float cx, float cy, float rx, float ry, Col c);
    void ring(float cx, float cy, float r, float width, Col c);
    void roundRect(float x0, float y0, float x1, float y1, float radius, Col c);
    void line(float x0, float y0, float x1, float y1, float width, Col c);
    void polygon(const std::vector<Pt> &pts, Col c);
    // Soft additive glow: light falling off with distance.
    void glow(float cx, float cy, float r, Col c, float strength = 1.0f);

    void gradientV(Col top, Col bottom, int y0 = 0, int y1 = -1);
    // Composites src at (dx, dy) with an extra opacity.
    void draw(const Image &src, int dx, int dy, float opacity = 1.0f);
    void drawScaled(const Image &src, float dx, float dy, float dw, float dh, float opacity = 1.0f);
    Image scaled(int nw, int nh) const;
    Image crop(int x, int y, int cw, int ch) const;
    void blur(int radius);                // box blur of all four channels, three passes
    Image alphaBlurred(int radius) const; // blurred copy used for shadows and glows
    void multiplyAlpha(float k);
};

template <class F> void Image::shade(int x0, int y0, int x1, int y1, F f)
{
    if (x0 < 0)
        x0 = 0;
    if (y0 < 0)
        y0 = 0;
    if (x1 > w)
        x1 = w;
    if (y1 > h)
        y1 = h;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Col c;
            float cover = 1;
            if (f(x + 0.5f, y + 0.5f, c, cover) && cover > 0)
                blend(x, y, c, cover);
        }
}

// Coverage of a pixel for a signed distance d (negative inside), edge one pixel wide.
inline float coverage(float d)
{
    float c = 0.5f - d;
    return c < 0 ? 0 : (c > 1 ? 1 : c);
}

float clamp01(float v);
float smoothstep(float a, float b, float v);

// How transparent pixels are written: opaque pictures are flattened over black; sprites turn
// pixels below the alpha threshold into the mask colour (255, 0, 255) and flatten the rest over
// the matte colour.
struct SaveMode {
    bool masked = false;
    float threshold = 0.5f;
    Col matte = Col{0, 0, 0, 1};
};

// Saves a 24-bit PCX or BMP (by extension) through Allegro's save_bitmap.
bool saveImage(const Image &img, const std::string &path, const SaveMode &mode = SaveMode());
// Allegro 32-bit memory bitmap made from the picture (caller destroys it).
struct BITMAP *toBitmap(const Image &img, const SaveMode &mode = SaveMode());
Image fromBitmap(struct BITMAP *bmp);
