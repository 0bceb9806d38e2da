#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ScoreRecord.h"

struct pg_conn;

// The score table in PostgreSQL (libpq), shared by every service process that connects to the
// same database. Used by one thread at a time.
class PostgresScores
{
  public:
    PostgresScores() = default;
    ~PostgresScores();
    PostgresScores(const PostgresScores &) = delete;
    PostgresScores &operator=(const PostgresScores &) = delete;

    bool open(const std::string &connection);
    bool store(const std::vector<ScoreSubmission> &batch, int replayWindow, std::vector<bool> &added);
    bool best(int count, std::vector<ScoreRow> &rows);
    // Grows with every transaction that stored a row, whichever process made it.
    bool changeCounter(int64_t &counter);
    // A round trip to the server; reconnects once when the connection was lost.
    bool reachable();
    const std::string &error() const { return lastError; }

  private:
    bool connect();
    bool command(const char *sql);

    pg_conn *db = nullptr;
    std::string target;
    std::string lastError;
};
