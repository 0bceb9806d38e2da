#pragma once

#include <cstdint>

struct BITMAP;
struct RGB;

// Which versions the pixel loops take: plain C++, four pixels at a time (SSE2) or eight (AVX2). All
// give the same pixels. The best the processor has is asked once; VIVIDURA_PIXEL_PATH=plain|sse2|avx2
// at start-up chooses a lower one, so that every version can be compared and timed on one machine.
enum class PixelPath { Plain, Sse2, Avx2 };

PixelPath bestPixelPath();
PixelPath pixelPath();
// Never above what the processor has: asking for more takes the best there is.
void setPixelPath(PixelPath path);
const char *pixelPathName(PixelPath path);

// Whether the pixel loops take their AVX2 versions (the processor has it and the path allows it).
bool hasAvx2();
// Whether they take at least the four-pixel versions.
bool usesSse2();

// Loading and creating bitmaps: each stops the game with a message when it fails.
BITMAP *loadBitmapChecked(const char *path);
BITMAP *createBitmapChecked(int width, int height);
BITMAP *createSubBitmapChecked(BITMAP *parent, int x, int y, int width, int height);

// Outline of a rectangle with quarter-circle corners of radius r.
void drawRoundedRect(BITMAP *bitmap, int x1, int y1, int x2, int y2, int r, int colour);

// Blends a source rectangle onto dst with opacity alpha (0..255), skipping mask pixels. At 32 bits
// it works on the pixel rows directly; other depths fall back to draw_trans_sprite with the
// caller's blender. No clipping: the rectangle must lie inside both bitmaps.
void translucentBlit(BITMAP *src, int srcX, int srcY, BITMAP *dst, int dstX, int dstY, int width, int height,
                     int alpha);

// draw_sprite with the same clipping and the same pixels, done on the rows when both bitmaps are
// 32-bit memory bitmaps (the library's loop is several times slower); otherwise the library's.
void drawMaskedSprite(BITMAP *target, BITMAP *sprite, int x, int y);

// One row of draw_sprite at 32 bits: every source pixel but the mask colour replaces the target's.
void copyRowMasked(const uint32_t *from, uint32_t *to, int width);

// draw_trans_sprite under the translucency blender at level (set_trans_blender(_, _, _, level)),
// with the same pixels; the caller still selects the blender for the fallback.
void drawTransSprite(BITMAP *target, BITMAP *sprite, int x, int y, int level);

// draw_lit_sprite under the translucency blender towards colour (what set_trans_blender(r, g, b, _)
// with colour = makecol(r, g, b) selects), with the same pixels; the sprite may be the target itself.
// The caller still selects the blender, which the fallback for other bitmaps uses.
void drawLitSprite(BITMAP *target, BITMAP *sprite, int x, int y, int colour, int level);

// rectfill in DRAW_MODE_TRANS under the translucency blender at level, with the same pixels (each
// moves towards colour, mask-coloured ones too); the caller still selects the blender for the
// library's fallback on other bitmaps.
void drawTranslucentRect(BITMAP *target, int x1, int y1, int x2, int y2, int colour, int level);

// line in DRAW_MODE_TRANS under set_trans_blender(0, 0, 0, level) with the same pixels, without the
// library's pixel-by-pixel dispatch on 32-bit memory bitmaps; otherwise the library's, with that
// blender set.
void drawTranslucentLine(BITMAP *target, int x1, int y1, int x2, int y2, int colour, int level);

// set_palette, skipped when that palette is current already at the current colour depth (the
// colour fonts draw from it).
void usePalette(const RGB *palette);

// clear_to_color with the same pixels: fills the clipping rectangle.
void clearToColour(BITMAP *bitmap, int colour);

// stretch_sprite with the same pixels, done on the rows when both bitmaps are 32-bit memory bitmaps;
// otherwise the library's. Which source pixel lands where is read from the library itself once per
// geometry (sizes, place, target clip) and kept, so use it for stretches repeated every frame.
void stretchMaskedSprite(BITMAP *target, BITMAP *sprite, int x, int y, int w, int h);

// Ends the process the way every fatal resource failure does: exit status 0. A hook set beforehand
// runs first; the tests set one that throws, so that a test reaching a fatal error fails instead of
// ending its process as a success.
[[noreturn]] void fatalExit();
void setFatalExitHook(void (*hook)());
