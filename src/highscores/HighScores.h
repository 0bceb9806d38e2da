#pragma once

#include <string>
#include <vector>

#include "highscores/HighScoreEntry.h"

struct BITMAP;
struct RGB;
class Firework;
class OnlineRequest;

// The local table of 20 rows kept in "./data/hsc", the online table of 100 rows fetched from the
// score service, the game-over screen with its name entry and fireworks, and the table pictures of
// the title's high-score view.
class HighScores
{
  public:
    static constexpr int LocalRows = 20;
    static constexpr int OnlineRows = 100;
    static constexpr int FireworkCount = 100;
    static constexpr int RecordSize = 32;
    static constexpr int RowHeight = 32;
    static constexpr int TableWidth = 500;
    static constexpr int TableHeight = 3300;
    static const char *const ScoreFile;
    static const char *const VersionText;
    // Online rows under this name carry data for the service, not a player: they are never shown.
    static const char *const HiddenRowName;

    // One text row of a table picture.
    struct TableLine {
        int y;
        int rank;
        const char *name;
        int score;
        bool showScore;
        bool player;
    };

    HighScores();

    void clearTables();
    void loadLocal();
    bool saveLocal();
    void sortLocal();
    int localRank(int score) const;
    int onlineRank(int score) const;
    bool beatsOnline(int score) const;
    void release();

    void requestTable();
    void requestVersion();
    void submit();
    void parseOnline(const char *text);
    // The submission address for the current game: name and score as sent, with their check value.
    std::string submissionUrl() const;
    // A version answer of the service accepts this program.
    static bool isCurrentVersion(const char *response);
    // Points of the game in progress.
    static int currentScore();

    void update();
    void updateGameOver();
    void handleInput();
    void drawGameOver(BITMAP *target);
    void drawLocal(BITMAP *dest, int y, int margin);
    void drawOnline(BITMAP *dest, int y, int margin);
    void drawLocalEntry(BITMAP *dest, int y, int margin, int row);
    void drawOnlineEntry(BITMAP *dest, int y, int margin, int row);

    // The rows the four table pictures show, in drawing order.
    std::vector<TableLine> localLines() const;
    std::vector<TableLine> onlineLines() const;
    std::vector<TableLine> localEntryLines(int row) const;
    std::vector<TableLine> onlineEntryLines(int row) const;

    HighScoreEntry &localRow(int i) { return entries[i]; }
    HighScoreEntry &onlineRow(int k) { return entries[LocalRows + k]; }
    const HighScoreEntry &localRow(int i) const { return entries[i]; }
    const HighScoreEntry &onlineRow(int k) const { return entries[LocalRows + k]; }

    Firework *fireworks[FireworkCount] = {};
    HighScoreEntry entries[LocalRows + OnlineRows];
    OnlineRequest *requester = nullptr;
    bool tableRequested = false;
    bool versionRequested = false;
    bool versionOk = true;
    int blinkTick = 0;
    int blinkOn = 0;
    int blinkPeriod = 0;
    int scrollTick = 0;
    int fireworkTick = 0;
    BITMAP *tableBitmap = nullptr;

  private:
    void takeResponse();
    void addOnlineRowLine(std::vector<TableLine> &lines, int k, int y, int rank) const;
    void drawLines(const std::vector<TableLine> &lines, RGB *rowPalette, bool withHeadings);
    void showLoading(const char *text);
};
