#pragma once

#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

// The service's table of submitted scores in one SQLite file. Every statement is prepared with
// bound values; names are stored byte for byte as they arrived.
class ScoreDatabase
{
  public:
    struct Row {
        std::string name;
        int score;
        int level;
        int best;
    };

    ScoreDatabase() = default;
    ~ScoreDatabase();
    ScoreDatabase(const ScoreDatabase &) = delete;
    ScoreDatabase &operator=(const ScoreDatabase &) = delete;

    // Opens or creates the file and its table; false with a reason in error().
    bool open(const std::string &path);
    bool add(const std::string &name, int score, int level, int best, const std::string &version);
    // Highest scores first; among equal scores the earlier submission first.
    std::vector<Row> best(int count);
    const std::string &error() const { return lastError; }

  private:
    sqlite3 *db = nullptr;
    std::mutex access;
    std::string lastError;
};
