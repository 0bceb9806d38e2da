#pragma once

struct BITMAP;

// What a chooser card does to the next level; 0 while no card is taken.
enum CardKind {
    CardNone = 0,
    CardLoseOneSecond = 1,
    CardExtraRow = 2,
    CardOneMorePercent = 3,
    CardLoseTwoSeconds = 4,
    CardLoseFourSeconds = 5,
    CardTwoMorePercent = 6,
    CardThreeMorePercent = 7,
    CardTwoExtraRows = 8,
    CardGainOneSecond = 9,
    CardOneLessPercent = 10,
    CardPoints = 11,
    CardMaxed = 12,
    CardHidden = 13,
};

// Caption of a card kind as the chooser shows it; empty for 0 and for unknown kinds.
const char *cardCaption(int kind);

// The level-complete chooser: a panel with six cards that slides in over the darkened play screen.
// Three cards are face down, three are the mild handicaps face up. The player clicks one, it grows in
// the middle of the screen, the hidden ones turn over and the panel slides out; the Game reads the
// card taken from result() and applies it.
class Penalty
{
  public:
    static constexpr int Places = 6;
    static constexpr int KindCount = 14;
    static constexpr int CardSize = 32;

    Penalty() = default;
    ~Penalty();
    Penalty(const Penalty &) = delete;
    Penalty &operator=(const Penalty &) = delete;

    void load();
    void open(int x, int y);
    void deal();
    int drawHidden() const;
    void setTarget(int x, int y);
    int result() const { return chosenKind; }
    int panelX() const { return panelLeft; }
    // Forgets a taken card: the grown card back at its place, no card held, clicks taken again.
    void reset();
    void update();
    void draw(BITMAP *target) const;
    void click(int x, int y);
    void hover(int x, int y);

    // Whether the point lies strictly inside the 32 x 32 card at place i.
    bool hits(int place, int x, int y) const;

    BITMAP *panel = nullptr;
    BITMAP *placeImage[Places] = {};
    BITMAP *kindImage[KindCount] = {};
    // The same strips drawn large, loaded when a card of that kind is first taken.
    BITMAP *largeImage[KindCount] = {};
    int frame[Places] = {};
    int frameCount[Places] = {};
    int placeX[Places] = {};
    int placeY[Places] = {};
    int panelLeft = 0; // panelX() reads it
    int panelY = 0;
    int targetX = 0;
    int targetY = 0;
    int panelW = 0;
    int panelH = 0;
    int zoomW = 32;
    int zoomH = 32;
    int zoomPlace = -1;
    int savedX = 0;
    int savedY = 0;
    int heldPlace = -1;
    bool taken = false;
    bool buzzed = false;
    bool hovering = false;
    int lastMoveTick = 0;
    int lastHoverTick = 0;
    int chosenKind = CardNone; // result() reads it
    int caption = CardNone;
    int placeKind[Places] = {};

  private:
    void showFace(int place, int kind, int frames);
    BITMAP *largeFor(BITMAP *strip) const;
    void loadLarge(BITMAP *strip);
    void slide(int &position, int target);
};
