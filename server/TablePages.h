#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ScoreRecord.h"

// The three answers made from the best rows, built once per change of the table and then handed
// out as they are: the game's slash-separated text, the HTML page and the JSON list.
struct TablePages {
    static constexpr size_t TableRows = 100;
    // A free place of the game's table: the game hides rows of 0 points.
    static const char *const FreeRow;

    std::string text;
    std::string html;
    std::string json;

    static std::shared_ptr<const TablePages> build(const std::vector<ScoreRow> &rows);

    // Pieces of the pages, open for tests of their own.
    static std::string gameField(const std::string &name);
    static std::string htmlEscaped(const std::string &name);
    static std::string jsonEscaped(const std::string &name);
    static std::string utcTime(int64_t seconds);
};
