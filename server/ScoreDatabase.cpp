/*
 * Passes each call on to the engine that open() created; the pointer that is not null makes the
 * choice. open() has to come before store(), best() and healthy(), which go to SQLite when there
 * is no PostgreSQL engine.
 */
#include "ScoreDatabase.h"

bool ScoreDatabase::isPostgres(const std::string &target)
{
    return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

bool ScoreDatabase::open(const std::string &target)
{
    if (isPostgres(target)) {
        // Kept even when opening fails, so that error() can still ask the engine for the reason.
        postgres = std::make_unique<PostgresScores>();
        return postgres->open(target);
    }
    sqlite = std::make_unique<SqliteScores>();
    return sqlite->open(target);
}

bool ScoreDatabase::store(const std::vector<ScoreSubmission> &batch, int replayWindow, std::vector<bool> &added)
{
    return postgres ? postgres->store(batch, replayWindow, added) : sqlite->store(batch, replayWindow, added);
}

bool ScoreDatabase::best(int count, std::vector<ScoreRow> &rows)
{
    return postgres ? postgres->best(count, rows) : sqlite->best(count, rows);
}

bool ScoreDatabase::changeCounter(int64_t &counter)
{
    if (postgres)
        return postgres->changeCounter(counter);
    // A constant counter reads as "nothing changed".
    counter = 0;
    return true;
}

bool ScoreDatabase::healthy()
{
    return postgres ? postgres->reachable() : sqlite->stillThere();
}

std::string ScoreDatabase::error() const
{
    if (postgres)
        return postgres->error();
    return sqlite ? sqlite->error() : std::string("no database");
}
