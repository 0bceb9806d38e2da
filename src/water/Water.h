#pragma once

#include <cstdint>

#include "app/Resources.h"

struct BITMAP;

// The animated water behind the board and behind the title: a ripple height field stepped once per
// tick refracts a still picture (under-water texture, sunk pieces, translucent surface texture); each
// refracted frame is blended over the previous ones and stretched onto the target.
// The grids are fixed at their largest size inside the object, so stepping and drawing never allocate.
class Water
{
  public:
    static constexpr int GridSize = 400;
    static constexpr int TableSize = 512;
    static constexpr int MaxStrength = 5000;

    Water();
    Water(const char *underPath, const char *surfacePath);
    ~Water();
    Water(const Water &) = delete;
    Water &operator=(const Water &) = delete;

    void setTextures(const char *underPath, const char *surfacePath);
    // Sizes the picture for a level (MEDIUM always uses 100 x 100); ripples carry over.
    void create(int width, int height, int damper, int smooth, int trailAlpha);
    void setSurfaceAlpha(int alpha);
    void clearLayer();
    // Leaves a sunk piece's image in the water; grid units.
    void stamp(BITMAP *sprite, int x, int y, int w, int h);
    // Sets one height cell of grid 0, which becomes a ripple at the next step.
    void disturb(int x, int y, int strength);
    void update();
    void draw(BITMAP *target);

    // Recomposes the still picture and caches its colours for the refraction.
    void refresh();
    void compose();
    void refract();
    // The same refraction one pixel at a time: the reference for the wide one.
    void refractPlain();

    // Cell (x, y) of a height grid or of the colour cache.
    static int cell(int x, int y) { return x * GridSize + y; }
    // A height grid to read or change freely; the next step looks at all of it again.
    int16_t *grid(int index);
    int16_t *newestGrid() { return grid(current ? 1 : 0); }
    const int16_t *heights(int index) const { return heightGrid[index]; }

    BITMAP *workBitmap = nullptr;
    BITMAP *boardLayer = nullptr;
    int width = 0;
    int height = 0;
    int lastTick = 100;
    int refractionTable[TableSize];
    int clipWidth = 0;
    int clipHeight = 0;
    uint32_t colourGrid[GridSize * GridSize];
    bool current = false;
    int surfaceAlpha = 0;
    int trailAlpha = 0;
    BITMAP *underTexture = nullptr;
    BITMAP *surfaceTexture = nullptr;
    BITMAP *scratchBitmap = nullptr;
    BITMAP *outputBitmap = nullptr;
    // The still picture as compose() last made it, reused until one of its inputs changes; only kept
    // when the under-water texture covers the whole picture (no mask pixels), since otherwise the
    // previous frame shows through it.
    BITMAP *stillBitmap = nullptr;
    bool stillCurrent = false;
    int damper = 0;
    int smooth = 0;

  private:
    static constexpr int UnknownHeight = -1;

    void buildRefractionTable();
    // With a target (see copiesRowByRow) each band of rows is blended and copied onto it as soon as
    // it is refracted. With blending, the trail blend follows (see outputSettled).
    void refractRows(PixelPath path, BITMAP *target = nullptr, bool blending = false);
    // The trail blend of one row of the work bitmap into the output, skipped where it would change
    // nothing.
    void blendRow(int y);
    // The refraction pixel by pixel over columns firstColumn..columns - 1 of rows firstRow..endRow - 1.
    void refractPlainColumns(BITMAP *still, const int16_t *heights, const int *shiftBySlope, int firstColumn,
                             int columns, int firstRow, int endRow);
    // The trail blend of rows firstRow..endRow - 1 and their masked copy onto the target.
    void blendAndCopyRows(BITMAP *target, int firstRow, int endRow);
    // Whether Water::draw can blend and copy onto the target in one pass over the rows.
    bool copiesRowByRow(BITMAP *target) const;
    // Where the still picture is: its cache, or the work bitmap after composing it there.
    BITMAP *stillPicture();
    // Copies the still picture's pixels outside the refracted area into the work bitmap.
    void copyUnrefracted(BITMAP *still, int columns, int rows);
    void step(int newestIndex);
    static int largestInArea(const int16_t *grid, int firstColumn, int lastColumn, int firstRow, int lastRow);

    // Composes the cached still picture again over one rectangle, where a stamp changed the layer.
    void composeArea(int left, int top, int right, int bottom);
    // Forgets which rows of the work bitmap hold the still colours (see stillRowsHeld) and which
    // rows of the output are settled (see outputSettled).
    void forgetHeldRows();

    int16_t heightGrid[2][GridSize * GridSize];
    // For each group of eight refracted columns (the wide refraction's groups, from column 1), the
    // rows whose eight pixels the work bitmap holds with the cached still picture's colours, copied
    // there by a frame that found them calm; a calm row found here again needs no copy. Only the
    // wide refraction keeps it: every other writer of those pixels forgets it, and so does compose().
    uint8_t stillRowsHeld[GridSize / 8][GridSize] = {};
    bool stillRowsRecorded = false;
    // The refracted area the record was made for.
    int heldColumns = 0;
    int heldRows = 0;
    // Where the frame being drawn keeps the record: the rows of the work bitmap it wrote with
    // colours other than those already there (rows of groups not found in stillRowsHeld).
    bool tracksRows = false;
    uint8_t workRowChanged[GridSize] = {};
    // The output rows the last trail blend left unchanged: while their work rows stay as they are,
    // blending them again changes nothing. Only Water::draw writes the output and keeps this.
    uint8_t outputSettled[GridSize] = {};
    bool outputRowsRecorded = false;
    int settledAlpha = 0;
    // The largest height magnitude of each grid over columns 0..boundColumns and rows 0..boundRows,
    // or UnknownHeight; it lets the step use 16-bit arithmetic when nothing can overflow.
    int largestHeight[2];
    int boundColumns = 0;
    int boundRows = 0;
    void destroyBitmaps();
};
