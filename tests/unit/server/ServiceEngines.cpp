/*
 * Hands tests an empty database on either engine and reads its scores table back without going
 * through the service. The string from newDatabaseTarget, a file name or a connection URI, is what
 * storedRows expects later, together with the same Engine value.
 */
#include "ServiceEngines.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include "PostgresServer.h"

std::string engineName(Engine engine)
{
    return engine == Engine::Sqlite ? "Sqlite" : "Postgres";
}

std::string newDatabaseTarget(Engine engine, const std::string &name)
{
    if (engine == Engine::Sqlite)
        return name + ".db";
    PostgresServer &server = PostgresServer::shared();
    if (!server.running()) {
        ADD_FAILURE() << "PostgreSQL did not start: " << server.error();
        // ADD_FAILURE does not end the test, so the caller carries on and receives an empty
        // target.
        return std::string();
    }
    // The process id and this counter keep names distinct when a test repeats one: "scores" in
    // process 41 gives scores_41_1, then scores_41_2.
    static int serial = 0;
    const std::string uri =
        server.createDatabase(name + "_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
    if (uri.empty())
        ADD_FAILURE() << "cannot create a database: " << server.error();
    return uri;
}

std::vector<StoredRow> storedRows(Engine engine, const std::string &target)
{
    std::vector<StoredRow> rows;
    if (engine == Engine::Sqlite) {
        sqlite3 *db = nullptr;
        // Opening read-only means a missing file is not created and simply yields no rows.
        if (sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *query = nullptr;
            sqlite3_prepare_v2(db, "SELECT name, score, level, best FROM scores ORDER BY id", -1, &query, nullptr);
            // The query stays null if preparing fails, for instance without a scores table. Names
            // are copied by byte count, so embedded nuls survive.
            while (query && sqlite3_step(query) == SQLITE_ROW)
                rows.push_back({std::string(static_cast<const char *>(sqlite3_column_blob(query, 0)),
                                            sqlite3_column_bytes(query, 0)),
                                sqlite3_column_int(query, 1), sqlite3_column_int(query, 2),
                                sqlite3_column_int(query, 3)});
            sqlite3_finalize(query);
        }
        sqlite3_close(db);
        return rows;
    }
    PGconn *db = PQconnectdb(target.c_str());
    // Text results; the name comes back as hex and is turned into its bytes.
    PGresult *result = PQexec(db, "SELECT encode(name, 'hex'), score, level, best FROM scores ORDER BY id");
    if (PQresultStatus(result) == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(result); ++i) {
            const std::string hex = PQgetvalue(result, i, 0);
            std::string name;
            // Two hex digits make one byte: "4a6f" becomes 4a and 6f, which is "Jo".
            for (size_t k = 0; k + 1 < hex.size(); k += 2)
                name += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
            rows.push_back({name, std::atoi(PQgetvalue(result, i, 1)), std::atoi(PQgetvalue(result, i, 2)),
                            std::atoi(PQgetvalue(result, i, 3))});
        }
    }
    PQclear(result);
    PQfinish(db);
    return rows;
}
