/*
 * Chooses a video mode, works out where the 640 x 480 picture sits in it, and copies finished
 * frames there. open() tries modes until one is set and then calls layout(), whose picture
 * rectangle and factor steer the drawing and both pointer mappings, so the layout has to match the
 * output before either is used. present() holds the screen and goes through presentTo(), which
 * picks a direct scale, a plain blit or a detour over the staging bitmap. Staging is kept from
 * frame to frame and remade when the picture size changes.
 */
#include "app/Display.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "app/Log.h"
#include "app/Settings.h"

namespace
{

void logLine(const char *text)
{
    logWrite(text, 0);
}

bool supportedDepth(int depth)
{
    return depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

// Whole-factor scaling by hand: each source row is widened once, the copies below it are memcpy.
void widenRow(const uint32_t *from, uint32_t *to, int count, int factor)
{
    if (factor == 2) {
        uint64_t *pairs = reinterpret_cast<uint64_t *>(to);
        // The product puts the same 32 bits in both halves, 0x00112233 becoming
        // 0x0011223300112233, so one 64-bit store writes two equal pixels whatever the byte order.
        for (int x = 0; x < count; ++x)
            pairs[x] = static_cast<uint64_t>(from[x]) * 0x100000001ull;
        return;
    }
    if (factor == 3) {
        for (int x = 0; x < count; ++x, to += 3)
            to[0] = to[1] = to[2] = from[x];
        return;
    }
    for (int x = 0; x < count; ++x, to += factor)
        std::fill_n(to, factor, from[x]);
}

#ifdef __SSE2__
// Two and three times with SSE2: each source row is written straight to all its copies, so the
// large target is written once and never read back.
template <int Factor> void widenRowsSse2(const uint32_t *from, uint32_t *const *rows, int count)
{
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x));
        __m128i parts[Factor];
        if (Factor == 2) {
            // Pixels a b c d become a a b b and c c d d.
            parts[0] = _mm_unpacklo_epi32(v, v);
            parts[1] = _mm_unpackhi_epi32(v, v);
        } else {
            // Pixels a b c d become a a a b, b b c c and c d d d; _MM_SHUFFLE names the highest
            // lane first.
            parts[0] = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0));
            parts[1] = _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1));
            // This branch is compiled for Factor 2 as well, where an index of 2 would lie outside
            // parts; Factor - 1 fits both.
            parts[Factor - 1] = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2));
        }
        for (int r = 0; r < Factor; ++r) {
            __m128i *to = reinterpret_cast<__m128i *>(rows[r] + x * Factor);
            for (int p = 0; p < Factor; ++p)
                _mm_storeu_si128(to + p, parts[p]);
        }
    }
    for (; x < count; ++x)
        for (int r = 0; r < Factor; ++r)
            std::fill_n(rows[r] + static_cast<size_t>(x) * Factor, Factor, from[x]);
}
#endif

} // namespace

// Both limits only get tighter as f grows, so the last factor that fits is the largest. A 1920 x
// 1080 desktop leaves 1000 rows after PanelRoom: 2 needs 960 and fits, 3 needs 1440 and does not,
// so the result is 2. A desktop of 0 x 0 gives 1.
int Display::autoScale(int desktopWidth, int desktopHeight)
{
    int best = 1;
    for (int f = 2; f <= MaxScale; ++f) {
        if (FrameWidth * f <= desktopWidth && FrameHeight * f <= desktopHeight - PanelRoom)
            best = f;
    }
    return best;
}

bool Display::trySetMode(int card, int width, int height, int depth)
{
    // Allegro takes the depth of the new mode from set_color_depth, so it has to come first.
    set_color_depth(depth);
    if (set_gfx_mode(card, width, height, 0, 0) == 0)
        return true;
    char text[160];
    std::snprintf(text, sizeof(text), "Display: %s %d x %d x %d could not be set (%s)\n",
                  card == GFX_AUTODETECT_FULLSCREEN ? "full screen" : "window", width, height, depth, allegro_error);
    logLine(text);
    return false;
}

bool Display::open(const Settings &settings)
{
    char text[160];
    int depth = settings.depth;
    if (!supportedDepth(depth)) {
        std::snprintf(text, sizeof(text), "Display: colour depth %d is not supported, using 32\n", depth);
        logLine(text);
        depth = 32;
    }
    int scale = settings.scale;
    if (scale <= 0) {
        int desktopWidth = 0, desktopHeight = 0;
        if (get_desktop_resolution(&desktopWidth, &desktopHeight) != 0)
            desktopWidth = desktopHeight = 0;
        scale = autoScale(desktopWidth, desktopHeight);
    }
    scale = std::min(scale, static_cast<int>(MaxScale));
    int width = FrameWidth * scale, height = FrameHeight * scale;
    // The width and height settings count only at scale 1; a larger scale fixes the size itself,
    // for example 3 gives 1920 x 1440.
    if (scale == 1) {
        width = settings.width;
        height = settings.height;
        if (width <= 0 || height <= 0 || width > FrameWidth * MaxScale || height > FrameHeight * MaxScale) {
            std::snprintf(text, sizeof(text), "Display: screen size %d x %d cannot be used, using 640 x 480\n", width,
                          height);
            logLine(text);
            width = FrameWidth;
            height = FrameHeight;
        }
    }

    const bool fullScreen = settings.card == 1;
    bool set = fullScreen && trySetMode(GFX_AUTODETECT_FULLSCREEN, width, height, depth);
    if (fullScreen && !set)
        logLine("Display: full screen failed, opening a window instead\n");
    if (!set)
        set = trySetMode(GFX_AUTODETECT_WINDOWED, width, height, depth);
    if (!set && (width != FrameWidth || height != FrameHeight))
        set = trySetMode(GFX_AUTODETECT_WINDOWED, FrameWidth, FrameHeight, depth);
    if (!set && depth != 32)
        set = trySetMode(GFX_AUTODETECT_WINDOWED, FrameWidth, FrameHeight, 32);
    if (!set)
        return false;

    // Every bitmap the game makes is 32-bit; the present converts to the screen's depth.
    set_color_depth(32);
    // SCREEN_W and SCREEN_H describe the mode that was really set, which may be a fallback and not
    // the size asked for.
    layout(SCREEN_W, SCREEN_H);
    // presentTo() writes just the picture's rectangle, so the borders keep the black painted here.
    // The colour is made for the screen's depth because the current depth is already 32.
    clear_to_color(screen, makecol_depth(bitmap_color_depth(screen), 0, 0, 0));
    close();
    std::snprintf(text, sizeof(text), "Display: %d x %d x %d %s, picture %d x %d at (%d, %d)\n", SCREEN_W, SCREEN_H,
                  bitmap_color_depth(screen), is_windowed_mode() ? "window" : "full screen", pictureWidth,
                  pictureHeight, pictureX, pictureY);
    // Detail, not a milestone: the start-up log at level 0 stays as it was.
    logWrite(text, 1);
    return true;
}

void Display::layout(int width, int height)
{
    outputWidth = std::max(1, width);
    outputHeight = std::max(1, height);
    // 1920 x 1080 gives min(3, 2) = 2, a picture of 1280 x 960 at (320, 60).
    factor = std::min(outputWidth / FrameWidth, outputHeight / FrameHeight);
    factor = std::min(factor, static_cast<int>(MaxScale));
    if (factor >= 1) {
        pictureWidth = FrameWidth * factor;
        pictureHeight = FrameHeight * factor;
    } else {
        // Smaller than the frame: the largest 4:3 picture that fits.
        factor = 0;
        // Compares the shapes by cross-multiplying, without fractions. For 320 x 200, 153600 is
        // more than 128000, so the height is the limit: 200 rows, 200 * 640 / 480 = 266 columns,
        // and pictureX 27.
        if (outputWidth * FrameHeight <= outputHeight * FrameWidth) {
            pictureWidth = outputWidth;
            // At least 1, because toFrame() divides by the picture's sides.
            pictureHeight = std::max(1, outputWidth * FrameHeight / FrameWidth);
        } else {
            pictureHeight = outputHeight;
            pictureWidth = std::max(1, outputHeight * FrameWidth / FrameHeight);
        }
    }
    pictureX = (outputWidth - pictureWidth) / 2;
    pictureY = (outputHeight - pictureHeight) / 2;
}

void Display::presentTo(BITMAP *frame, BITMAP *target)
{
    if (bitmap_color_depth(target) == 32 && is_memory_bitmap(target)) {
        scaleInto(frame, target, pictureX, pictureY);
        return;
    }
    if (factor == 1 && bitmap_color_depth(frame) == 32) {
        // blit converts to the target's depth on the way.
        blit(frame, target, 0, 0, pictureX, pictureY, FrameWidth, FrameHeight);
        return;
    }
    // Scaled at 32 bits first; blit then converts to the target's depth.
    if (staging && (staging->w != pictureWidth || staging->h != pictureHeight)) {
        // A later layout() can change the picture size, and a staging bitmap of the old size would
        // no longer match the blit below.
        destroy_bitmap(staging);
        staging = nullptr;
    }
    if (!staging)
        staging = create_bitmap_ex(32, pictureWidth, pictureHeight);
    if (!staging) {
        stretch_blit(frame, target, 0, 0, frame->w, frame->h, pictureX, pictureY, pictureWidth, pictureHeight);
        return;
    }
    scaleInto(frame, staging, 0, 0);
    blit(staging, target, 0, 0, pictureX, pictureY, pictureWidth, pictureHeight);
}

void Display::scaleInto(BITMAP *frame, BITMAP *target, int left, int top) const
{
    // The row loops below write through raw line pointers with no clipping, so anything but a
    // whole factor, 32-bit bitmaps and a picture wholly inside the target goes to stretch_blit
    // instead.
    if (factor == 0 || bitmap_color_depth(frame) != 32 || bitmap_color_depth(target) != 32 || left < 0 || top < 0 ||
        left + pictureWidth > target->w || top + pictureHeight > target->h) {
        stretch_blit(frame, target, 0, 0, frame->w, frame->h, left, top, pictureWidth, pictureHeight);
        return;
    }
    if (factor == 1) {
        blit(frame, target, 0, 0, left, top, FrameWidth, FrameHeight);
        return;
    }
#ifdef __SSE2__
    if (factor == 2 || factor == 3) {
        uint32_t *rows[3];
        for (int y = 0; y < FrameHeight; ++y) {
            const uint32_t *from = reinterpret_cast<const uint32_t *>(frame->line[y]);
            // With top 60 and factor 3, frame row 10 fills target rows 90, 91 and 92.
            for (int r = 0; r < factor; ++r)
                rows[r] = reinterpret_cast<uint32_t *>(target->line[top + y * factor + r]) + left;
            if (factor == 2)
                widenRowsSse2<2>(from, rows, FrameWidth);
            else
                widenRowsSse2<3>(from, rows, FrameWidth);
        }
        return;
    }
#endif
    const size_t rowBytes = static_cast<size_t>(pictureWidth) * sizeof(uint32_t);
    for (int y = 0; y < FrameHeight; ++y) {
        const int first = top + y * factor;
        uint32_t *wide = reinterpret_cast<uint32_t *>(target->line[first]) + left;
        widenRow(reinterpret_cast<const uint32_t *>(frame->line[y]), wide, FrameWidth, factor);
        for (int copy = 1; copy < factor; ++copy)
            std::memcpy(reinterpret_cast<uint32_t *>(target->line[first + copy]) + left, wide, rowBytes);
    }
}

void Display::present(BITMAP *frame)
{
    if (!screen)
        return;
    acquire_screen();
    presentTo(frame, screen);
    release_screen();
}

// Clearing the pointer lets this be called again, as open() and the game's shutdown both do.
void Display::close()
{
    if (staging)
        destroy_bitmap(staging);
    staging = nullptr;
}

void Display::toFrame(int screenX, int screenY, float &frameX, float &frameY) const
{
    // Whole pixels of the frame: the one whose scaled block holds the screen position.
    const long long x = static_cast<long long>(screenX - pictureX) * FrameWidth;
    const long long y = static_cast<long long>(screenY - pictureY) * FrameHeight;
    // Integer division rounds toward zero, so positions left of or above the picture are given -1
    // outright before the clamp to the frame. With pictureX 320 and a picture width of 1280,
    // screen x 325 gives 5 * 640 / 1280 = 2.
    long long fx = x >= 0 ? x / pictureWidth : -1;
    long long fy = y >= 0 ? y / pictureHeight : -1;
    fx = std::max(0LL, std::min(fx, static_cast<long long>(FrameWidth - 1)));
    fy = std::max(0LL, std::min(fy, static_cast<long long>(FrameHeight - 1)));
    frameX = static_cast<float>(fx);
    frameY = static_cast<float>(fy);
}

void Display::toScreen(float frameX, float frameY, int &screenX, int &screenY) const
{
    // Adding 0.5 aims at the middle of the scaled block: with pictureX 320 and factor 2, frame x 2
    // gives 320 + floor(2.5 * 2) = 325, which toFrame() maps back to 2.
    screenX = pictureX + static_cast<int>(std::floor((std::floor(frameX) + 0.5) * pictureWidth / FrameWidth));
    screenY = pictureY + static_cast<int>(std::floor((std::floor(frameY) + 0.5) * pictureHeight / FrameHeight));
}
