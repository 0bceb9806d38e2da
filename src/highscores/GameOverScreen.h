#pragma once

#include <memory>
#include <string>
#include <vector>

#include "highscores/ScoreView.h"

struct BITMAP;
class Firework;
class OnlineScores;
class ScoreTable;

// The screen after a lost game: the last picture of play darkened, fireworks, the heading of the
// place reached, the table scrolling to the player's row and the name being typed. Enter saves
// the score (and sends it when it earns an online place) and goes back to the title.
class GameOverScreen
{
  public:
    static constexpr int FireworkCount = 100;
    // Room for the typed name, its terminator included.
    static constexpr int NameSize = 20;
    // The places the picture keeps: its own size and the table's.
    static constexpr int TableWidth = 500;
    static constexpr int TableHeight = 320;
    static constexpr int TableX = 70;
    static constexpr int TableY = 100;
    // Name used for a score saved before any name was typed.
    static const char *const UnnamedPlayer;

    // The place the score earns, looked at again every tick while the screen is up.
    enum class Place { None = 0, Local = 1, Online = 2 };

    GameOverScreen(ScoreTable &local, OnlineScores &online);
    ~GameOverScreen();
    GameOverScreen(const GameOverScreen &) = delete;
    GameOverScreen &operator=(const GameOverScreen &) = delete;

    // A lost game has just ended: its score is waiting to be saved, the table starts at its top as
    // a local high score, and the last frame of play (when given) becomes the picture behind it.
    // The name typed at an earlier game over stays.
    void begin(BITMAP *lastFrame = nullptr);
    // Every tick in every state: the name cursor blinks.
    void updateCursor();
    // Every tick while the screen is up: fireworks, the place reached, the scroll and the keys.
    void update();
    void handleInput();
    // The texts, fireworks and table over what target already shows.
    void draw(BITMAP *target);
    // The whole screen: the last frame of play dimmed, then what draw() adds over it, then the
    // table picture.
    void drawScreen(BITMAP *target);

    // Saves the score on the screen, if it earns a place and is not saved yet, with the name typed
    // so far. Leaving the game by any path calls it, so a high score is never thrown away.
    void savePendingScore();

    // The rows of the game-over tables, the player's row inserted before table row `row`.
    std::vector<ScoreLine> localEntryLines(int row) const;
    std::vector<ScoreLine> onlineEntryLines(int row) const;

    // Why the last save failed, shown on the screen; empty when it did not.
    const std::string &saveMessage() const { return saveFailure; }
    bool scoreSaved() const { return saved; }
    bool cursorShown() const { return blinkOn != 0; }
    ScoreView &view() { return table; }
    Place place() const { return placeKind; }
    // The table row the player's score goes into, and how far the table has scrolled toward it.
    int placeRow() const { return row; }
    int scrollOffset() const { return scroll; }
    const char *playerName() const { return name; }
    int nameLength() const { return typedLength; }
    // Stands for the typing (fixtures): the name as if typed, cut to NameSize - 1 characters.
    void setPlayerName(const char *text);
    BITMAP *tablePicture() const { return tableBitmap; }
    BITMAP *lastFrame() const { return snapshot; }

    std::unique_ptr<Firework> fireworks[FireworkCount];
    int blinkTick = 0;
    int blinkOn = 0;
    int blinkPeriod = 0;
    int scrollTick = 0;
    int fireworkTick = 0;

  private:
    bool save(const char *name);
    void leave();
    void updateOutcome();
    void drawBackdrop(BITMAP *target) const;
    // Everything draw() puts over the dimmed picture.
    void drawOverDimmed(BITMAP *target);

    ScoreTable &local;
    OnlineScores &online;
    ScoreView table;
    BITMAP *tableBitmap = nullptr;
    BITMAP *snapshot = nullptr;
    // The snapshot as the screen shows it, dimmed once when it is taken rather than every frame.
    BITMAP *dimmedSnapshot = nullptr;
    Place placeKind = Place::None;
    int row = 0;
    int scroll = 0;
    char name[NameSize] = {};
    int typedLength = 0;
    bool saved = true;
    std::string saveFailure;
};
