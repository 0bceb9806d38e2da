#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct BITMAP;

// The play screen's panels, by slot.
enum HudPanel {
    HudBoardContainer = 0,
    HudBoard = 1,
    HudGoalBar = 2,
    HudScore = 3,
    HudLevel = 4,
    HudTimeBar = 5,
    HudMultiplier = 13,
    HudTimeLabel = 15,
    HudBestChain = 16,
    HudCurrentChain = 17,
    HudTimeDisplay = 18,
};

// The play screen's head-up display: a slowly scrolling tiled background under one transparent sheet
// that holds up to 30 named panels (board container, board, bars, score, level, time and chains).
// Every frame the game redraws the panels' contents, then draw() puts background and sheet on screen.
class GUI
{
  public:
    static const int PanelSlots = 30;
    static const int NameSize = 33;

    // A run of pixels on one row that the rounded frame of a panel sets to one colour.
    struct FrameRun {
        int y, x, length;
        uint32_t colour;
    };

    // What the rounded frame of a panel does to its pixels, framed or plain, recorded by drawing it
    // once; valid for the bitmap size and clipping it was recorded with.
    struct FrameStencil {
        bool recorded = false;
        int w = 0, h = 0, cl = 0, ct = 0, cr = 0, cb = 0;
        std::vector<FrameRun> runs;
    };

    struct Panel {
        BITMAP *bitmap;
        int x, y;
        char name[NameSize];
        bool showName;
        FrameStencil frames[2];
        // What the panel shows, as its drawer named it (see stillShows), with the gradient it was
        // drawn on; forgotten by every drawing into the panel.
        bool contentKnown = false;
        long long content = 0;
        int contentR = 0, contentG = 0, contentB = 0, contentShade = 0, contentBands = 0;
    };

    GUI();
    // Frees the panels and the pictures; one owner each, so no copies.
    ~GUI();
    GUI(const GUI &) = delete;
    GUI &operator=(const GUI &) = delete;

    void init();
    void create(const char *backgroundPath, int w, int h);
    void addPanel(int slot, const char *name, int x, int y, int w, int h);
    void addSubPanel(int slot, int parentSlot, const char *name, int x, int y, int w, int h);
    void addPicturePanel(int slot, const char *name, const char *picturePath, int x, int y, int w, int h);
    void setShowName(int slot, int flag);
    void setColour(int r, int g, int b);
    void fillGradient(int slot);
    void drawFramed(int slot, BITMAP *sprite, int x, int y);
    void drawPanel(int slot);
    void drawInto(int slot, BITMAP *sprite, int x, int y);
    void drawRoundRect(int slot, int x1, int y1, int x2, int y2, int colour);
    // A panel whose whole picture follows from one number (a count, the seconds left) need not be
    // drawn again while it shows that number on the same gradient: markShown after drawing it, and
    // stillShows before drawing it again. The panels so marked must not overlap others.
    void markShown(int slot, long long content);
    bool stillShows(int slot, long long content) const;
    // Both at once: runs draw, which draws the whole panel, unless the panel still shows content.
    template <typename Draw> void redrawUnlessShowing(int slot, long long content, Draw draw)
    {
        if (stillShows(slot, content))
            return;
        draw();
        markShown(slot, content);
    }
    void update();
    void draw(BITMAP *dest);
    // The same frame as draw() the way the library's sprite calls make it; the reference for tests.
    void drawPlain(BITMAP *dest);

    int colourR, colourG, colourB;
    int tileW, tileH;
    int scrollX, scrollY;
    int scrollTick;
    BITMAP *panelSheet;
    BITMAP *tile;
    BITMAP *composition;
    std::unique_ptr<Panel> panels[PanelSlots];
    // The tile has no mask pixels, so tiling it covers the whole composition every frame.
    bool tileOpaque;
    // Off, every panel's rounded frame is drawn with the library's lines and arcs each time (the
    // reference for tests); on, from a stencil recorded the first time.
    bool frameStencils = true;

  private:
    Panel *panelAt(int slot) const;
    int gradientBands() const;
    int gradientShade() const;
    bool freeSlot(int slot) const;
    Panel *newPanel(int slot, BITMAP *bitmap, const char *name, int x, int y);
    void cutCornersAndName(Panel *panel, bool framed);
    static void drawFrame(BITMAP *bitmap, bool framed);
    static bool stencilFits(const FrameStencil &stencil, const BITMAP *bitmap);
    static void recordStencil(FrameStencil &stencil, BITMAP *bitmap, bool framed);
    bool composesOnRows(BITMAP *dest) const;
};
