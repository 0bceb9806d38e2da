#pragma once

#include <string>
#include <vector>

#include "HeadlessTest.h"
#include "highscores/HighScores.h"

// A fresh HighScores over the real game data, with the globals it reads reset: no score, level 1,
// an empty name, online scores off, and a keyboard fed by type().
class HighScoresFixture : public HeadlessTest
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // One 32-byte record of the score file.
    static std::string record(const std::string &name, int score, float version, int level);
    static std::string records(const std::vector<int> &scores);
    void setLocalScores(const std::vector<int> &scores);
    // Online rows named O<score>; the rest stay empty (unreachable).
    void setOnlineScores(const std::vector<int> &scores);
    static void setScore(int points);
    // Queues characters for the key buffer, as the keyboard would.
    static void type(const std::string &text);
    static void typeCode(int code);
    // One tick of the game's clock and the high-score update.
    void tick(int count = 1);
    std::vector<int> localScores() const;
    HighScoreEntry &localRow(int i) { return scores->localTable().row(i); }
    HighScoreEntry &onlineRow(int k) { return scores->onlineTable().row(k); }
    ScoreTable &local() { return scores->localTable(); }
    OnlineScores &online() { return scores->onlineTable(); }
    GameOverScreen &screen() { return scores->gameOverScreen(); }

    HighScores *scores = nullptr;
};
