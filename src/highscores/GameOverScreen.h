#pragma once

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
    // Name used for a score saved before any name was typed.
    static const char *const UnnamedPlayer;

    GameOverScreen(ScoreTable &local, OnlineScores &online);
    ~GameOverScreen();
    GameOverScreen(const GameOverScreen &) = delete;
    GameOverScreen &operator=(const GameOverScreen &) = delete;

    // A lost game has just ended: its score is waiting to be saved.
    void begin();
    // Every tick in every state: the name cursor blinks.
    void updateCursor();
    // Every tick while the screen is up: fireworks, the place reached, the scroll and the keys.
    void update();
    void handleInput();
    void draw(BITMAP *target);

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

    Firework *fireworks[FireworkCount] = {};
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

    ScoreTable &local;
    OnlineScores &online;
    ScoreView table;
    bool saved = true;
    std::string saveFailure;
};
