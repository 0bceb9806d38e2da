/*
 * Joins the local table, the online table and the game-over screen, and turns table rows into
 * lines for a score list. update() moves the online exchange forward, so requested answers reach
 * the rows only through it. The line builders read the rows held at that moment.
 */
#include "highscores/HighScores.h"

#include <cstring>

#include "app/Game.h"
#include "app/Settings.h"

namespace
{

// The first row of a table picture sits below its headings.
const int FirstRowY = 64;

} // namespace

// gameOver keeps references to both tables, so they must stay declared before it: members are
// built in that order and destroyed in reverse.
HighScores::HighScores() : gameOver(local, online) {}

void HighScores::beginGameOver(BITMAP *lastFrame)
{
    gameOver.begin(lastFrame);
    online.requestTable();
}

void HighScores::update()
{
    logWrite("HSC update() called!\n", 2);
    online.update();
    gameOver.updateCursor();
    logWrite("HSC update() DONE!\n", 3);
}

void HighScores::updateGameOver()
{
    gameOver.update();
}

std::vector<ScoreLine> HighScores::localLines() const
{
    std::vector<ScoreLine> lines;
    for (int i = 0; i < LocalRows; ++i) {
        const HighScoreEntry &entry = local.row(i);
        // A row with score 0 is skipped but keeps its slot: index 2 still draws two row heights
        // below FirstRowY as place 3.
        if (entry.score != 0)
            lines.push_back({FirstRowY + ScoreView::RowHeight * i, i + 1, entry.name, entry.score, true, false});
    }
    return lines;
}

std::vector<ScoreLine> HighScores::onlineLines() const
{
    std::vector<ScoreLine> lines;
    for (int k = 0; k < OnlineRows; ++k) {
        const HighScoreEntry &entry = online.row(k);
        if (entry.score == 0 || entry.score == HighScoreEntry::UnreachableScore ||
            std::strcmp(entry.name, OnlineScores::HiddenRowName) == 0)
            continue;
        lines.push_back(
            {FirstRowY + ScoreView::RowHeight * k, k + 1, entry.name, entry.score, entry.name[0] != '\0', false});
    }
    return lines;
}

ScoreSheet HighScores::scoreSheet(bool onlineView) const
{
    ScoreSheet sheet;
    sheet.headings = true;
    if (!onlineView) {
        sheet.lines = localLines();
        sheet.lowestOffset = ScoreView::LocalOffsetLimit;
        if (sheet.lines.empty())
            sheet.notice = "No scores yet";
        return sheet;
    }
    sheet.lines = onlineLines();
    // Switched-off scores win over any rows held. The failure notice needs an empty list, so a
    // table received earlier still shows after a failed reload.
    if (!settings || settings->allow_online == 0)
        sheet.notice = "Online scores are off";
    else if (sheet.lines.empty() && online.tableFailed())
        sheet.notice = "The online table could not be loaded";
    return sheet;
}
