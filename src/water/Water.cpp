#include "water/Water.h"

#include <algorithm>
#include <allegro.h>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "app/Clock.h"
#include "app/Game.h"
#include "app/Log.h"
#include "app/Resources.h"
#include "app/Settings.h"

namespace
{

const int MaskColour = 0xFF00FF;
// Columns per strip of the refraction: measured best between 16 and 64.
const int StripWidth = 32;

int clampInt(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

// -32768 counts as 32768.
inline int magnitude(int16_t cell)
{
    return cell < 0 ? -cell : cell;
}

bool hasMaskPixel(BITMAP *bitmap)
{
    const bool direct = bitmap_color_depth(bitmap) == 32;
    for (int y = 0; y < bitmap->h; ++y) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(bitmap->line[y]);
        for (int x = 0; x < bitmap->w; ++x)
            if ((direct ? static_cast<int>(row[x]) : getpixel(bitmap, x, y)) == MaskColour)
                return true;
    }
    return false;
}

// stretch_sprite over the whole target; at equal sizes the plain masked copy gives the same pixels
// at a fraction of the cost.
void stretchOnto(BITMAP *target, BITMAP *sprite)
{
    if (sprite->w == target->w && sprite->h == target->h)
        drawMaskedSprite(target, sprite, 0, 0);
    else
        stretchMaskedSprite(target, sprite, 0, 0, target->w, target->h);
}

} // namespace

Water::Water()
{
    buildRefractionTable();
    std::memset(heightGrid, 0, sizeof(heightGrid));
    largestHeight[0] = largestHeight[1] = 0;
    boundColumns = boundRows = GridSize - 1;
    std::memset(colourGrid, 0, sizeof(colourGrid));
}

Water::Water(const char *underPath, const char *surfacePath) : Water()
{
    setTextures(underPath, surfacePath);
}

Water::~Water()
{
    destroyBitmaps();
    if (underTexture)
        destroy_bitmap(underTexture);
    if (surfaceTexture)
        destroy_bitmap(surfaceTexture);
}

void Water::buildRefractionTable()
{
    // Light entering the surface at the slope's angle bends towards the normal (refractive index 2);
    // the entry is how far the ray travels sideways. The sign of the slope is applied when drawing.
    for (int slope = -256; slope < 256; ++slope) {
        const double y = slope * 0.25;
        const double theta = std::atan(y);
        const double phi = std::asin(std::sin(theta) / 2.0);
        refractionTable[slope + 256] = static_cast<uint16_t>(static_cast<int>(std::tan(phi) * y));
    }
}

void Water::setTextures(const char *underPath, const char *surfacePath)
{
    // New textures replace the old ones, which this water owns.
    if (underTexture)
        destroy_bitmap(underTexture);
    if (surfaceTexture)
        destroy_bitmap(surfaceTexture);
    underTexture = loadBitmapChecked(underPath);
    surfaceTexture = loadBitmapChecked(surfacePath);
    stillCurrent = false;
}

void Water::destroyBitmaps()
{
    BITMAP **owned[] = {&workBitmap, &scratchBitmap, &boardLayer, &outputBitmap, &stillBitmap};
    for (BITMAP **bitmap : owned) {
        if (*bitmap)
            destroy_bitmap(*bitmap);
        *bitmap = nullptr;
    }
}

void Water::create(int w, int h, int damperShift, int smoothShift, int trail)
{
    destroyBitmaps();
    if (settings->isMedium())
        w = h = 100;
    workBitmap = createBitmapChecked(w, h);
    scratchBitmap = createBitmapChecked(w, h);
    boardLayer = createBitmapChecked(w, h);
    outputBitmap = createBitmapChecked(w, h);
    stillBitmap = createBitmapChecked(w, h);
    stillCurrent = false;
    clear_to_color(boardLayer, MaskColour);
    // Fresh bitmaps hold whatever memory they got; start the picture and the trail from black.
    clear_to_color(workBitmap, 0);
    clear_to_color(scratchBitmap, 0);
    clear_to_color(outputBitmap, 0);
    width = clipWidth = w;
    height = clipHeight = h;
    damper = damperShift;
    smooth = smoothShift;
    trailAlpha = trail;
    refresh();
}

void Water::setSurfaceAlpha(int alpha)
{
    surfaceAlpha = clampInt(alpha, 0, 255);
    stillCurrent = false;
    refresh();
}

void Water::clearLayer()
{
    clear_to_color(boardLayer, MaskColour);
    stillCurrent = false;
    refresh();
}

void Water::stamp(BITMAP *sprite, int x, int y, int w, int h)
{
    if (settings->isLow())
        return;
    const int left = clampInt(x, 0, width), right = clampInt(x + w, 0, width);
    const int top = clampInt(y, 0, height), bottom = clampInt(y + h, 0, height);
    // Widgets stamp themselves again on every frame while hidden: when the layer comes out the same,
    // the still picture stays valid. The scratch bitmap is free between compositions.
    const bool comparable = stillCurrent && right > left && bottom > top && bitmap_color_depth(boardLayer) == 32 &&
                            bitmap_color_depth(scratchBitmap) == 32;
    if (comparable)
        blit(boardLayer, scratchBitmap, left, top, left, top, right - left, bottom - top);
    stretchMaskedSprite(boardLayer, sprite, x, y, w, h);
    if (comparable) {
        const size_t bytes = static_cast<size_t>(right - left) * sizeof(uint32_t);
        bool same = true;
        for (int j = top; j < bottom && same; ++j)
            same = std::memcmp(reinterpret_cast<const uint32_t *>(boardLayer->line[j]) + left,
                               reinterpret_cast<const uint32_t *>(scratchBitmap->line[j]) + left, bytes) == 0;
        // Only the stamped rectangle of the still picture can have changed.
        if (!same)
            composeArea(left, top, right, bottom);
    } else {
        stillCurrent = false;
    }
    // The refraction samples the cache, which still shows the last drawn frame here until the next
    // refresh; the unrefracted pixels already show the sprite because the picture is recomposed.
    const bool direct = bitmap_color_depth(workBitmap) == 32;
    for (int j = top; j < bottom; ++j) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(workBitmap->line[j]);
        for (int i = left; i < right; ++i)
            colourGrid[cell(i, j)] = direct ? row[i] : static_cast<uint32_t>(getpixel(workBitmap, i, j));
    }
}

void Water::disturb(int x, int y, int strength)
{
    if (settings->isLow())
        return;
    if (settings->isMedium())
        strength /= 2;
    if (strength > MaxStrength)
        strength = MaxStrength;
    if (x >= 0 && x < width && y >= 0 && y < height) {
        const int16_t stored = static_cast<int16_t>(strength);
        heightGrid[0][cell(x, y)] = stored;
        if (largestHeight[0] != UnknownHeight)
            largestHeight[0] = std::max(largestHeight[0], magnitude(stored));
    }
}

void Water::update()
{
    logWrite("WATER update() called!\n", 2);
    if (settings->isLow())
        return;
    if (tickCount == lastTick)
        return;
    lastTick = tickCount;
    // Shrink the simulated area while the game cannot keep its frame rate; only create() restores it.
    if (settings->self_optimize == 1 &&
        framesPerSecond.load(std::memory_order_relaxed) < settings->self_optimize_limit) {
        --clipWidth;
        --clipHeight;
    }
    step(current ? 1 : 0);
    current = !current;
    logWrite("WATER update() DONE!\n", 3);
}

namespace
{

// One row run of the wave equation: out = avg of the four neighbours of the newest grid, doubled,
// less the older value, halved toward zero, then damped; the result wraps to 16 bits.
inline int16_t stepCell(const int16_t *left, const int16_t *right, const int16_t *middle, const int16_t *out, int y,
                        int shift)
{
    const int v = (left[y] + right[y] + middle[y - 1] + middle[y + 1] - 2 * out[y]) / 2;
    return static_cast<int16_t>(v - (v >> shift));
}

#if defined(__SSE2__)
// The same for eight cells at once, widened to 32 bits so that nothing overflows on the way.
inline __m128i stepHalf(__m128i sum, __m128i shift)
{
    const __m128i halved = _mm_srai_epi32(_mm_add_epi32(sum, _mm_srli_epi32(sum, 31)), 1);
    const __m128i damped = _mm_sub_epi32(halved, _mm_sra_epi32(halved, shift));
    // Keep the low 16 bits with their sign so that the pack below wraps instead of saturating.
    return _mm_srai_epi32(_mm_slli_epi32(damped, 16), 16);
}

inline __m128i widenLow(__m128i v)
{
    return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}

inline __m128i widenHigh(__m128i v)
{
    return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
}

inline void stepEight(const int16_t *left, const int16_t *right, const int16_t *middle, int16_t *out, int y,
                      __m128i shift)
{
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i *>(left + y));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(right + y));
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(middle + y - 1));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(middle + y + 1));
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + y));
    const __m128i oLow = widenLow(o), oHigh = widenHigh(o);
    const __m128i sumLow =
        _mm_sub_epi32(_mm_add_epi32(_mm_add_epi32(widenLow(l), widenLow(r)), _mm_add_epi32(widenLow(u), widenLow(d))),
                      _mm_add_epi32(oLow, oLow));
    const __m128i sumHigh = _mm_sub_epi32(
        _mm_add_epi32(_mm_add_epi32(widenHigh(l), widenHigh(r)), _mm_add_epi32(widenHigh(u), widenHigh(d))),
        _mm_add_epi32(oHigh, oHigh));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + y),
                     _mm_packs_epi32(stepHalf(sumLow, shift), stepHalf(sumHigh, shift)));
}
#endif

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define WATER_WIDE_STEP 1
// Sixteen cells per round on processors that have AVX2; chosen once at run time.
__attribute__((target("avx2"))) inline __m256i widen(const int16_t *cells)
{
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(cells)));
}

__attribute__((target("avx2"))) inline __m128i stepEightWide(const int16_t *left, const int16_t *right,
                                                             const int16_t *middle, const int16_t *out, int y,
                                                             __m128i shift)
{
    const __m256i o = widen(out + y);
    const __m256i sum =
        _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(widen(left + y), widen(right + y)),
                                          _mm256_add_epi32(widen(middle + y - 1), widen(middle + y + 1))),
                         _mm256_add_epi32(o, o));
    const __m256i halved = _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_srli_epi32(sum, 31)), 1);
    const __m256i damped = _mm256_sub_epi32(halved, _mm256_sra_epi32(halved, shift));
    const __m256i wrapped = _mm256_srai_epi32(_mm256_slli_epi32(damped, 16), 16);
    return _mm_packs_epi32(_mm256_castsi256_si128(wrapped), _mm256_extracti128_si256(wrapped, 1));
}

// The largest magnitude among eight or sixteen cells (-32768 counts as 32768).
__attribute__((target("avx2"))) inline int largestLane(__m128i largest)
{
    largest = _mm_max_epu16(largest, _mm_srli_si128(largest, 8));
    largest = _mm_max_epu16(largest, _mm_srli_si128(largest, 4));
    largest = _mm_max_epu16(largest, _mm_srli_si128(largest, 2));
    return _mm_extract_epi16(largest, 0);
}

__attribute__((target("avx2"))) inline int largestLane(__m256i largest)
{
    return largestLane(_mm_max_epu16(_mm256_castsi256_si128(largest), _mm256_extracti128_si256(largest, 1)));
}

// Steps one column and returns the largest magnitude it wrote.
__attribute__((target("avx2"))) int stepColumnAvx2(const int16_t *left, const int16_t *right, const int16_t *middle,
                                                   int16_t *out, int rows, int shift)
{
    const __m128i shiftCount = _mm_cvtsi32_si128(shift);
    __m128i largest = _mm_setzero_si128();
    int y = 1;
    for (; y + 16 <= rows; y += 16) {
        const __m128i first = stepEightWide(left, right, middle, out, y, shiftCount);
        const __m128i second = stepEightWide(left, right, middle, out, y + 8, shiftCount);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + y), first);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + y + 8), second);
        largest = _mm_max_epu16(largest, _mm_max_epu16(_mm_abs_epi16(first), _mm_abs_epi16(second)));
    }
    int result = largestLane(largest);
    for (; y < rows; ++y) {
        out[y] = stepCell(left, right, middle, out, y, shift);
        result = std::max(result, magnitude(out[y]));
    }
    return result;
}

// While no height of either grid is beyond NarrowLimit, the sum of the four neighbours less twice
// the older value stays within 16 bits, so the whole step can run in 16-bit lanes: sixteen cells per
// instruction instead of eight, with results identical to the widened step.
constexpr int NarrowLimit = 5461;

__attribute__((target("avx2"))) int stepColumnNarrowAvx2(const int16_t *left, const int16_t *right,
                                                         const int16_t *middle, int16_t *out, int rows, int shift)
{
    const __m128i shiftCount = _mm_cvtsi32_si128(shift);
    __m256i largest = _mm256_setzero_si256();
    int y = 1;
    for (; y + 16 <= rows; y += 16) {
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(left + y));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(right + y));
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(middle + y - 1));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(middle + y + 1));
        const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(out + y));
        const __m256i sum =
            _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(l, r), _mm256_add_epi16(u, d)), _mm256_add_epi16(o, o));
        const __m256i halved = _mm256_srai_epi16(_mm256_add_epi16(sum, _mm256_srli_epi16(sum, 15)), 1);
        const __m256i damped = _mm256_sub_epi16(halved, _mm256_sra_epi16(halved, shiftCount));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + y), damped);
        largest = _mm256_max_epu16(largest, _mm256_abs_epi16(damped));
    }
    int result = largestLane(largest);
    for (; y < rows; ++y) {
        out[y] = stepCell(left, right, middle, out, y, shift);
        result = std::max(result, magnitude(out[y]));
    }
    return result;
}

__attribute__((target("avx2"))) int largestMagnitudeAvx2(const int16_t *cells, int count)
{
    __m256i largest = _mm256_setzero_si256();
    int i = 0;
    for (; i + 16 <= count; i += 16)
        largest = _mm256_max_epu16(largest,
                                   _mm256_abs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(cells + i))));
    int result = largestLane(largest);
    for (; i < count; ++i)
        result = std::max(result, magnitude(cells[i]));
    return result;
}
#endif

} // namespace

void Water::step(int newestIndex)
{
    const int16_t *__restrict newest = heightGrid[newestIndex];
    int16_t *__restrict older = heightGrid[1 - newestIndex];
    const int columns = width - 1 < clipWidth ? width - 1 : clipWidth;
    const int rows = height - 1 < clipHeight ? height - 1 : clipHeight;
    const int shift = damper & 31;
#if defined(__SSE2__)
    const bool sse2 = usesSse2();
    const __m128i shiftCount = _mm_cvtsi32_si128(shift);
#endif
#if defined(WATER_WIDE_STEP)
    const bool wide = hasAvx2();
    bool narrow = false;
    if (wide && columns > 1 && rows > 1) {
        // What the step reads is columns 0..columns and rows 0..rows of both grids. The largest
        // heights there are known from the last step unless the area grew or a grid was handed out.
        if (columns > boundColumns || rows > boundRows)
            largestHeight[0] = largestHeight[1] = UnknownHeight;
        boundColumns = columns;
        boundRows = rows;
        for (int grid = 0; grid < 2; ++grid)
            if (largestHeight[grid] == UnknownHeight)
                largestHeight[grid] = largestInArea(heightGrid[grid], 0, columns, 0, rows);
        narrow = largestHeight[0] <= NarrowLimit && largestHeight[1] <= NarrowLimit;
    }
    int written = 0;
#endif
    for (int x = 1; x < columns; ++x) {
        const int16_t *left = newest + cell(x - 1, 0);
        const int16_t *right = newest + cell(x + 1, 0);
        const int16_t *middle = newest + cell(x, 0);
        int16_t *out = older + cell(x, 0);
#if defined(WATER_WIDE_STEP)
        if (narrow) {
            written = std::max(written, stepColumnNarrowAvx2(left, right, middle, out, rows, shift));
            continue;
        }
        if (wide) {
            written = std::max(written, stepColumnAvx2(left, right, middle, out, rows, shift));
            continue;
        }
#endif
        int y = 1;
#if defined(__SSE2__)
        for (; sse2 && y + 8 <= rows; y += 8)
            stepEight(left, right, middle, out, y, shiftCount);
#endif
        for (; y < rows; ++y)
            out[y] = stepCell(left, right, middle, out, y, shift);
    }
#if defined(WATER_WIDE_STEP)
    if (wide && columns > 1 && rows > 1) {
        // The older grid now holds the stepped inner cells and its untouched edge of the area.
        int edge = std::max(largestInArea(older, 0, 0, 0, rows), largestInArea(older, columns, columns, 0, rows));
        for (int x = 1; x < columns; ++x)
            edge = std::max({edge, magnitude(older[cell(x, 0)]), magnitude(older[cell(x, rows)])});
        largestHeight[1 - newestIndex] = std::max(written, edge);
        return;
    }
#endif
    largestHeight[1 - newestIndex] = UnknownHeight;
}

int Water::largestInArea(const int16_t *grid, int firstColumn, int lastColumn, int firstRow, int lastRow)
{
    int largest = 0;
    for (int x = firstColumn; x <= lastColumn; ++x) {
        const int16_t *column = grid + cell(x, firstRow);
        const int count = lastRow - firstRow + 1;
#if defined(WATER_WIDE_STEP)
        if (hasAvx2()) {
            largest = std::max(largest, largestMagnitudeAvx2(column, count));
            continue;
        }
#endif
        for (int y = 0; y < count; ++y)
            largest = std::max(largest, magnitude(column[y]));
    }
    return largest;
}

int16_t *Water::grid(int index)
{
    largestHeight[index] = UnknownHeight;
    return heightGrid[index];
}

void Water::forgetHeldRows()
{
    if (stillRowsRecorded)
        std::memset(stillRowsHeld, 0, sizeof(stillRowsHeld));
    stillRowsRecorded = false;
    if (outputRowsRecorded)
        std::memset(outputSettled, 0, sizeof(outputSettled));
    outputRowsRecorded = false;
}

void Water::compose()
{
    // Whatever is composed here replaces the picture the record of still rows was made from.
    forgetHeldRows();
    set_trans_blender(0, 0, 0, surfaceAlpha);
    if (stillCurrent) {
        blit(stillBitmap, workBitmap, 0, 0, 0, 0, width, height);
        return;
    }
    stretchOnto(scratchBitmap, underTexture);
    const bool covering = !hasMaskPixel(scratchBitmap);
    drawMaskedSprite(workBitmap, scratchBitmap, 0, 0);
    drawMaskedSprite(workBitmap, boardLayer, 0, 0);
    stretchOnto(scratchBitmap, surfaceTexture);
    translucentBlit(scratchBitmap, 0, 0, workBitmap, 0, 0, scratchBitmap->w, scratchBitmap->h, surfaceAlpha);
    if (covering && stillBitmap) {
        blit(workBitmap, stillBitmap, 0, 0, 0, 0, width, height);
        stillCurrent = true;
    }
}

void Water::composeArea(int left, int top, int right, int bottom)
{
    // Every step of compose() works pixel by pixel on pictures of the water's size, and the cached
    // still picture exists only where the under-water texture covers every pixel: the rectangle is
    // composed alone, into the cache, exactly as the whole picture would be there.
    forgetHeldRows();
    set_trans_blender(0, 0, 0, surfaceAlpha);
    const int w = right - left, h = bottom - top;
    set_clip_rect(scratchBitmap, left, top, right - 1, bottom - 1);
    stretchOnto(scratchBitmap, underTexture);
    blit(scratchBitmap, stillBitmap, left, top, left, top, w, h);
    masked_blit(boardLayer, stillBitmap, left, top, left, top, w, h);
    stretchOnto(scratchBitmap, surfaceTexture);
    set_clip_rect(scratchBitmap, 0, 0, scratchBitmap->w - 1, scratchBitmap->h - 1);
    translucentBlit(scratchBitmap, left, top, stillBitmap, left, top, w, h, surfaceAlpha);
}

void Water::refresh()
{
    compose();
    const bool direct = bitmap_color_depth(workBitmap) == 32;
    for (int y = 0; y < height; ++y) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(workBitmap->line[y]);
        for (int x = 0; x < width; ++x)
            colourGrid[cell(x, y)] = direct ? row[x] : static_cast<uint32_t>(getpixel(workBitmap, x, y));
    }
}

namespace
{

#if defined(WATER_WIDE_STEP)
// What the wide refraction of eight columns at a time reads and writes; same result as the loop in
// Water::refractRows.
struct RefractColumns {
    const int16_t *heights;
    const int *shiftBySlope;
    const uint32_t *colours;
    unsigned char *const *stillLines;
    unsigned char *const *lines;
    int rows, width, height;
    // Every slope in calmLow..calmHigh bends the light by nothing and no other does; calmLow >
    // calmHigh when the table is not of that shape.
    int calmLow, calmHigh;
    // Water::stillRowsHeld, or null while the work bitmap is itself the still picture.
    uint8_t *held;
    // Water::workRowChanged while the frame keeps it, else null.
    uint8_t *changed;
};

// The record of still rows for the group of eight columns starting at x, row y. Whole groups start
// at 1, 9, 17, ...; the last group, reaching back from the area's edge, takes the next slot.
inline uint8_t *heldRow(const RefractColumns &r, int x, int y)
{
    return r.held + (x + 6) / 8 * Water::GridSize + y;
}

// A row of the group is about to receive colours other than the still ones.
inline void forgetStillRow(const RefractColumns &r, int x, int y)
{
    if (r.held)
        *heldRow(r, x, y) = 0;
    if (r.changed)
        r.changed[y] = 1;
}

// The slopes that bend by nothing, as one range, when they form one (the table grows with the
// slope's size either way); otherwise low > high.
void calmSlopes(const int *shiftBySlope, int &low, int &high)
{
    low = 1;
    high = 0;
    if (shiftBySlope[256] != 0)
        return;
    int first = 0, last = 0;
    while (first > -256 && shiftBySlope[first - 1 + 256] == 0)
        --first;
    while (last < 255 && shiftBySlope[last + 1 + 256] == 0)
        ++last;
    for (int slope = -256; slope < 256; ++slope)
        if ((slope < first || slope > last) && shiftBySlope[slope + 256] == 0)
            return;
    low = first;
    high = last;
}

// One pixel of the refraction exactly as Water::refractRows does it one by one.
inline void refractPixel(const RefractColumns &r, int x, int y)
{
    const int16_t *here = r.heights + x * Water::GridSize + y;
    const int h = here[0];
    const int right = x + 1 < r.width ? here[Water::GridSize] : 0;
    const int below = y + 1 >= r.height ? 0 : here[1];
    const int dx = clampInt(static_cast<int16_t>(right - h), -256, 255);
    const int dy = clampInt(static_cast<int16_t>(below - h), -256, 255);
    const int px = r.shiftBySlope[dx + 256];
    const int py = r.shiftBySlope[dy + 256];
    const int sx = clampInt(x + px, 0, r.width - 1);
    const int sy = clampInt(y + py, 0, r.height - 1);
    const uint32_t refracted = r.colours[Water::cell(sx, sy)];
    const uint32_t still = reinterpret_cast<const uint32_t *>(r.stillLines[y])[x];
    // Rough water makes this choice unpredictable: select without a branch.
    const uint32_t keep = 0u - static_cast<uint32_t>((px == 0) | (py == 0));
    reinterpret_cast<uint32_t *>(r.lines[y])[x] = (still & keep) | (refracted & ~keep);
}

// The slope from one cell to the next, wrapped to 16 bits and held to the table.
inline __m128i clampedSlope16(__m128i from, __m128i to)
{
    return _mm_min_epi16(_mm_max_epi16(_mm_sub_epi16(to, from), _mm_set1_epi16(-256)), _mm_set1_epi16(255));
}

// All bits set in the 16-bit lanes whose slope bends the light by nothing.
inline __m128i calmLanes(__m128i slope, __m128i belowCalm, __m128i aboveCalm)
{
    return _mm_and_si128(_mm_cmpgt_epi16(slope, belowCalm), _mm_cmpgt_epi16(aboveCalm, slope));
}

// One block of eight columns by eight rows, read without gathers: the grids hold each column's rows
// side by side, so eight rows of a column, of its right neighbour and of the cells below are plain
// loads. Leaves each column's slopes (lane = row) and returns the movemask of the rows in which all
// eight pixels keep their still colour (two bits per row).
struct SlopeBlock {
    __m128i alongX[8], alongY[8];
};

inline int readSlopeBlock(const int16_t *columns, int y, bool lastLaneInside, bool lastRowFlat, __m128i belowCalm,
                          __m128i aboveCalm, SlopeBlock &block)
{
    __m128i calm = _mm_set1_epi16(-1);
    __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i *>(columns + y));
    for (int c = 0; c < 8; ++c) {
        const int16_t *column = columns + c * Water::GridSize + y;
        // Past the last column in use the surface is flat.
        const __m128i right = c < 7 || lastLaneInside
                                  ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(column + Water::GridSize))
                                  : _mm_setzero_si128();
        // Below the picture's last row the surface is flat: the column moved up a row, zero shifted in.
        const __m128i below =
            lastRowFlat ? _mm_srli_si128(h, 2) : _mm_loadu_si128(reinterpret_cast<const __m128i *>(column + 1));
        block.alongX[c] = clampedSlope16(h, right);
        block.alongY[c] = clampedSlope16(h, below);
        calm = _mm_and_si128(calm, _mm_or_si128(calmLanes(block.alongX[c], belowCalm, aboveCalm),
                                                calmLanes(block.alongY[c], belowCalm, aboveCalm)));
        h = right;
    }
    return _mm_movemask_epi8(calm);
}

// Turns eight columns of eight 16-bit lanes into eight rows, in place.
inline void transpose8x8(__m128i *a)
{
    const __m128i t0 = _mm_unpacklo_epi16(a[0], a[1]), t1 = _mm_unpackhi_epi16(a[0], a[1]);
    const __m128i t2 = _mm_unpacklo_epi16(a[2], a[3]), t3 = _mm_unpackhi_epi16(a[2], a[3]);
    const __m128i t4 = _mm_unpacklo_epi16(a[4], a[5]), t5 = _mm_unpackhi_epi16(a[4], a[5]);
    const __m128i t6 = _mm_unpacklo_epi16(a[6], a[7]), t7 = _mm_unpackhi_epi16(a[6], a[7]);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
    const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
    const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
    const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
    a[0] = _mm_unpacklo_epi64(u0, u4);
    a[1] = _mm_unpackhi_epi64(u0, u4);
    a[2] = _mm_unpacklo_epi64(u1, u5);
    a[3] = _mm_unpackhi_epi64(u1, u5);
    a[4] = _mm_unpacklo_epi64(u2, u6);
    a[5] = _mm_unpackhi_epi64(u2, u6);
    a[6] = _mm_unpacklo_epi64(u3, u7);
    a[7] = _mm_unpackhi_epi64(u3, u7);
}

// The top row of the next block of eight rows in firstRow..endRow - 1 when y rows are done: y itself,
// or for the last rows of the range a block reaching back over rows already done (they are not
// drawn again); -1 when the range is shorter than a block.
inline int nextBlockTop(int y, int firstRow, int endRow)
{
    if (y + 8 <= endRow)
        return y;
    return endRow - 8 >= firstRow ? endRow - 8 : -1;
}

inline void keepStillColours(const RefractColumns &r, int x, int y)
{
    // Without a cached still picture the work bitmap is the still picture: nothing to copy.
    if (r.lines == r.stillLines)
        return;
    // Calm water stays calm for many frames: the row may still hold the colours copied before.
    uint8_t *held = r.held ? heldRow(r, x, y) : nullptr;
    if (held && *held)
        return;
    std::memcpy(reinterpret_cast<uint32_t *>(r.lines[y]) + x, reinterpret_cast<const uint32_t *>(r.stillLines[y]) + x,
                8 * sizeof(uint32_t));
    if (held)
        *held = 1;
    if (r.changed)
        r.changed[y] = 1;
}

// One row of eight pixels that bends, from its slopes (lane = column), on the four-pixel path: the
// table lookups and the refracted colours one by one (the instructions have no gather), the
// clamping, the source cells and the choice of colour eight or four lanes at a time.
void refractRowSse2(const RefractColumns &r, int x, int line, __m128i slopeX, __m128i slopeY)
{
    alignas(16) int16_t alongX[8], alongY[8], shiftX[8], shiftY[8];
    alignas(16) int32_t source[8];
    alignas(16) uint32_t refracted[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(alongX), slopeX);
    _mm_store_si128(reinterpret_cast<__m128i *>(alongY), slopeY);
    // The shifts are a few dozen pixels at most: 16 bits hold them and every clamped position.
    for (int c = 0; c < 8; ++c) {
        shiftX[c] = static_cast<int16_t>(r.shiftBySlope[alongX[c] + 256]);
        shiftY[c] = static_cast<int16_t>(r.shiftBySlope[alongY[c] + 256]);
    }
    const __m128i px = _mm_load_si128(reinterpret_cast<const __m128i *>(shiftX));
    const __m128i py = _mm_load_si128(reinterpret_cast<const __m128i *>(shiftY));
    const __m128i zero = _mm_setzero_si128();
    const __m128i xs = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(x)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    const __m128i sx =
        _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(xs, px), zero), _mm_set1_epi16(static_cast<int16_t>(r.width - 1)));
    const __m128i sy = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(line)), py), zero),
                                     _mm_set1_epi16(static_cast<int16_t>(r.height - 1)));
    // Water::cell(sx, sy) in 32 bits: the product's low and high halves side by side, plus the row.
    const __m128i stride = _mm_set1_epi16(Water::GridSize);
    const __m128i productLow = _mm_mullo_epi16(sx, stride), productHigh = _mm_mulhi_epu16(sx, stride);
    _mm_store_si128(reinterpret_cast<__m128i *>(source),
                    _mm_add_epi32(_mm_unpacklo_epi16(productLow, productHigh), _mm_unpacklo_epi16(sy, zero)));
    _mm_store_si128(reinterpret_cast<__m128i *>(source + 4),
                    _mm_add_epi32(_mm_unpackhi_epi16(productLow, productHigh), _mm_unpackhi_epi16(sy, zero)));
    for (int c = 0; c < 8; ++c)
        refracted[c] = r.colours[source[c]];
    const __m128i keep = _mm_or_si128(_mm_cmpeq_epi16(px, zero), _mm_cmpeq_epi16(py, zero));
    const __m128i *still =
        reinterpret_cast<const __m128i *>(reinterpret_cast<const uint32_t *>(r.stillLines[line]) + x);
    __m128i *out = reinterpret_cast<__m128i *>(reinterpret_cast<uint32_t *>(r.lines[line]) + x);
    for (int half = 0; half < 2; ++half) {
        const __m128i keepHalf = half ? _mm_unpackhi_epi16(keep, keep) : _mm_unpacklo_epi16(keep, keep);
        const __m128i colours = _mm_load_si128(reinterpret_cast<const __m128i *>(refracted + 4 * half));
        _mm_storeu_si128(out + half, _mm_or_si128(_mm_and_si128(keepHalf, _mm_loadu_si128(still + half)),
                                                  _mm_andnot_si128(keepHalf, colours)));
    }
}

// Eight columns at once on the four-pixel path: the blocks tell which rows of the group are calm
// throughout; those keep their still colours in one copy, the others are refracted from the
// block's slopes turned into rows.
void refractColumnsSse2(const RefractColumns &r, int x, int firstRow, int endRow)
{
    const int16_t *columns = r.heights + x * Water::GridSize;
    const bool lastLaneInside = x + 8 < r.width;
    const __m128i belowCalm = _mm_set1_epi16(static_cast<int16_t>(r.calmLow - 1));
    const __m128i aboveCalm = _mm_set1_epi16(static_cast<int16_t>(r.calmHigh + 1));
    SlopeBlock block;
    int y = firstRow;
    for (int top; y < endRow && (top = nextBlockTop(y, firstRow, endRow)) >= 0; y = top + 8) {
        const int calmRows =
            readSlopeBlock(columns, top, lastLaneInside, top + 8 >= r.height, belowCalm, aboveCalm, block);
        if (calmRows == 0xFFFF) {
            for (int row = y - top; row < 8; ++row)
                keepStillColours(r, x, top + row);
            continue;
        }
        transpose8x8(block.alongX);
        transpose8x8(block.alongY);
        for (int row = y - top; row < 8; ++row) {
            if (calmRows & (1 << (2 * row))) {
                keepStillColours(r, x, top + row);
            } else {
                forgetStillRow(r, x, top + row);
                refractRowSse2(r, x, top + row, block.alongX[row], block.alongY[row]);
            }
        }
    }
    for (; y < endRow; ++y) {
        forgetStillRow(r, x, y);
        for (int c = 0; c < 8; ++c)
            refractPixel(r, x + c, y);
    }
}

// Eight columns at once with AVX2: the same blocks, and in a row that bends, the slopes turned into
// rows give the table lookups and the refracted colours in three gathers for eight pixels.
__attribute__((target("avx2"))) void refractBlocksAvx2(const RefractColumns &r, int x, int firstRow, int endRow)
{
    const int16_t *columns = r.heights + x * Water::GridSize;
    const bool lastLaneInside = x + 8 < r.width;
    // Without one calm range of slopes no row is taken as calm and every row is refracted.
    const bool calmKnown = r.calmLow <= r.calmHigh;
    const __m128i belowCalm = _mm_set1_epi16(static_cast<int16_t>(calmKnown ? r.calmLow - 1 : 0));
    const __m128i aboveCalm = _mm_set1_epi16(static_cast<int16_t>(calmKnown ? r.calmHigh + 1 : 0));
    const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i gridStride = _mm256_set1_epi32(Water::GridSize);
    const __m256i offset = _mm256_set1_epi32(256);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lastColumn = _mm256_set1_epi32(r.width - 1);
    const __m256i lastLine = _mm256_set1_epi32(r.height - 1);
    SlopeBlock block;
    int y = firstRow;
    for (int top; y < endRow && (top = nextBlockTop(y, firstRow, endRow)) >= 0; y = top + 8) {
        const int calmRows =
            readSlopeBlock(columns, top, lastLaneInside, top + 8 >= r.height, belowCalm, aboveCalm, block);
        if (calmRows == 0xFFFF) {
            for (int row = y - top; row < 8; ++row)
                keepStillColours(r, x, top + row);
            continue;
        }
        transpose8x8(block.alongX);
        transpose8x8(block.alongY);
        for (int row = y - top; row < 8; ++row) {
            const int line = top + row;
            if (calmRows & (1 << (2 * row))) {
                keepStillColours(r, x, line);
                continue;
            }
            forgetStillRow(r, x, line);
            const __m256i slopeX = _mm256_cvtepi16_epi32(block.alongX[row]);
            const __m256i slopeY = _mm256_cvtepi16_epi32(block.alongY[row]);
            const __m256i px = _mm256_i32gather_epi32(r.shiftBySlope, _mm256_add_epi32(slopeX, offset), 4);
            const __m256i py = _mm256_i32gather_epi32(r.shiftBySlope, _mm256_add_epi32(slopeY, offset), 4);
            const __m256i sx = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(xs, px), zero), lastColumn);
            const __m256i sy =
                _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(_mm256_set1_epi32(line), py), zero), lastLine);
            const __m256i source = _mm256_add_epi32(_mm256_mullo_epi32(sx, gridStride), sy);
            const __m256i refracted = _mm256_i32gather_epi32(reinterpret_cast<const int *>(r.colours), source, 4);
            const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi32(px, zero), _mm256_cmpeq_epi32(py, zero));
            const __m256i still = _mm256_loadu_si256(
                reinterpret_cast<const __m256i *>(reinterpret_cast<const uint32_t *>(r.stillLines[line]) + x));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(reinterpret_cast<uint32_t *>(r.lines[line]) + x),
                                _mm256_blendv_epi8(refracted, still, keep));
        }
    }
    for (; y < endRow; ++y) {
        forgetStillRow(r, x, y);
        for (int c = 0; c < 8; ++c)
            refractPixel(r, x + c, y);
    }
}
#endif

} // namespace

void Water::refract()
{
    refractRows(pixelPath());
}

void Water::refractPlain()
{
    refractRows(PixelPath::Plain);
}

BITMAP *Water::stillPicture()
{
    if (stillCurrent && bitmap_color_depth(workBitmap) == 32 && bitmap_color_depth(stillBitmap) == 32)
        return stillBitmap;
    compose();
    return workBitmap;
}

void Water::copyUnrefracted(BITMAP *still, int columns, int rows)
{
    if (rows < 1 || columns < 1) {
        blit(still, workBitmap, 0, 0, 0, 0, width, height);
        return;
    }
    blit(still, workBitmap, 0, 0, 0, 0, width, 1);
    blit(still, workBitmap, 0, rows, 0, rows, width, height - rows);
    for (int y = 1; y < rows; ++y) {
        const uint32_t *from = reinterpret_cast<const uint32_t *>(still->line[y]);
        uint32_t *to = reinterpret_cast<uint32_t *>(workBitmap->line[y]);
        to[0] = from[0];
        std::memcpy(to + columns, from + columns, sizeof(uint32_t) * (width - columns));
    }
}

void Water::refractRows(PixelPath path, BITMAP *target, bool blending)
{
    logDraw("WATER draw() called!\n");
    // Pixels the ripples leave alone keep the still picture's colour. While the still picture is
    // cached it is read from there, so only the edge the refraction never reaches is copied over.
    BITMAP *still = stillPicture();
    // Signed sideways shift for every clamped slope; 0 means the pixel keeps its colour, which also
    // covers a flat slope and a shift weakened to nothing by the smoothing.
    int shiftBySlope[TableSize];
    const int shift = smooth & 31;
    for (int i = 0; i < TableSize; ++i) {
        const int distance = refractionTable[i] >> shift;
        shiftBySlope[i] = i < 256 ? -distance : distance;
    }
    const int16_t *heights = heightGrid[current ? 1 : 0];
    const int rows = height < clipHeight ? height : clipHeight;
    const int columns = width < clipWidth ? width : clipWidth;
    const bool direct = bitmap_color_depth(workBitmap) == 32;
    if (still != workBitmap)
        copyUnrefracted(still, columns, rows);
    bool wide = false;
#if defined(WATER_WIDE_STEP)
    RefractColumns job = {heights, shiftBySlope, colourGrid, still->line, workBitmap->line, rows,
                          width,   height,       1,          0,           nullptr,          nullptr};
    if (direct && path != PixelPath::Plain) {
        calmSlopes(shiftBySlope, job.calmLow, job.calmHigh);
        wide = path == PixelPath::Avx2 || job.calmLow <= job.calmHigh;
    }
    // The record of still rows holds only while the wide refraction alone writes the groups, over the
    // same area, from the same cached still picture.
    if (!wide || still == workBitmap || columns != heldColumns || rows != heldRows)
        forgetHeldRows();
    if (wide && still != workBitmap) {
        job.held = &stillRowsHeld[0][0];
        stillRowsRecorded = true;
        heldColumns = columns;
        heldRows = rows;
    }
    // Which work rows change is known when the groups cover every refracted column (the rest of each
    // row is the still picture's, copied again with the same colours) and only this frame's trail
    // blend writes the output.
    tracksRows = blending && job.held && columns >= 9 && bitmap_color_depth(outputBitmap) == 32 &&
                 settings->depth == 32 && trailAlpha == settledAlpha;
    if (tracksRows) {
        std::memset(workRowChanged, 0, sizeof(workRowChanged));
        job.changed = workRowChanged;
    }
#else
    (void)blending;
    forgetHeldRows();
    tracksRows = false;
#endif
    if (!tracksRows) {
        if (outputRowsRecorded)
            std::memset(outputSettled, 0, sizeof(outputSettled));
        outputRowsRecorded = false;
        settledAlpha = trailAlpha;
    }
    // Blending and copying a band as soon as it is refracted finds its rows still in cache; the
    // rows the refraction leaves alone (the first, those below the simulated area) go with the
    // first and the last band.
    if (target)
        blendAndCopyRows(target, 0, rows < 1 ? height : 1);
    const int bandHeight = target ? 64 : (rows > 1 ? rows - 1 : 1);
    for (int bandStart = 1; bandStart < rows; bandStart += bandHeight) {
        const int bandEnd = std::min(bandStart + bandHeight, rows);
        int firstPlain = 1;
#if defined(WATER_WIDE_STEP)
        for (; wide && firstPlain + 8 <= columns; firstPlain += 8) {
            if (path == PixelPath::Avx2)
                refractBlocksAvx2(job, firstPlain, bandStart, bandEnd);
            else
                refractColumnsSse2(job, firstPlain, bandStart, bandEnd);
        }
        // The columns left after the whole groups go in one more group that reaches back over columns
        // already done: each pixel depends only on the heights and the pictures, so those come out
        // the same again, at a fraction of the cost of the pixels one by one.
        if (wide && firstPlain < columns && columns - 8 >= 1) {
            if (path == PixelPath::Avx2)
                refractBlocksAvx2(job, columns - 8, bandStart, bandEnd);
            else
                refractColumnsSse2(job, columns - 8, bandStart, bandEnd);
            firstPlain = columns;
        }
#else
        (void)path;
        (void)wide;
#endif
        refractPlainColumns(still, heights, shiftBySlope, firstPlain, columns, bandStart, bandEnd);
        if (target)
            blendAndCopyRows(target, bandStart, bandEnd);
    }
    if (target && rows >= 1)
        blendAndCopyRows(target, std::max(rows, 1), height);
    logDraw("WATER draw() DONE!\n");
}

void Water::refractPlainColumns(BITMAP *still, const int16_t *heights, const int *shiftBySlope, int firstColumn,
                                int columns, int firstRow, int endRow)
{
    const bool direct = bitmap_color_depth(workBitmap) == 32;
    // The grids are stored column by column and the picture row by row: walking strips a few columns
    // wide keeps both in cache, and the result does not depend on the order.
    for (int stripStart = firstColumn; stripStart < columns; stripStart += StripWidth) {
        const int stripEnd = stripStart + StripWidth < columns ? stripStart + StripWidth : columns;
        for (int y = firstRow; y < endRow; ++y) {
            const uint32_t *stillRow = reinterpret_cast<const uint32_t *>(still->line[y]);
            uint32_t *row = reinterpret_cast<uint32_t *>(workBitmap->line[y]);
            const int16_t *here = heights + y;
            const bool lastRow = y + 1 >= height;
            int x = stripStart;
            int h = here[x * GridSize];
            for (; x < stripEnd; ++x) {
                // Past the last column or row in use the surface is flat.
                const int right = x + 1 < width ? here[(x + 1) * GridSize] : 0;
                const int below = lastRow ? 0 : here[x * GridSize + 1];
                const int dx = clampInt(static_cast<int16_t>(right - h), -256, 255);
                const int dy = clampInt(static_cast<int16_t>(below - h), -256, 255);
                h = right;
                const int px = shiftBySlope[dx + 256];
                const int py = shiftBySlope[dy + 256];
                const int sx = clampInt(x + px, 0, width - 1);
                const int sy = clampInt(y + py, 0, height - 1);
                const uint32_t refracted = colourGrid[cell(sx, sy)];
                // Rough water makes this choice unpredictable: select without a branch.
                const uint32_t keep = 0u - static_cast<uint32_t>((px == 0) | (py == 0));
                if (direct)
                    row[x] = (stillRow[x] & keep) | (refracted & ~keep);
                else if (!keep)
                    putpixel(workBitmap, x, y, static_cast<int>(refracted));
            }
        }
    }
}

void Water::blendRow(int y)
{
    if (!tracksRows) {
        translucentBlit(workBitmap, 0, y, outputBitmap, 0, y, width, 1, trailAlpha);
        return;
    }
    if (workRowChanged[y]) {
        translucentBlit(workBitmap, 0, y, outputBitmap, 0, y, width, 1, trailAlpha);
        outputSettled[y] = 0;
        return;
    }
    if (outputSettled[y])
        return;
    // The trail fades towards a work row that stays the same until a blend moves nothing: from then
    // on the row is left as it is.
    uint32_t *row = reinterpret_cast<uint32_t *>(outputBitmap->line[y]);
    uint32_t before[GridSize];
    const size_t bytes = static_cast<size_t>(width) * sizeof(uint32_t);
    std::memcpy(before, row, bytes);
    translucentBlit(workBitmap, 0, y, outputBitmap, 0, y, width, 1, trailAlpha);
    outputSettled[y] = std::memcmp(before, row, bytes) == 0;
    outputRowsRecorded = outputRowsRecorded || outputSettled[y];
}

void Water::blendAndCopyRows(BITMAP *target, int firstRow, int endRow)
{
    for (int y = firstRow; y < endRow; ++y) {
        blendRow(y);
        copyRowMasked(reinterpret_cast<const uint32_t *>(outputBitmap->line[y]),
                      reinterpret_cast<uint32_t *>(target->line[y]), width);
    }
}

void Water::draw(BITMAP *target)
{
    if (settings->isLow())
        return;
    if (copiesRowByRow(target)) {
        // The trail blend and the copy onto the target band by band, right after the refraction.
        refractRows(pixelPath(), target, true);
        return;
    }
    refractRows(pixelPath(), nullptr, true);
    if (tracksRows) {
        for (int y = 0; y < height; ++y)
            blendRow(y);
    } else {
        translucentBlit(workBitmap, 0, 0, outputBitmap, 0, 0, width, height, trailAlpha);
    }
    stretchOnto(target, outputBitmap);
}

bool Water::copiesRowByRow(BITMAP *target) const
{
    // A masked copy of the whole output, as the stretch onto a target of the same size is, when the
    // target's clipping lets every pixel through.
    return settings->depth == 32 && bitmap_color_depth(target) == 32 && bitmap_color_depth(outputBitmap) == 32 &&
           bitmap_color_depth(workBitmap) == 32 && is_memory_bitmap(target) && target->w == width &&
           target->h == height && outputBitmap->w == width && outputBitmap->h == height && target->cl == 0 &&
           target->ct == 0 && target->cr == width && target->cb == height;
}
