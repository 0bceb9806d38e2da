#include "PostgresScores.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>

namespace
{

// Every service process takes this lock for a storing transaction, so that two of them cannot both
// find a replay absent and store it twice.
const char *const StoreLock = "SELECT pg_advisory_xact_lock(864201)";

} // namespace

PostgresScores::~PostgresScores()
{
    if (db)
        PQfinish(db);
}

bool PostgresScores::command(const char *sql)
{
    PGresult *result = PQexec(db, sql);
    const ExecStatusType status = PQresultStatus(result);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok)
        lastError = PQerrorMessage(db);
    PQclear(result);
    return ok;
}

bool PostgresScores::connect()
{
    if (db)
        PQfinish(db);
    db = PQconnectdb(target.c_str());
    if (PQstatus(db) != CONNECTION_OK) {
        lastError = PQerrorMessage(db);
        return false;
    }
    // Notices ("relation already exists") are not worth a line each start.
    command("SET client_min_messages = warning");
    PGresult *prepared = PQprepare(db, "find_replay",
                                   "INSERT INTO scores (name, score, level, best, version) "
                                   "SELECT $1::bytea, $2::integer, $3::integer, $4::integer, $5::text "
                                   "WHERE NOT EXISTS (SELECT 1 FROM scores WHERE name = $1::bytea AND score = "
                                   "$2::integer AND level = $3::integer AND submitted > "
                                   "extract(epoch FROM now())::bigint - $6::integer)",
                                   6, nullptr);
    const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
    if (!ok)
        lastError = PQerrorMessage(db);
    PQclear(prepared);
    return ok;
}

bool PostgresScores::open(const std::string &connection)
{
    target = connection;
    db = PQconnectdb(target.c_str());
    if (PQstatus(db) != CONNECTION_OK) {
        lastError = PQerrorMessage(db);
        return false;
    }
    // Several processes may start at once: the schema is made under a lock, once.
    const char *schema = "BEGIN;"
                         "SELECT pg_advisory_xact_lock(864200);"
                         "SET LOCAL client_min_messages = warning;"
                         "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);"
                         "INSERT INTO schema_version SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM schema_version);"
                         "CREATE TABLE IF NOT EXISTS scores ("
                         " id BIGSERIAL PRIMARY KEY,"
                         " name BYTEA NOT NULL,"
                         " score INTEGER NOT NULL,"
                         " level INTEGER NOT NULL,"
                         " best INTEGER NOT NULL,"
                         " version TEXT NOT NULL,"
                         " submitted BIGINT NOT NULL DEFAULT extract(epoch FROM now())::bigint);"
                         "CREATE INDEX IF NOT EXISTS scores_best ON scores (score DESC, id ASC);"
                         "CREATE INDEX IF NOT EXISTS scores_entry ON scores (name, score, level, submitted);"
                         "CREATE TABLE IF NOT EXISTS table_changes (id INTEGER PRIMARY KEY, counter BIGINT NOT NULL);"
                         "INSERT INTO table_changes VALUES (1, 0) ON CONFLICT DO NOTHING;"
                         "COMMIT;";
    if (!command(schema)) {
        command("ROLLBACK");
        return false;
    }
    return connect();
}

bool PostgresScores::reachable()
{
    if (PQstatus(db) == CONNECTION_OK && command("SELECT 1"))
        return true;
    return connect() && command("SELECT 1");
}

bool PostgresScores::store(const std::vector<ScoreSubmission> &batch, int replayWindow, std::vector<bool> &added)
{
    added.assign(batch.size(), false);
    if (PQstatus(db) != CONNECTION_OK && !connect())
        return false;
    // The whole batch goes out in one pipeline: one round trip and one commit for all of it
    // instead of one round trip per submission.
    if (!PQenterPipelineMode(db)) {
        lastError = PQerrorMessage(db);
        return false;
    }
    const std::string window = std::to_string(replayWindow);
    bool sent = PQsendQueryParams(db, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
                PQsendQueryParams(db, StoreLock, 0, nullptr, nullptr, nullptr, nullptr, 0);
    for (size_t i = 0; sent && i < batch.size(); ++i) {
        const ScoreSubmission &entry = batch[i];
        const std::string score = std::to_string(entry.score);
        const std::string level = std::to_string(entry.level);
        const std::string best = std::to_string(entry.best);
        // The name goes as binary: every byte is kept, none is taken for text.
        const char *values[6] = {entry.name.data(), score.c_str(),         level.c_str(),
                                 best.c_str(),      entry.version.c_str(), window.c_str()};
        const int lengths[6] = {static_cast<int>(entry.name.size()), 0, 0, 0, 0, 0};
        const int formats[6] = {1, 0, 0, 0, 0, 0};
        sent = PQsendQueryPrepared(db, "find_replay", 6, values, lengths, formats, 0);
    }
    // Raised by every storing transaction (also one that found only replays: the others then
    // rebuild a table that did not change, which costs little).
    sent = sent &&
           PQsendQueryParams(db, "UPDATE table_changes SET counter = counter + 1 WHERE id = 1", 0, nullptr, nullptr,
                             nullptr, nullptr, 0) &&
           PQsendQueryParams(db, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) && PQpipelineSync(db);
    if (!sent)
        lastError = PQerrorMessage(db);
    // The answers in order: BEGIN, the lock, one per submission, the counter, COMMIT, the sync.
    const size_t expected = sent ? batch.size() + 4 : 0;
    bool ok = sent;
    for (size_t index = 0; index < expected; ++index) {
        PGresult *result = PQgetResult(db);
        if (!result) {
            ok = false;
            lastError = PQerrorMessage(db);
            break;
        }
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            if (ok && status != PGRES_PIPELINE_ABORTED)
                lastError = PQresultErrorMessage(result);
            ok = false;
        } else if (index >= 2 && index < batch.size() + 2) {
            added[index - 2] = std::atoi(PQcmdTuples(result)) == 1;
        }
        PQclear(result);
        // Each query's results end with a null result.
        while (PGresult *rest = PQgetResult(db))
            PQclear(rest);
    }
    // Then the sync itself.
    for (PGresult *result = PQgetResult(db); result; result = PQgetResult(db)) {
        const bool sync = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
        PQclear(result);
        if (sync)
            break;
    }
    PQexitPipelineMode(db);
    if (!ok) {
        // A pipeline cut short leaves the connection in no state to go on with: start afresh.
        if (PQpipelineStatus(db) != PQ_PIPELINE_OFF)
            PQreset(db);
        command("ROLLBACK");
        added.assign(batch.size(), false);
        if (PQstatus(db) != CONNECTION_OK)
            PQreset(db);
        return false;
    }
    return true;
}

bool PostgresScores::best(int count, std::vector<ScoreRow> &rows)
{
    rows.clear();
    const std::string limit = std::to_string(count);
    const char *values[1] = {limit.c_str()};
    // Binary results: the name's bytes as stored, the numbers in network order.
    PGresult *result = PQexecParams(db,
                                    "SELECT name, score, level, best, submitted FROM scores "
                                    "ORDER BY score DESC, id ASC LIMIT $1::integer",
                                    1, nullptr, values, nullptr, nullptr, 1);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        lastError = PQerrorMessage(db);
        PQclear(result);
        return false;
    }
    auto integer = [&](int row, int column) {
        uint32_t value = 0;
        std::memcpy(&value, PQgetvalue(result, row, column), sizeof(value));
        return static_cast<int>(ntohl(value));
    };
    for (int i = 0; i < PQntuples(result); ++i) {
        ScoreRow row;
        row.name.assign(PQgetvalue(result, i, 0), PQgetlength(result, i, 0));
        row.score = integer(i, 1);
        row.level = integer(i, 2);
        row.best = integer(i, 3);
        const unsigned char *stored = reinterpret_cast<const unsigned char *>(PQgetvalue(result, i, 4));
        int64_t seconds = 0;
        for (int b = 0; b < 8; ++b)
            seconds = (seconds << 8) | stored[b];
        row.stored = seconds;
        rows.push_back(row);
    }
    PQclear(result);
    return true;
}

bool PostgresScores::changeCounter(int64_t &counter)
{
    PGresult *result = PQexec(db, "SELECT counter FROM table_changes WHERE id = 1");
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
    if (ok)
        counter = std::atoll(PQgetvalue(result, 0, 0));
    else
        lastError = PQerrorMessage(db);
    PQclear(result);
    return ok;
}
