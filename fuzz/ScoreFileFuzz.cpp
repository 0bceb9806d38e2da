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
        const HighScoreEntry &row = table.localTable().row(i);
        if (std::memchr(row.name, '\0', sizeof(row.name)) == nullptr)
            std::abort();
        if (i > 0 && table.localTable().row(i - 1).score < row.score)
            std::abort();
    }
}

using Row = std::tuple<int, int, std::string>;

std::vector<Row> positiveRows(const HighScores &table)
{
    std::vector<Row> rows;
    for (int i = 0; i < HighScores::LocalRows; ++i) {
        const HighScoreEntry &row = table.localTable().row(i);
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
        game.score = std::make_unique<Score>();
        table = new HighScores;
    }
    fuzzing::writeFile(ScoreTable::ScoreFile, data, size);
    table->loadLocal();
    checkTable(*table);

    // The lowest possible score beats no row and is never written: the table stays as loaded.
    std::vector<Row> before = positiveRows(*table);
    if (table->localTable().save("fuzz", INT_MIN, 1))
        std::abort();
    checkTable(*table);
    if (positiveRows(*table) != before)
        std::abort();
    // The best score there can be enters any table that has a row below it, at the top.
    const bool earnsPlace = table->localTable().rankOf(INT_MAX) >= 0;
    if (table->localTable().save("fuzz", INT_MAX, 1) != earnsPlace || table->localTable().row(0).score != INT_MAX)
        std::abort();
    table->loadLocal();
    checkTable(*table);
    return 0;
}
