// data/hsc may be cut short, grown or garbled: any bytes load into a sorted local table, and a
// save after it writes a file that loads back to the same table.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "FuzzSupport.h"
#include "app/Game.h"
#include "highscores/HighScores.h"
#include "level/Score.h"

namespace
{

void checkTable(const HighScores &table)
{
    for (int i = 0; i < HighScores::LocalRows; ++i) {
        const HighScoreEntry &row = table.localRow(i);
        if (std::memchr(row.name, '\0', sizeof(row.name)) == nullptr)
            std::abort();
        if (i > 0 && table.localRow(i - 1).score < row.score)
            std::abort();
    }
}

using Row = std::tuple<int, int, std::string>;

std::vector<Row> positiveRows(const HighScores &table)
{
    std::vector<Row> rows;
    for (int i = 0; i < HighScores::LocalRows; ++i) {
        const HighScoreEntry &row = table.localRow(i);
        if (row.score > 0)
            rows.emplace_back(row.score, row.level, row.name);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static HighScores *table = nullptr;
    if (!table) {
        fuzzing::loadGameData();
        game.score = new Score;
        table = new HighScores;
    }
    fuzzing::writeFile(HighScores::ScoreFile, data, size);
    table->loadLocal();
    checkTable(*table);

    // The lowest possible score beats no row and is never written, so the file then holds exactly
    // the rows just loaded. The placement rule may let a low record push out a row within 10 points
    // above it, so only a table of positive scores must come back whole (in any order among equal
    // scores).
    game.score->score = INT_MIN;
    std::strcpy(game.playerName, "fuzz");
    std::vector<Row> before = positiveRows(*table);
    bool allPositive = true;
    for (int i = 0; i < HighScores::LocalRows; ++i)
        allPositive = allPositive && table->localRow(i).score >= 0;
    if (table->saveLocal())
        std::abort();
    table->loadLocal();
    checkTable(*table);
    if (allPositive && positiveRows(*table) != before)
        std::abort();
    return 0;
}
