/*
 * Recolours 8-bit pixels as four kinds of viewer would see them and compares or converts bitmaps
 * on that basis. Both bitmap functions walk their pixels and pass each through viewColour. Grey
 * weights the encoded channels directly; the other views decode to linear light, apply a matrix
 * and encode again.
 */
#include "ColourViews.h"

#include <allegro.h>
#include <cmath>
#include <cstdlib>

namespace
{

// Indexed by view, output channel and input channel, in the enum's order after Grey. Each row sums
// to about 1, so neutral greys stay neutral.
const double Matrices[3][3][3] = {
    // Protanopia
    {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}},
    // Deuteranopia
    {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}},
    // Tritanopia
    {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}},
};

double toLinear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int toEncoded(double linear)
{
    // Matrix results can leave 0 to 1: under protanopia pure green gives red 1.052583 and pure
    // blue gives -0.204868. Clamping keeps the result within 0 to 255.
    if (linear < 0)
        linear = 0;
    if (linear > 1)
        linear = 1;
    const double c = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return static_cast<int>(std::lround(c * 255));
}

} // namespace

const char *colourViewName(ColourView view)
{
    switch (view) {
    case ColourView::Grey:
        return "greyscale";
    case ColourView::Protanopia:
        return "protanopia";
    case ColourView::Deuteranopia:
        return "deuteranopia";
    case ColourView::Tritanopia:
        return "tritanopia";
    }
    return "?";
}

const std::vector<ColourView> &allColourViews()
{
    static const std::vector<ColourView> views = {ColourView::Grey, ColourView::Protanopia, ColourView::Deuteranopia,
                                                  ColourView::Tritanopia};
    return views;
}

void viewColour(ColourView view, int r, int g, int b, int out[3])
{
    if (view == ColourView::Grey) {
        const int luma = static_cast<int>(std::lround(0.299 * r + 0.587 * g + 0.114 * b));
        out[0] = out[1] = out[2] = luma;
        return;
    }
    // Grey has no matrix, so the index is one less than the enum value: Deuteranopia is 2 and
    // takes Matrices[1].
    const double(&m)[3][3] = Matrices[static_cast<int>(view) - 1];
    const double in[3] = {toLinear(r), toLinear(g), toLinear(b)};
    for (int i = 0; i < 3; ++i)
        out[i] = toEncoded(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2]);
}

double meanViewDifference(ColourView view, BITMAP *a, int ax, int ay, BITMAP *b, int bx, int by, int w, int h)
{
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int ca = getpixel(a, ax + x, ay + y), cb = getpixel(b, bx + x, by + y);
            int va[3], vb[3];
            viewColour(view, getr(ca), getg(ca), getb(ca), va);
            viewColour(view, getr(cb), getg(cb), getb(cb), vb);
            sum += (std::abs(va[0] - vb[0]) + std::abs(va[1] - vb[1]) + std::abs(va[2] - vb[2])) / 3.0;
        }
    // An empty rectangle counts as no difference instead of dividing zero by zero.
    return w * h ? sum / (w * h) : 0.0;
}

void convertToView(ColourView view, BITMAP *bitmap)
{
    for (int y = 0; y < bitmap->h; ++y)
        for (int x = 0; x < bitmap->w; ++x) {
            const int c = getpixel(bitmap, x, y);
            int v[3];
            viewColour(view, getr(c), getg(c), getb(c), v);
            putpixel(bitmap, x, y, makecol(v[0], v[1], v[2]));
        }
}
