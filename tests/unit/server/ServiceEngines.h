#pragma once

#include <string>
#include <vector>

// The two storage engines the service's tests run against: an SQLite file in the test's working
// directory, or a fresh database on the test process's own PostgreSQL server.
enum class Engine { Sqlite, Postgres };

// Fails the current test when PostgreSQL cannot be started: the suite never skips an engine.
std::string newDatabaseTarget(Engine engine, const std::string &name);

// The rows as the database holds them (name, score, level, best), read with the engine's own
// client library, in the order they were stored.
struct StoredRow {
    std::string name;
    int score;
    int level;
    int best;
};
std::vector<StoredRow> storedRows(Engine engine, const std::string &target);

std::string engineName(Engine engine);
