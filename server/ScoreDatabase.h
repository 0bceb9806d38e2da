#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PostgresScores.h"
#include "ScoreRecord.h"
#include "SqliteScores.h"

// The score table behind one interface, kept in one of two engines: an SQLite file (the embedded
// default) or PostgreSQL when the target is a libpq connection URI. Used by one thread at a time.
class ScoreDatabase
{
  public:
    // True for a target that names PostgreSQL ("postgresql://..." or "postgres://...").
    static bool isPostgres(const std::string &target);

    bool open(const std::string &target);
    bool store(const std::vector<ScoreSubmission> &batch, int replayWindow, std::vector<bool> &added);
    // Highest scores first; among equal scores the one stored first.
    bool best(int count, std::vector<ScoreRow> &rows);
    // Whether other processes may change the table, so that it must be watched for changes.
    bool shared() const { return postgres != nullptr; }
    // With PostgreSQL, a number that changes whenever any process stored a row.
    bool changeCounter(int64_t &counter);
    // False when the stored table cannot be reached or is no longer the one opened.
    bool healthy();
    std::string error() const;

  private:
    std::unique_ptr<SqliteScores> sqlite;
    std::unique_ptr<PostgresScores> postgres;
};
