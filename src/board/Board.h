#pragma once

#include <memory>

struct BITMAP;
class Flonket;
class Bonus;
class Option;
class ProgressBar;

// The playing field: a square grid of n x n flonkets on a 365 x 365 canvas, with the rules of play,
// the 25 bonus objects, the six-slot item inventory, its own goal bar and the Help button.
// Board coordinates are the pointer position minus 20 on each axis.
class Board
{
  public:
    static const int MaxSize = 30;
    static const int Storage = 40;
    static const int BonusCount = 25;
    static const int SlotCount = 6;
    // Board coordinates are screen coordinates less this offset.
    static const int ScreenOffset = 20;

    Board();
    // Frees the pieces, the items, the goal bar, the Help button and the pictures; one owner each,
    // so no copies.
    ~Board();
    Board(const Board &) = delete;
    Board &operator=(const Board &) = delete;

    void load(int width, int height, int margin);
    void setLevel(int level);
    unsigned char newLevel(int count, float target, int ticks);
    void restartClock();
    void update();
    void draw();
    void drawHelp(BITMAP *bitmap);
    void drawBonuses(BITMAP *bitmap);

    BITMAP *canvas() const { return canvasBitmap; }
    bool isRunning() const { return running != 0; }
    int gridSize() const { return size; }
    int cellSize() const { return cell; }
    float target() const { return targetShare; }
    void setTarget(float t);
    // The chain being built and the longest of the game so far.
    int chainLength() const { return chain; }
    int bestChainLength() const { return bestChain; }
    void resetBestChain() { bestChain = 0; }
    // Ticks played in this level, and their share of its time.
    int elapsedTicks() const { return elapsed; }
    float timeUsedShare() const { return timeShare; }
    // The green flash of the Ultima item: it sinks every piece, then the level ends.
    void startFlash() { flash = 1; }
    bool isFlashing() const { return flash != 0; }
    int flashStrength() const { return flashAlpha; }
    // Where the item in an inventory slot is drawn, on the screen.
    int slotLeft(int slot) const { return slotX[slot]; }
    int slotTop(int slot) const { return slotY[slot]; }

    int columnAt(int x, int y) const;
    int rowAt(int x, int y) const;
    void paintPiece(BITMAP *bitmap, int index, float r, float g, float b, float alpha);
    Flonket *piece(int column, int row) const { return grid[column][row].get(); }

    // Rules of play.
    void addChain(int points);
    void sinkAt(int column, int row);
    // The score multiplier of the level being played: one more every five levels.
    static int multiplier();
    // Ends the chain being built: the next touch starts again from nothing.
    void breakChain();
    static const char *comboWord(int step);

    // Bonus items and the inventory.
    void useItem();
    void rotateItems();
    int freeSlot() const;
    void putItem(int slot, Bonus *bonus);
    void clearItems();
    void killBonuses();
    void maybeSpawnBonus(int level, int x, int y);
    unsigned char placeClocks(int n);

    // What the tests and the views read of a level under way.
    float shareSunk() const { return shareUnder; }
    int chainBasePoints() const { return chainBase; }
    int chainStepPoints() const { return chainStep; }
    int flashReach() const { return flashRadius; }
    bool flashPeaked() const { return flashPeak != 0; }
    int pieceLevel() const { return level; }
    int timeLimitTicks() const { return timeLimit; }
    int levelStartTick() const { return startTick; }
    int pieceGap() const { return gap; }
    bool goalWaiting() const { return goalPending != 0; }
    Option *helpWidget() const { return helpButton.get(); }
    ProgressBar *goalBar() const { return progress.get(); }
    Bonus *bonus(int index) const { return bonuses[index].get(); }
    // The item in an inventory slot, or null.
    Bonus *item(int slot) const { return items[slot]; }

    // Fixtures and benchmarks only: a state that play would reach, set without the play.
    void setChainForTest(int length, int base, int step);
    void setBestChainForTest(int length) { bestChain = length; }
    void setFlashForTest(int strength, int reach, int startedTick);
    void stopForTest();

  private:
    unsigned char running = 0;
    float shareUnder = 0.0f;
    int chain = 0;
    int bestChain = 0;
    int chainBase = 0;
    int chainStep = 0;
    int elapsed = 0;
    unsigned char flash = 0;
    int flashAlpha = 0;
    int size = 0;
    unsigned char flashPeak = 0;
    int flashRadius = 0;
    int flashTick = 0;
    std::unique_ptr<Option> helpButton;
    int level = 0;
    int timeLimit = 0;
    int startTick = 0;
    int gap = 0;
    std::unique_ptr<ProgressBar> progress;
    unsigned char goalPending = 0;
    std::unique_ptr<Bonus> bonuses[BonusCount];
    Bonus *items[SlotCount] = {};
    float timeShare = 0.0f;
    int slotX[SlotCount] = {445, 505, 565, 445, 505, 565};
    int slotY[SlotCount] = {280, 280, 280, 340, 340, 340};
    BITMAP *typeImages[4] = {};
    BITMAP *pieceImage = nullptr;
    std::unique_ptr<Flonket> grid[Storage][Storage];
    int inputTick = 0;
    int cell = 0;
    int width = 0;
    int height = 0;
    int margin = 0;
    // The share under water the level asks for (read through target()).
    float targetShare = 0.0f;
    unsigned char buttonHeld = 0;
    // The width x height picture the board draws into (read through canvas()).
    BITMAP *canvasBitmap = nullptr;

    void pollItemButtons();
    void levelCleared();
    void timeUp();
    void gameOver();
    void stepFlash();
    void checkHelp();
};
