#pragma once

#include <string>
#include <vector>

#include "highscores/GameOverScreen.h"
#include "highscores/OnlineScores.h"
#include "highscores/ScoreTable.h"
#include "highscores/ScoreView.h"

// The game's high scores: the local table and its file, the online table and its exchange, and the
// game-over screen that offers a place in them. The title's score list is handed the rows of
// scoreSheet() to draw.
class HighScores
{
  public:
    static constexpr int LocalRows = ScoreTable::Rows;
    static constexpr int OnlineRows = OnlineScores::Rows;

    HighScores();

    void loadLocal() { local.load(); }
    void requestTable() { online.requestTable(); }
    void requestVersion() { online.requestVersion(); }
    // A lost game has ended: the game-over screen opens over the last frame of play (when given)
    // and the online table is fetched.
    void beginGameOver(BITMAP *lastFrame = nullptr);
    // Saves the score of the game-over screen if it earns a place and is not saved yet, with the
    // name typed so far ("bad_data" if none).
    void savePendingScore() { gameOver.savePendingScore(); }

    // Every tick, first thing in every state.
    void update();
    // The game-over screen's keys and fireworks, while it is up.
    void updateGameOver();
    void drawGameOver(BITMAP *target) { gameOver.draw(target); }
    // The game-over screen whole, over its picture of the last frame of play.
    void drawGameOverScreen(BITMAP *target) { gameOver.drawScreen(target); }

    // What the title's score list shows: the online table or the local one, or a line that says
    // why there is nothing to show.
    ScoreSheet scoreSheet(bool onlineView) const;
    std::vector<ScoreLine> localLines() const;
    std::vector<ScoreLine> onlineLines() const;

    ScoreTable &localTable() { return local; }
    OnlineScores &onlineTable() { return online; }
    GameOverScreen &gameOverScreen() { return gameOver; }
    const ScoreTable &localTable() const { return local; }
    const OnlineScores &onlineTable() const { return online; }

  private:
    ScoreTable local;
    OnlineScores online;
    GameOverScreen gameOver;
};
