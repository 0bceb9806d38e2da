#pragma once

#include <memory>
#include <string>

#include "highscores/ScoreView.h"

struct BITMAP;
struct FONT;
struct RGB;

enum OptionKind {
    OptionButton = 1,
    OptionLabel = 2,
    OptionSlider = 3,
    OptionChoice = 4,
    OptionList = 5,
};

// The one widget of the game: menu entries, captions, sliders, switches, the high-score list, the
// help pages and the play screen's Help button. On the title it zooms in when its page opens, floats
// raised above the title water, sinks into it when hidden and ripples it while it bobs.
class Option
{
  public:
    static const int TextSize = 1024;
    static const int ItemCount = 4;
    static const int ItemSize = 30;
    // The largest int: no reveal pending.
    static const int NoRevealPending = 2147483647;

    Option();
    // Frees its pictures and its score view; one owner each, so no copies.
    ~Option();
    Option(const Option &) = delete;
    Option &operator=(const Option &) = delete;

    void init();
    void create(const char *caption, int page, int kind, int x, int y, int w, int h, int value, int zoomDelay);
    void createButton(const char *caption, int page, int x, int y, int w, int h, int value, int zoomDelay);

    void update();
    // Animated draw for the title: scratch is a bitmap of dest's size whose content is destroyed.
    void draw(BITMAP *dest, BITMAP *scratch);
    // The face at its place, without animation (the play screen's Help button).
    void drawFlat(BITMAP *dest);

    void setText(const char *caption);
    void setItem(const char *itemText, int index);
    void selectItem(int index);
    void nextItem();
    int selected() const;
    int clicked();
    bool isDragging() const { return dragging; }
    // The last answer of clicked() was the first of its press: a held button answers every tick,
    // but what must happen once per press (a request to the score service) asks this.
    bool isFreshPress() const { return freshPress; }
    void setSlider(float fraction);
    float slider() const;
    void setContentHeight(int pixels);
    // The rows a score list shows; it draws them and knows nothing else of the scores.
    void setScoreSheet(const ScoreSheet &sheet) { scoreSheet = sheet; }
    bool onPage(int pageNumber) const;
    void sink();
    void freeze();
    void setPicture(const char *path);
    void setCentred(int centre) { centred = centre; }
    void setWrap() { wrap = true; }
    void setSmallFont(int small);
    void startZoom(int delay);

    char text[TextSize];
    int pulseTick;
    int inset;
    int pulseGrowing;
    int x, y;
    int w, h;
    int zoomTick;
    bool shown;
    int hoverColour;
    int zoomInterval;
    int zoomDelay;
    bool zoomStarted;
    int sliderPos;
    int gradR, gradG, gradB;
    int kind;
    FONT *font;
    RGB *palette;
    bool frozen;
    bool frameVisible;
    bool wrap;
    int centred;
    int textRise;
    BITMAP *textLayer;
    BITMAP *canvas;
    BITMAP *frameImage;
    BITMAP *picture;
    int value;
    int page;
    bool zooming;
    bool fading;
    bool fadingOut;
    int alpha;
    int fadeTick;
    bool hoverSoundPlayed;
    bool dragging;
    bool gripHovered;
    bool sinking;
    int selectedItem;
    char items[ItemCount][ItemSize];
    int revealTick;
    int revealDelay;
    int scrollPos;
    int thumbHeight;
    int contentHeight;
    ScoreSheet scoreSheet;
    std::unique_ptr<ScoreView> scoreView;
    // Set when a press was answered, cleared when the button is let go.
    bool pressTaken = false;
    bool freshPress = false;
    float zoomW, zoomH;
    float zoomScale;
    float zoomScaleStep;
    float zoomX, zoomY;
    float zoomY0;
    float zoomSlope;
    int zoomStepsLeft;
    float zoomXStep;

  private:
    // Everything the composed face is made of. Composing it again from the same parts would set
    // every pixel of the canvas to what it already holds, so the canvas is kept instead.
    struct FaceKey {
        const BITMAP *canvas = nullptr, *frameImage = nullptr, *picture = nullptr;
        const FONT *font = nullptr;
        int pictureVersion = 0;
        int kind = 0, w = 0, h = 0;
        bool withFrame = false;
        int gradR = 0, gradG = 0, gradB = 0, bands = 0, shade = 0;
        bool wrap = false;
        int centred = 0, textRise = 0;
        int sliderPos = 0;
        bool knobLit = false;
        // The colour font takes its colours from the palette current when the caption is drawn: the
        // widget's own, made current first (a face without one is never kept).
        const RGB *palette = nullptr;
        std::string text, item;
    };
    // Fills the key in place: its texts keep their room from frame to frame.
    void readFaceKey(FaceKey &key, bool withFrame) const;
    static bool sameFace(const FaceKey &a, const FaceKey &b);
    // The face the canvas holds, and the one this draw asks for.
    FaceKey composedFace, wantedFace;
    bool faceComposed = false;
    // Counts the pictures set, so that a new picture loaded where the old one lay is still seen.
    int pictureVersion = 0;

    bool pointerOver() const;
    void pulse();
    void hoverTest();
    void fade();
    void zoomStep();
    void dragSlider();
    void scrollBar();
    bool holdGrip(bool pointerOver);
    void reveal();
    void mainMenuRule();
    void rippleCorners();

    void composeFace(bool withFrame);
    void chooseGradient();
    void drawGradient();
    void drawListContent();
    void drawFrame();
    void drawCaption();
    void drawWrapped();
    void drawSliderTrack();
    void stampIntoWater();
    // A sunk face where the stamp would be, dimmed and flat, for the detail levels whose water hides it.
    void drawSunkFlat(BITMAP *dest);
};
