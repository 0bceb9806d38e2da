#pragma once

#include <climits>
#include <string>
#include <vector>

struct BITMAP;
struct FONT;
struct RGB;

// One text row of a table picture.
struct ScoreLine {
    int y;
    int rank;
    std::string name;
    int score;
    bool showScore;
    // The row being typed on the game-over screen: its own colours and the cursor.
    bool player;
};

// What a table picture shows: its rows, the palettes it is drawn in, and a line said in place of
// the rows when there are none to show.
struct ScoreSheet {
    std::vector<ScoreLine> lines;
    bool headings = false;
    std::string notice;
    // A view offset further up than this is held here, so a short table is not scrolled away.
    int lowestOffset = INT_MIN;
};

// Draws a table at full size into a 500 x 3300 picture (rows 32 pixels apart) and scales that into
// the view it belongs to: the title's score list or the game-over table.
class ScoreView
{
  public:
    static constexpr int Width = 500;
    static constexpr int Height = 3300;
    static constexpr int RowHeight = 32;
    // Local tables are never scrolled further up than this.
    static constexpr int LocalOffsetLimit = -1100;

    ScoreView();
    ~ScoreView();
    ScoreView(const ScoreView &) = delete;
    ScoreView &operator=(const ScoreView &) = delete;

    // rowPalette colours the rows and headings, playerPalette the player's row.
    void draw(BITMAP *dest, int y, int margin, const ScoreSheet &sheet, FONT *font, RGB *rowPalette, RGB *playerPalette,
              bool cursorShown);

    BITMAP *picture() const { return bitmap; }

  private:
    BITMAP *bitmap = nullptr;
};
