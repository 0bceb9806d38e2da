#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "ScoreRecord.h"

struct sqlite3;
struct sqlite3_stmt;

// The score table in one SQLite file with its write-ahead log. Used by one thread at a time.
class SqliteScores
{
  public:
    SqliteScores() = default;
    ~SqliteScores();
    SqliteScores(const SqliteScores &) = delete;
    SqliteScores &operator=(const SqliteScores &) = delete;

    bool open(const std::string &path);
    // Stores the batch in one transaction: one sync for all of them. added[i] tells whether
    // submission i made a new row (false for a replay within replayWindow seconds).
    bool store(const std::vector<ScoreSubmission> &batch, int replayWindow, std::vector<bool> &added);
    bool best(int count, std::vector<ScoreRow> &rows);
    // False once the file at the path is no longer the one opened (deleted or replaced): writing
    // on would go into a file nobody will ever open again.
    bool stillThere();
    const std::string &error() const { return lastError; }

  private:
    bool inMemory() const { return path.empty() || path == ":memory:"; }
    bool exec(const char *sql);

    sqlite3 *db = nullptr;
    sqlite3_stmt *findReplay = nullptr;
    sqlite3_stmt *insert = nullptr;
    sqlite3_stmt *listBest = nullptr;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    std::string lastError;
};
