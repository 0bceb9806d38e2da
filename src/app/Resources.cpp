#include "app/Resources.h"

#include <algorithm>
#include <allegro.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "app/Log.h"
#include "app/Settings.h"

PixelPath bestPixelPath()
{
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    static const PixelPath best = __builtin_cpu_supports("avx2") ? PixelPath::Avx2 : PixelPath::Sse2;
    return best;
#elif defined(__SSE2__)
    return PixelPath::Sse2;
#else
    return PixelPath::Plain;
#endif
}

namespace
{

PixelPath pathAtStartUp()
{
    PixelPath path = bestPixelPath();
    if (const char *chosen = std::getenv("VIVIDURA_PIXEL_PATH")) {
        if (std::strcmp(chosen, "plain") == 0)
            path = PixelPath::Plain;
        else if (std::strcmp(chosen, "sse2") == 0)
            path = PixelPath::Sse2;
        else if (std::strcmp(chosen, "avx2") == 0)
            path = PixelPath::Avx2;
    }
    return path < bestPixelPath() ? path : bestPixelPath();
}

PixelPath &activePixelPath()
{
    static PixelPath path = pathAtStartUp();
    return path;
}

} // namespace

PixelPath pixelPath()
{
    return activePixelPath();
}

void setPixelPath(PixelPath path)
{
    activePixelPath() = path < bestPixelPath() ? path : bestPixelPath();
}

const char *pixelPathName(PixelPath path)
{
    switch (path) {
    case PixelPath::Plain:
        return "plain";
    case PixelPath::Sse2:
        return "sse2";
    case PixelPath::Avx2:
        return "avx2";
    }
    return "plain";
}

bool hasAvx2()
{
    return pixelPath() == PixelPath::Avx2;
}

bool usesSse2()
{
    return pixelPath() >= PixelPath::Sse2;
}

namespace
{

void (*fatalExitHook)() = nullptr;

} // namespace

void setFatalExitHook(void (*hook)())
{
    fatalExitHook = hook;
}

void fatalExit()
{
    if (fatalExitHook)
        fatalExitHook();
    std::exit(0);
}

namespace
{

[[noreturn]] void memoryError()
{
    // Graphics mode is left first, because allegro_message() is meant for text mode and might not
    // be visible otherwise.
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    allegro_message("ERROR:  Could not create bitmap.  Memory error.");
    fatalExit();
}

} // namespace

BITMAP *loadBitmapChecked(const char *path)
{
    BITMAP *bitmap = load_bitmap(path, nullptr);
    if (!bitmap) {
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
        allegro_message("ERROR:  Could not find/open '%s'", path);
        fatalExit();
    }
    if (logLevel >= 5) {
        logWrite("Loaded bitmap:  ", 5);
        logWrite(path, 5);
        logWrite("!\n", 5);
    }
    return bitmap;
}

// Allegro does not clear a new bitmap, so a caller that needs a known background has to fill it,
// as init() does with boardCanvas.
BITMAP *createBitmapChecked(int width, int height)
{
    BITMAP *bitmap = create_bitmap(width, height);
    if (!bitmap)
        memoryError();
    logWrite("Created bitmap!\n", 5);
    return bitmap;
}

// A sub-bitmap shares its parent's pixels: drawing into one shows in the other, and it has to be
// destroyed before the parent.
BITMAP *createSubBitmapChecked(BITMAP *parent, int x, int y, int width, int height)
{
    BITMAP *bitmap = create_sub_bitmap(parent, x, y, width, height);
    if (!bitmap)
        memoryError();
    logWrite("Created sub bitmap!\n", 5);
    return bitmap;
}

void drawRoundedRect(BITMAP *bitmap, int x1, int y1, int x2, int y2, int r, int colour)
{
    line(bitmap, x1 + r, y1, x2 - r, y1, colour);
    line(bitmap, x1, y1 + r, x1, y2 - r, colour);
    line(bitmap, x1 + r, y2, x2 - r, y2, colour);
    line(bitmap, x2, y1 + r, x2, y2 - r, colour);
    // A zero radius leaves the corners to the lines; Allegro's arc would plot a stray point beside them.
    if (r <= 0)
        return;
    // Allegro divides the circle into 256 steps, counted anticlockwise from the right: 64 is the
    // top and 128 the left, so this arc is the upper left corner. The lines above stop r pixels
    // short of the corners to leave room for the arcs.
    arc(bitmap, x1 + r, y1 + r, itofix(64), itofix(128), r, colour);
    arc(bitmap, x2 - r, y1 + r, itofix(0), itofix(64), r, colour);
    arc(bitmap, x1 + r, y2 - r, itofix(128), itofix(192), r, colour);
    arc(bitmap, x2 - r, y2 - r, itofix(192), itofix(0), r, colour);
}

namespace
{

// Magenta marks holes. The whole 32-bit value is compared, so a magenta pixel with a non-zero top
// byte is drawn. The same bits also select red and blue, which is why the wide routines use one
// register for both purposes.
const uint32_t MaskPixel = 0xFF00FFu;

// The row routines read line[] as plain 32-bit memory. Screen and video bitmaps may need bank
// switching for that, and other depths have another pixel size.
bool rowsReachable(BITMAP *target, BITMAP *sprite)
{
    return bitmap_color_depth(target) == 32 && bitmap_color_depth(sprite) == 32 && is_memory_bitmap(target) &&
           is_memory_bitmap(sprite);
}

// One row of the translucent copy, pixel by pixel: the reference for the wide version below.
void blendRowPlain(const uint32_t *s, uint32_t *d, int width, uint32_t a, bool half)
{
    if (half) {
        for (int c = 0; c < width; ++c) {
            const uint32_t sp = s[c];
            if (sp == MaskPixel)
                continue;
            const uint32_t dp = d[c];
            d[c] = (sp & dp & 0x010101u) + ((dp >> 1) & 0x7F7F7Fu) + ((sp >> 1) & 0x7F7F7Fu);
        }
        return;
    }
    for (int c = 0; c < width; ++c) {
        const uint32_t sp = s[c];
        if (sp == MaskPixel)
            continue;
        const uint32_t dp = d[c];
        const uint32_t drb = dp & 0xFF00FFu;
        const uint32_t dg = dp & 0xFF00u;
        const uint32_t rb = ((((sp & 0xFF00FFu) - drb) * a) >> 8) + drb;
        const uint32_t g = ((((sp & 0xFF00u) - dg) * a) >> 8) + dg;
        d[c] = (rb & 0xFF00FFu) | (g & 0xFF00u);
    }
}

#if defined(__SSE2__)
// The blends below all compute, per pixel, ((x * a) >> 8) for x = a difference of red and blue
// fields (one 32-bit lane) and add a base back; only bits 0..7 and 16..23 are kept. For a below 256
// those bits come from two 16-bit multiplies: the low half's product shifted down by 8 (mulhi by
// a << 8) plus the high half's low 16 bits moved to bits 8..23. Bits from 24 up may differ from the
// 32-bit product, and the blends never keep them.
struct SmallFactor {
    __m128i lowShifted, high, a16;
    explicit SmallFactor(uint32_t a)
        : lowShifted(_mm_set1_epi32(static_cast<int>(a << 8))), high(_mm_set1_epi32(static_cast<int>(a << 16))),
          a16(_mm_set1_epi16(static_cast<short>(a)))
    {
    }
};

inline __m128i scaledRedBlue(__m128i x, const SmallFactor &f)
{
    return _mm_add_epi32(_mm_mulhi_epu16(x, f.lowShifted), _mm_srli_epi32(_mm_mullo_epi16(x, f.high), 8));
}

// ((from - to) * a >> 8) + to in bits 8..15 of every lane, from and to being green fields (0xFF00):
// only the low 16 bits of the difference times a reach those bits.
inline __m128i steppedGreen(__m128i fromGreen, __m128i toGreen, const SmallFactor &f)
{
    return _mm_add_epi32(_mm_mullo_epi16(_mm_srai_epi32(_mm_sub_epi32(fromGreen, toGreen), 8), f.a16), toGreen);
}

inline __m128i keepWhere(__m128i keep, __m128i kept, __m128i other)
{
    return _mm_or_si128(_mm_and_si128(keep, kept), _mm_andnot_si128(keep, other));
}

// The same row four pixels at a time, with the same wrap-around arithmetic, for a below 256; the
// tail goes plain.
void blendRowWide(const uint32_t *s, uint32_t *d, int width, uint32_t a, bool half)
{
    const __m128i mask = _mm_set1_epi32(static_cast<int>(MaskPixel)), green = _mm_set1_epi32(0xFF00);
    const SmallFactor factor(a);
    const __m128i low = _mm_set1_epi32(0x010101), seven = _mm_set1_epi32(0x7F7F7F);
    int c = 0;
    if (half) {
        for (; c + 4 <= width; c += 4) {
            const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + c));
            const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + c));
            const __m128i out = _mm_add_epi32(_mm_and_si128(_mm_and_si128(sp, dp), low),
                                              _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(dp, 1), seven),
                                                            _mm_and_si128(_mm_srli_epi32(sp, 1), seven)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + c), keepWhere(_mm_cmpeq_epi32(sp, mask), dp, out));
        }
    } else {
        for (; c + 4 <= width; c += 4) {
            const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + c));
            const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + c));
            const __m128i drb = _mm_and_si128(dp, mask);
            const __m128i rb = _mm_add_epi32(scaledRedBlue(_mm_sub_epi32(_mm_and_si128(sp, mask), drb), factor), drb);
            const __m128i g = steppedGreen(_mm_and_si128(sp, green), _mm_and_si128(dp, green), factor);
            const __m128i out = _mm_or_si128(_mm_and_si128(rb, mask), _mm_and_si128(g, green));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + c), keepWhere(_mm_cmpeq_epi32(sp, mask), dp, out));
        }
    }
    blendRowPlain(s + c, d + c, width - c, a, half);
}

#if defined(__x86_64__) || defined(__i386__)
#define RESOURCES_AVX2 1
struct SmallFactorAvx2 {
    __m256i lowShifted, high, a16;
    __attribute__((target("avx2"))) explicit SmallFactorAvx2(uint32_t a)
        : lowShifted(_mm256_set1_epi32(static_cast<int>(a << 8))), high(_mm256_set1_epi32(static_cast<int>(a << 16))),
          a16(_mm256_set1_epi16(static_cast<short>(a)))
    {
    }
};

__attribute__((target("avx2"))) inline __m256i scaledRedBlue(__m256i x, const SmallFactorAvx2 &f)
{
    return _mm256_add_epi32(_mm256_mulhi_epu16(x, f.lowShifted), _mm256_srli_epi32(_mm256_mullo_epi16(x, f.high), 8));
}

__attribute__((target("avx2"))) inline __m256i steppedGreen(__m256i fromGreen, __m256i toGreen,
                                                            const SmallFactorAvx2 &f)
{
    return _mm256_add_epi32(_mm256_mullo_epi16(_mm256_srai_epi32(_mm256_sub_epi32(fromGreen, toGreen), 8), f.a16),
                            toGreen);
}

// Eight pixels at a time on processors that have AVX2, for a below 256.
__attribute__((target("avx2"))) void blendRowAvx2(const uint32_t *s, uint32_t *d, int width, uint32_t a, bool half)
{
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(MaskPixel)), green = _mm256_set1_epi32(0xFF00);
    const SmallFactorAvx2 factor(a);
    const __m256i low = _mm256_set1_epi32(0x010101), seven = _mm256_set1_epi32(0x7F7F7F);
    int c = 0;
    for (; c + 8 <= width; c += 8) {
        const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + c));
        const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(d + c));
        __m256i out;
        if (half) {
            out = _mm256_add_epi32(_mm256_and_si256(_mm256_and_si256(sp, dp), low),
                                   _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(dp, 1), seven),
                                                    _mm256_and_si256(_mm256_srli_epi32(sp, 1), seven)));
        } else {
            const __m256i drb = _mm256_and_si256(dp, mask);
            const __m256i rb =
                _mm256_add_epi32(scaledRedBlue(_mm256_sub_epi32(_mm256_and_si256(sp, mask), drb), factor), drb);
            const __m256i g = steppedGreen(_mm256_and_si256(sp, green), _mm256_and_si256(dp, green), factor);
            out = _mm256_or_si256(_mm256_and_si256(rb, mask), _mm256_and_si256(g, green));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + c),
                            _mm256_blendv_epi8(out, dp, _mm256_cmpeq_epi32(sp, mask)));
    }
    // The tail pixel by pixel: going back to the four-pixel instructions here costs more than it saves.
    blendRowPlain(s + c, d + c, width - c, a, half);
}

#endif
#endif

} // namespace

#if defined(RESOURCES_AVX2)
namespace
{

__attribute__((target("avx2"))) void copyRowMaskedAvx2(const uint32_t *from, uint32_t *to, int width)
{
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(MaskPixel));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + x));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(to + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + x), _mm256_blendv_epi8(s, d, _mm256_cmpeq_epi32(s, mask)));
    }
    // Handles the zero to seven pixels that do not fill a register.
    for (; x < width; ++x)
        if (from[x] != MaskPixel)
            to[x] = from[x];
}

} // namespace
#endif

void copyRowMasked(const uint32_t *from, uint32_t *to, int width)
{
    int x = 0;
#if defined(RESOURCES_AVX2)
    if (hasAvx2()) {
        copyRowMaskedAvx2(from, to, width);
        return;
    }
#endif
#if defined(__SSE2__)
    const bool sse2 = usesSse2();
    const __m128i mask = _mm_set1_epi32(static_cast<int>(MaskPixel));
    for (; sse2 && x + 4 <= width; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(to + x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + x), keepWhere(_mm_cmpeq_epi32(s, mask), d, s));
    }
#endif
    for (; x < width; ++x)
        if (from[x] != MaskPixel)
            to[x] = from[x];
}

namespace
{

// In litRow the colour's green is fixed, so the low 16 bits of (colour - p) * weight in the green
// lane are colour * weight - p * weight, and p * weight is p's green field (p & 0xFF00) times
// weight << 8, the high half of the product.
#if defined(RESOURCES_AVX2)
// Eight pixels of litRow at a time for weights below 256; returns how many it did.
__attribute__((target("avx2"))) int litRowAvx2(const uint32_t *from, uint32_t *to, int width, uint32_t colour,
                                               uint32_t weight, bool keepMask)
{
    if (weight > 255)
        return 0;
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(MaskPixel)), green = _mm256_set1_epi32(0xFF00);
    const __m256i colourRb = _mm256_set1_epi32(static_cast<int>(colour & 0xFF00FFu));
    const __m256i colourG = _mm256_set1_epi32(static_cast<int>(((colour >> 8) & 0xFFu) * weight));
    const SmallFactorAvx2 factor(weight);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + x));
        const __m256i rb =
            _mm256_add_epi32(scaledRedBlue(_mm256_sub_epi32(colourRb, _mm256_and_si256(p, mask)), factor), p);
        const __m256i pg = _mm256_and_si256(p, green);
        const __m256i g = _mm256_add_epi32(_mm256_sub_epi32(colourG, _mm256_mulhi_epu16(pg, factor.lowShifted)), pg);
        __m256i out = _mm256_or_si256(_mm256_and_si256(rb, mask), _mm256_and_si256(g, green));
        if (keepMask) {
            // In place the kept pixel is the mask colour itself: no need to read the target.
            const __m256i kept = from == to ? p : _mm256_loadu_si256(reinterpret_cast<const __m256i *>(to + x));
            out = _mm256_blendv_epi8(out, kept, _mm256_cmpeq_epi32(p, mask));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + x), out);
    }
    return x;
}
#endif

#if defined(__SSE2__)
// The four-pixel litRow for weights below 256; returns how many pixels it did.
int litRowSse2(const uint32_t *from, uint32_t *to, int width, uint32_t colour, uint32_t weight, bool keepMask)
{
    if (weight > 255)
        return 0;
    const __m128i mask = _mm_set1_epi32(static_cast<int>(MaskPixel)), green = _mm_set1_epi32(0xFF00);
    const __m128i colourRb = _mm_set1_epi32(static_cast<int>(colour & 0xFF00FFu));
    const __m128i colourG = _mm_set1_epi32(static_cast<int>(((colour >> 8) & 0xFFu) * weight));
    const SmallFactor factor(weight);
    auto litFour = [&](int at) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + at));
        const __m128i rb = _mm_add_epi32(scaledRedBlue(_mm_sub_epi32(colourRb, _mm_and_si128(p, mask)), factor), p);
        const __m128i pg = _mm_and_si128(p, green);
        const __m128i g = _mm_add_epi32(_mm_sub_epi32(colourG, _mm_mulhi_epu16(pg, factor.lowShifted)), pg);
        __m128i out = _mm_or_si128(_mm_and_si128(rb, mask), _mm_and_si128(g, green));
        // Mask pixels are rare in the pictures lit whole (the screen, the glare): test, then choose.
        if (keepMask) {
            const __m128i hole = _mm_cmpeq_epi32(p, mask);
            if (_mm_movemask_epi8(hole))
                out = keepWhere(hole, _mm_loadu_si128(reinterpret_cast<const __m128i *>(to + at)), out);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + at), out);
    };
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        litFour(x);
        litFour(x + 4);
    }
    for (; x + 4 <= width; x += 4)
        litFour(x);
    return x;
}
#endif

// One row of draw_lit_sprite under the translucency blender: the pixel moves towards the colour by
// (level + 1) / 256 (the library raises every level but 0 by one); mask pixels stay unless keepMask
// is false, which is the library's translucent fill (a rectfill in DRAW_MODE_TRANS).
void litRow(const uint32_t *from, uint32_t *to, int width, uint32_t colour, uint32_t weight, bool keepMask = true)
{
    const uint32_t crb = colour & 0xFF00FFu, cg = colour & 0xFF00u;
    int x = 0;
#if defined(__SSE2__)
    // Level 0 in place (a firework's glare as it dies away) only clears the top byte, which the
    // game's pictures never set: read the row, write nothing where there is nothing to clear.
    if (weight == 0 && from == to && usesSse2()) {
        const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u)), zero = _mm_setzero_si128();
        for (; x + 4 <= width; x += 4) {
            __m128i *at = reinterpret_cast<__m128i *>(to + x);
            const __m128i p = _mm_loadu_si128(at);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(p, top), zero)) != 0xFFFF)
                _mm_storeu_si128(at, _mm_andnot_si128(top, p));
        }
    }
#endif
#if defined(RESOURCES_AVX2)
    if (x == 0 && hasAvx2())
        x = litRowAvx2(from, to, width, colour, weight, keepMask);
#endif
#if defined(__SSE2__)
    if (x == 0 && usesSse2())
        x = litRowSse2(from, to, width, colour, weight, keepMask);
#endif
    for (; x < width; ++x) {
        const uint32_t p = from[x];
        if (keepMask && p == MaskPixel)
            continue;
        const uint32_t rb = (((crb - (p & 0xFF00FFu)) * weight) >> 8) + p;
        const uint32_t g = (((cg - (p & 0xFF00u)) * weight) >> 8) + (p & 0xFF00u);
        to[x] = (rb & 0xFF00FFu) | (g & 0xFF00u);
    }
}

// One row of draw_trans_sprite under the translucency blender: the library adds the whole target
// pixel back to red and blue before masking, so a carry out of green can reach red; kept here.
void transRow(const uint32_t *from, uint32_t *to, int width, uint32_t weight)
{
    int x = 0;
#if defined(__SSE2__)
    const bool sse2 = usesSse2() && weight < 256;
    const __m128i mask = _mm_set1_epi32(static_cast<int>(MaskPixel)), green = _mm_set1_epi32(0xFF00);
    const SmallFactor factor(weight);
    for (; sse2 && x + 4 <= width; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(to + x));
        const __m128i rb =
            _mm_add_epi32(scaledRedBlue(_mm_sub_epi32(_mm_and_si128(s, mask), _mm_and_si128(d, mask)), factor), d);
        const __m128i g = steppedGreen(_mm_and_si128(s, green), _mm_and_si128(d, green), factor);
        const __m128i out = _mm_or_si128(_mm_and_si128(rb, mask), _mm_and_si128(g, green));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + x), keepWhere(_mm_cmpeq_epi32(s, mask), d, out));
    }
#endif
    for (; x < width; ++x) {
        const uint32_t s = from[x];
        if (s == MaskPixel)
            continue;
        const uint32_t d = to[x];
        const uint32_t rb = ((((s & 0xFF00FFu) - (d & 0xFF00FFu)) * weight) >> 8) + d;
        const uint32_t g = ((((s & 0xFF00u) - (d & 0xFF00u)) * weight) >> 8) + (d & 0xFF00u);
        to[x] = (rb & 0xFF00FFu) | (g & 0xFF00u);
    }
}

// The part of a sprite at (x, y) that the target's clipping rectangle lets through, as the
// library's sprite routines work it out. False when nothing shows.
struct SpriteSpan {
    // spriteX and spriteY say how much is cut off at the left and top; targetX and targetY are
    // where the remaining part begins. Width and height may be zero or negative when clipSprite()
    // returns false.
    int spriteX, spriteY, targetX, targetY, width, height;
};

bool clipSprite(const BITMAP *target, const BITMAP *sprite, int x, int y, SpriteSpan &span)
{
    span = {0, 0, x, y, sprite->w, sprite->h};
    // With clipping off the full sprite is passed on, so the caller must make sure that it fits
    // inside the target.
    if (!target->clip)
        return true;
    // cr and cb lie one past the last drawable pixel. For a sprite 8 wide at x = -3 and a clip
    // from 0 to 640, spriteX is 3, the width is min(643, 8) - 3 = 5 and targetX is 0.
    span.spriteX = target->cl - x > 0 ? target->cl - x : 0;
    span.spriteY = target->ct - y > 0 ? target->ct - y : 0;
    span.width = (target->cr - x < sprite->w ? target->cr - x : sprite->w) - span.spriteX;
    span.height = (target->cb - y < sprite->h ? target->cb - y : sprite->h) - span.spriteY;
    span.targetX = x + span.spriteX;
    span.targetY = y + span.spriteY;
    return span.width > 0 && span.height > 0;
}

} // namespace

void drawMaskedSprite(BITMAP *target, BITMAP *sprite, int x, int y)
{
    if (!rowsReachable(target, sprite)) {
        draw_sprite(target, sprite, x, y);
        return;
    }
    SpriteSpan span;
    if (!clipSprite(target, sprite, x, y, span))
        return;
    for (int row = 0; row < span.height; ++row)
        copyRowMasked(reinterpret_cast<const uint32_t *>(sprite->line[span.spriteY + row]) + span.spriteX,
                      reinterpret_cast<uint32_t *>(target->line[span.targetY + row]) + span.targetX, span.width);
}

void drawTransSprite(BITMAP *target, BITMAP *sprite, int x, int y, int level)
{
    if (!rowsReachable(target, sprite) || level < 0 || level > 255) {
        // The library call does not receive the level: it uses the blender set last. Callers
        // therefore have to set a matching translucency blender for the cases that end up here.
        draw_trans_sprite(target, sprite, x, y);
        return;
    }
    SpriteSpan span;
    if (!clipSprite(target, sprite, x, y, span))
        return;
    // The extra one lets level 255 reach 256/256, a full copy of the source, while level 0 stays
    // without effect.
    const uint32_t weight = level ? static_cast<uint32_t>(level) + 1 : 0;
    for (int row = 0; row < span.height; ++row)
        transRow(reinterpret_cast<const uint32_t *>(sprite->line[span.spriteY + row]) + span.spriteX,
                 reinterpret_cast<uint32_t *>(target->line[span.targetY + row]) + span.targetX, span.width, weight);
}

void drawLitSprite(BITMAP *target, BITMAP *sprite, int x, int y, int colour, int level)
{
    if (!rowsReachable(target, sprite) || level < 0 || level > 255) {
        // Here the level is passed on, but the colour is not: the library takes it from the
        // current blender, so the caller sets that to the same colour beforehand, as drawPlaying()
        // does.
        draw_lit_sprite(target, sprite, x, y, level);
        return;
    }
    SpriteSpan span;
    if (!clipSprite(target, sprite, x, y, span))
        return;
    const uint32_t weight = level ? static_cast<uint32_t>(level) + 1 : 0;
    for (int row = 0; row < span.height; ++row)
        litRow(reinterpret_cast<const uint32_t *>(sprite->line[span.spriteY + row]) + span.spriteX,
               reinterpret_cast<uint32_t *>(target->line[span.targetY + row]) + span.targetX, span.width,
               static_cast<uint32_t>(colour), weight);
}

void drawTranslucentRect(BITMAP *target, int x1, int y1, int x2, int y2, int colour, int level)
{
    if (!rowsReachable(target, target) || level < 0 || level > 255) {
        drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
        rectfill(target, x1, y1, x2, y2, colour);
        drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
        return;
    }
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    // The library clips to the clipping rectangle when clipping is on; the rows never leave the bitmap.
    const bool clip = target->clip != 0;
    x1 = std::max(x1, clip ? target->cl : 0);
    y1 = std::max(y1, clip ? target->ct : 0);
    x2 = std::min(x2, (clip ? target->cr : target->w) - 1);
    y2 = std::min(y2, (clip ? target->cb : target->h) - 1);
    if (x2 < x1 || y2 < y1)
        return;
    const uint32_t weight = level ? static_cast<uint32_t>(level) + 1 : 0;
    for (int y = y1; y <= y2; ++y) {
        uint32_t *row = reinterpret_cast<uint32_t *>(target->line[y]) + x1;
        litRow(row, row, x2 - x1 + 1, static_cast<uint32_t>(colour), weight, false);
    }
}

namespace
{

// The pen of the translucent line below: the library's line hands its pixel routine the colour only.
uint32_t linePenColour = 0, linePenWeight = 0;

// One pixel of a line in DRAW_MODE_TRANS, clipped as the library's putpixel clips.
void translucentLinePixel(BITMAP *target, int x, int y, int)
{
    if (x < target->cl || x >= target->cr || y < target->ct || y >= target->cb)
        return;
    // litRow's formula for one pixel, without its choice of path.
    uint32_t *at = reinterpret_cast<uint32_t *>(target->line[y]) + x;
    const uint32_t p = *at;
    const uint32_t rb = ((((linePenColour & 0xFF00FFu) - (p & 0xFF00FFu)) * linePenWeight) >> 8) + p;
    const uint32_t g = ((((linePenColour & 0xFF00u) - (p & 0xFF00u)) * linePenWeight) >> 8) + (p & 0xFF00u);
    *at = (rb & 0xFF00FFu) | (g & 0xFF00u);
}

} // namespace

void usePalette(const RGB *palette)
{
    if (!palette)
        return;
    // The library sets all 256 entries on every call, each through makecol at 32 bits, and the game
    // changes between a handful of palettes many times a frame. The entries it derives depend only on
    // the palette and the colour depth, so the same palette at the same depth is left as it is.
    static int depthOfLastSet = -1;
    if (depthOfLastSet == get_color_depth() && std::memcmp(palette, _current_palette, sizeof(PALETTE)) == 0)
        return;
    set_palette(palette);
    depthOfLastSet = get_color_depth();
}

void drawTranslucentLine(BITMAP *target, int x1, int y1, int x2, int y2, int colour, int level)
{
    // Without clipping the library writes wherever the line goes; that is left to it.
    if (!rowsReachable(target, target) || level < 0 || level > 255 || !target->clip) {
        set_trans_blender(0, 0, 0, level);
        drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
        line(target, x1, y1, x2, y2, colour);
        drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
        return;
    }
    // The library's line walks the same steps (do_line) and clips each pixel, never the ends.
    linePenColour = static_cast<uint32_t>(colour);
    linePenWeight = level ? static_cast<uint32_t>(level) + 1 : 0;
    do_line(target, x1, y1, x2, y2, colour, translucentLinePixel);
}

namespace
{

#if defined(RESOURCES_AVX2)
__attribute__((target("avx2"))) void fillRowAvx2(uint32_t *row, int width, uint32_t colour)
{
    const __m256i value = _mm256_set1_epi32(static_cast<int>(colour));
    int x = 0;
    for (; x + 8 <= width; x += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + x), value);
    for (; x < width; ++x)
        row[x] = colour;
}
#endif

// A row of one colour; the compiler leaves std::fill_n one pixel per store here.
void fillRow(uint32_t *row, int width, uint32_t colour)
{
    int x = 0;
#if defined(RESOURCES_AVX2)
    if (hasAvx2()) {
        fillRowAvx2(row, width, colour);
        return;
    }
#endif
#if defined(__SSE2__)
    if (usesSse2()) {
        const __m128i value = _mm_set1_epi32(static_cast<int>(colour));
        for (; x + 4 <= width; x += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(row + x), value);
    }
#endif
    for (; x < width; ++x)
        row[x] = colour;
}

} // namespace

void clearToColour(BITMAP *bitmap, int colour)
{
    if (bitmap_color_depth(bitmap) != 32 || !is_memory_bitmap(bitmap)) {
        clear_to_color(bitmap, colour);
        return;
    }
    // Like the library: the clipping rectangle, whether clipping is on or not.
    const int width = bitmap->cr - bitmap->cl;
    if (width <= 0)
        return;
    for (int y = bitmap->ct; y < bitmap->cb; ++y)
        fillRow(reinterpret_cast<uint32_t *>(bitmap->line[y]) + bitmap->cl, width, static_cast<uint32_t>(colour));
}

void translucentBlit(BITMAP *src, int srcX, int srcY, BITMAP *dst, int dstX, int dstY, int width, int height, int alpha)
{
    if (!settings || settings->depth != 32) {
        draw_trans_sprite(dst, src, dstX, dstY);
        return;
    }
    const uint32_t a = static_cast<uint32_t>(alpha);
    const bool half = alpha == 127 || alpha == 128;
#if defined(__SSE2__)
    // The wide rows take factors below 256 (every one the game uses); larger ones go plain.
    const bool wide = usesSse2() && alpha >= 0 && alpha < 256;
#else
    const bool wide = false;
#endif
#if defined(RESOURCES_AVX2)
    const bool avx2 = hasAvx2();
#endif
    for (int row = 0; row < height; ++row) {
        const uint32_t *s = reinterpret_cast<const uint32_t *>(src->line[srcY + row]) + srcX;
        uint32_t *d = reinterpret_cast<uint32_t *>(dst->line[dstY + row]) + dstX;
#if defined(RESOURCES_AVX2)
        if (wide && avx2) {
            blendRowAvx2(s, d, width, a, half);
            continue;
        }
#endif
#if defined(__SSE2__)
        if (wide) {
            blendRowWide(s, d, width, a, half);
            continue;
        }
#endif
        (void)wide;
        blendRowPlain(s, d, width, a, half);
    }
}

namespace
{

// Where one stretch puts its pixels: the target columns and rows it writes (a run starting at first)
// and the source column or row each one takes, as the library's stepping chooses them.
struct StretchGeometry {
    // This is the cache key. It has to contain everything that affects which pixels are chosen,
    // clipping included, or a stored map would be used where it does not fit. Sprite contents are
    // not part of it, so different sprites of equal size and place share a map.
    int spriteW, spriteH, x, y, w, h, targetW, targetH, clip, cl, ct, cr, cb;
    bool operator==(const StretchGeometry &o) const
    {
        return spriteW == o.spriteW && spriteH == o.spriteH && x == o.x && y == o.y && w == o.w && h == o.h &&
               targetW == o.targetW && targetH == o.targetH && clip == o.clip && cl == o.cl && ct == o.ct &&
               cr == o.cr && cb == o.cb;
    }
};

// Target position first + i takes source[i]. With first = 3 and source {0, 0, 1, 1}, columns 3 to
// 6 show source columns 0 and 1, each twice. When exact is false the list must not be used.
struct StretchAxis {
    int first = 0;
    bool exact = true;
    std::vector<int> source;
};

struct StretchMap {
    bool used = false;
    unsigned lastUse = 0;
    StretchGeometry geometry{};
    StretchAxis columns, rows;
    // For every eight target columns whose sources lie within nine neighbouring source pixels: the
    // first of them, and each column's distance from it (0..8); -1 where the sources spread wider.
    std::vector<int> groupFirst, groupOffsets;
    // For every four target columns whose sources are, lane by lane, either base + lane or
    // base + lane + 1: that base, and a lane mask of all bits set where the second is taken; -1
    // where they spread wider. Every group of the game's stretches is of that kind.
    std::vector<int> pairBase, pairMasks;
};

// Eight target pixels can then be taken from one load of eight source pixels and the ninth, moved
// into place, instead of a gather (which is slow on some processors).
void findNarrowGroups(StretchMap &map, int spriteW)
{
    const std::vector<int> &source = map.columns.source;
    const size_t groups = source.size() / 8;
    map.groupFirst.assign(groups, -1);
    map.groupOffsets.assign(groups * 8, 0);
    for (size_t g = 0; g < groups; ++g) {
        const int first = source[g * 8];
        if (first < 0 || first + 8 >= spriteW)
            continue;
        bool narrow = true;
        for (int k = 0; k < 8; ++k) {
            const int offset = source[g * 8 + static_cast<size_t>(k)] - first;
            narrow = narrow && offset >= 0 && offset <= 8;
            map.groupOffsets[g * 8 + static_cast<size_t>(k)] = offset;
        }
        if (narrow)
            map.groupFirst[g] = first;
    }
}

// Four target pixels can then be taken from two overlapping loads of four source pixels, lane by
// lane, with no shuffle the four-pixel instructions lack.
void findPairedQuads(StretchMap &map, int spriteW)
{
    const std::vector<int> &source = map.columns.source;
    const size_t quads = source.size() / 4;
    map.pairBase.assign(quads, -1);
    map.pairMasks.assign(quads * 4, 0);
    for (size_t q = 0; q < quads; ++q) {
        int low = source[q * 4], high = low;
        for (int k = 0; k < 4; ++k) {
            const int shift = source[q * 4 + static_cast<size_t>(k)] - k;
            low = std::min(low, shift);
            high = std::max(high, shift);
        }
        // Both loads (base .. base + 4) must lie inside the sprite's row.
        if (low < 0 || high - low > 1 || low + 4 >= spriteW)
            continue;
        map.pairBase[q] = low;
        for (int k = 0; k < 4; ++k)
            map.pairMasks[q * 4 + static_cast<size_t>(k)] = source[q * 4 + static_cast<size_t>(k)] - k > low ? -1 : 0;
    }
}

// The geometries the game repeats: the board, the title pool, the water pictures, the widgets' faces
// and each piece at every inset its pulse goes through.
const int StretchSlots = 32;
// Each lookup changes this table and its clock without a lock, so stretching has to stay on one
// thread.
StretchMap stretchMaps[StretchSlots];
unsigned stretchClock = 0;

// Marks probe pixels the library left alone. Source positions are far smaller than this value and
// than the mask colour, so a position is neither mistaken for a gap nor skipped as a hole.
const uint32_t NotDrawn = 0xFFFFFFFFu;

// Lets the library stretch a row (or column) whose pixels are their own source positions onto a
// probe as long as the target's row (or column), clipped the same way, and reads the result back.
void probeAxis(StretchAxis &axis, bool across, int spriteLength, int targetLength, int position, int length, int clip,
               int clipLow, int clipHigh)
{
    axis.first = 0;
    axis.exact = true;
    axis.source.clear();
    // These strips are accessed as 32-bit pixels below. create_bitmap() uses the current colour
    // depth, so that has to be 32 when a mapping is measured.
    BITMAP *from = across ? create_bitmap(spriteLength, 1) : create_bitmap(1, spriteLength);
    BITMAP *probe = across ? create_bitmap(targetLength, 1) : create_bitmap(1, targetLength);
    if (!from || !probe) {
        axis.exact = false;
        if (from)
            destroy_bitmap(from);
        if (probe)
            destroy_bitmap(probe);
        return;
    }
    for (int i = 0; i < spriteLength; ++i)
        reinterpret_cast<uint32_t *>(from->line[across ? 0 : i])[across ? i : 0] = static_cast<uint32_t>(i);
    clear_to_color(probe, static_cast<int>(NotDrawn));
    // Repeats the target's clipping along the measured axis; the other axis is one pixel thick and
    // gets the range 0 to 1.
    probe->clip = clip;
    probe->cl = across ? clipLow : 0;
    probe->cr = across ? clipHigh : 1;
    probe->ct = across ? 0 : clipLow;
    probe->cb = across ? 1 : clipHigh;
    if (across)
        stretch_sprite(probe, from, position, 0, length, 1);
    else
        stretch_sprite(probe, from, 0, position, 1, length);
    // The written positions must form one unbroken run, because only its start is stored. If 3, 4
    // and 6 were written, 6 would not equal 4 + 1, and the axis would be marked as not exact.
    int last = -1;
    for (int i = 0; i < targetLength; ++i) {
        const uint32_t value = reinterpret_cast<uint32_t *>(probe->line[across ? 0 : i])[across ? i : 0];
        if (value == NotDrawn)
            continue;
        if (axis.source.empty())
            axis.first = i;
        else if (i != last + 1)
            axis.exact = false; // never seen; the library then draws every time
        axis.source.push_back(static_cast<int>(value));
        last = i;
    }
    destroy_bitmap(from);
    destroy_bitmap(probe);
}

StretchMap &stretchMapFor(const StretchGeometry &geometry)
{
    ++stretchClock;
    StretchMap *oldest = &stretchMaps[0];
    for (StretchMap &map : stretchMaps) {
        if (map.used && map.geometry == geometry) {
            map.lastUse = stretchClock;
            return map;
        }
        if (!map.used || (oldest->used && map.lastUse < oldest->lastUse))
            oldest = &map;
    }
    StretchMap &map = *oldest;
    map.used = true;
    map.lastUse = stretchClock;
    map.geometry = geometry;
    probeAxis(map.columns, true, geometry.spriteW, geometry.targetW, geometry.x, geometry.w, geometry.clip, geometry.cl,
              geometry.cr);
    probeAxis(map.rows, false, geometry.spriteH, geometry.targetH, geometry.y, geometry.h, geometry.clip, geometry.ct,
              geometry.cb);
    findNarrowGroups(map, geometry.spriteW);
    findPairedQuads(map, geometry.spriteW);
    return map;
}

void stretchRowPlain(const uint32_t *from, uint32_t *to, const int *source, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t p = from[source[i]];
        if (p != MaskPixel)
            to[i] = p;
    }
}

#if defined(__SSE2__)
void stretchRowSse2(const uint32_t *from, uint32_t *to, const int *source, int count, const int *pairBase,
                    const int *pairMasks)
{
    const __m128i mask = _mm_set1_epi32(static_cast<int>(MaskPixel));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const int base = pairBase[i / 4];
        __m128i p;
        if (base >= 0) {
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pairMasks + i));
            p = keepWhere(second, _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + base + 1)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + base)));
        } else {
            p = _mm_setr_epi32(static_cast<int>(from[source[i]]), static_cast<int>(from[source[i + 1]]),
                               static_cast<int>(from[source[i + 2]]), static_cast<int>(from[source[i + 3]]));
        }
        __m128i *out = reinterpret_cast<__m128i *>(to + i);
        _mm_storeu_si128(out, keepWhere(_mm_cmpeq_epi32(p, mask), _mm_loadu_si128(out), p));
    }
    stretchRowPlain(from, to + i, source + i, count - i);
}
#endif

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define STRETCH_GATHER 1
__attribute__((target("avx2"))) void stretchRowAvx2(const uint32_t *from, uint32_t *to, const int *source, int count,
                                                    const int *groupFirst, const int *groupOffsets)
{
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(MaskPixel));
    const __m256i lastLane = _mm256_set1_epi32(7), ninth = _mm256_set1_epi32(8);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const int first = groupFirst[i / 8];
        __m256i p;
        if (first >= 0) {
            const __m256i offsets = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(groupOffsets + i));
            const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + first));
            p = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(eight, _mm256_min_epi32(offsets, lastLane)),
                                   _mm256_set1_epi32(static_cast<int>(from[first + 8])),
                                   _mm256_cmpeq_epi32(offsets, ninth));
        } else {
            const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + i));
            p = _mm256_i32gather_epi32(reinterpret_cast<const int *>(from), at, 4);
        }
        __m256i *out = reinterpret_cast<__m256i *>(to + i);
        _mm256_storeu_si256(out, _mm256_blendv_epi8(p, _mm256_loadu_si256(out), _mm256_cmpeq_epi32(p, mask)));
    }
    stretchRowPlain(from, to + i, source + i, count - i);
}
#endif

} // namespace

void stretchMaskedSprite(BITMAP *target, BITMAP *sprite, int x, int y, int w, int h)
{
    if (!rowsReachable(target, sprite)) {
        stretch_sprite(target, sprite, x, y, w, h);
        return;
    }
    const StretchGeometry geometry = {sprite->w, sprite->h,    x,          y,          w,          h,         target->w,
                                      target->h, target->clip, target->cl, target->ct, target->cr, target->cb};
    const StretchMap &map = stretchMapFor(geometry);
    if (!map.columns.exact || !map.rows.exact) {
        stretch_sprite(target, sprite, x, y, w, h);
        return;
    }
    const int count = static_cast<int>(map.columns.source.size());
    const int *columns = map.columns.source.data();
#if defined(STRETCH_GATHER)
    const bool wide = hasAvx2();
#endif
#if defined(__SSE2__)
    const bool sse2 = usesSse2();
#endif
    for (size_t r = 0; r < map.rows.source.size(); ++r) {
        const uint32_t *from = reinterpret_cast<const uint32_t *>(sprite->line[map.rows.source[r]]);
        uint32_t *to =
            reinterpret_cast<uint32_t *>(target->line[map.rows.first + static_cast<int>(r)]) + map.columns.first;
#if defined(STRETCH_GATHER)
        if (wide) {
            stretchRowAvx2(from, to, columns, count, map.groupFirst.data(), map.groupOffsets.data());
            continue;
        }
#endif
#if defined(__SSE2__)
        if (sse2) {
            stretchRowSse2(from, to, columns, count, map.pairBase.data(), map.pairMasks.data());
            continue;
        }
#endif
        stretchRowPlain(from, to, columns, count);
    }
}
