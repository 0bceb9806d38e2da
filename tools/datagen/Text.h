#pragma once

#include <string>
#include <vector>

#include "Image.h"

// Grey coverage of rendered text: w x h values in 0..1, the baseline at row `baseline`, the pen
// starting at column `originX`.
struct Mask {
    int w = 0, h = 0;
    int baseline = 0;
    int originX = 0;
    std::vector<float> a;
    float at(int x, int y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f : a[size_t(y) * w + x]; }
};

struct GlyphMetrics {
    int advance = 0;                 // pen advance in whole pixels
    int inkLeft = 0, inkRight = 0;   // ink extent relative to the pen
    int ascender = 0, descender = 0; // of the face at this size (descender positive, below)
};

// FreeType rasterisation of one TTF face (DejaVu from /usr/share/fonts/truetype/dejavu).
class TextRaster
{
  public:
    // oblique slants the letters (a shear of about 12 degrees) for an italic look.
    TextRaster(const std::string &fontPath, int pixelSize, bool oblique = false);
    ~TextRaster();
    TextRaster(const TextRaster &) = delete;
    TextRaster &operator=(const TextRaster &) = delete;

    bool ok() const { return face != nullptr; }
    // The string rendered with `margin` blank pixels around it; tracking adds pixels between letters.
    Mask render(const std::string &text, int margin = 0, float tracking = 0) const;
    // One glyph drawn with its pen origin at (originX, baseline) of a mask of the given size.
    Mask glyph(unsigned ch, int maskW, int maskH, int originX, int baseline) const;
    GlyphMetrics metrics(unsigned ch) const;
    int ascender() const;
    int descender() const;
    int capHeight() const;

  private:
    void *face = nullptr; // FT_Face
};

// Look of a title text painted into an illustration.
struct TextStyle {
    Col top{1, 1, 1, 1}, bottom{0.8f, 0.8f, 0.8f, 1};
    Col outline{0, 0, 0, 1};
    float outlineWidth = 2;
    Col shadow{0, 0, 0, 0.6f};
    int shadowX = 2, shadowY = 3, shadowBlur = 2;
    Col glow{0, 0, 0, 0};
    int glowRadius = 0;
    float gloss = 0; // strength of a light band across the upper half of the letters
    float tracking = 0;
};

// Dilates a coverage mask by a disc of radius r (anti-aliased).
Mask dilate(const Mask &m, float r);

// Paints text centred on cx with the top of its mask at y (the mask has a margin for effects).
// Returns the mask's bounding box through the optional pointers.
void paintText(Image &dst, const TextRaster &font, const std::string &text, float cx, float y, const TextStyle &style);
int textWidth(const TextRaster &font, const std::string &text, float tracking = 0);

// Directory of the TTF fonts used by the generator.
std::string fontPath(const std::string &file);
