/*
 * Stores submitted scores in an SQLite table and reads the highest ones back, over one connection
 * that open must set up before add or best is called. Each of the three holds the same mutex for
 * its whole run, so server threads take turns and the message SQLite keeps per connection belongs
 * to the statement that just failed. A failed open or add returns false and a query that cannot be
 * prepared gives no rows, with the reason left in lastError.
 */
#include "ScoreDatabase.h"

#include <sqlite3.h>

ScoreDatabase::~ScoreDatabase()
{
    // SQLite can hand out a handle even when opening fails, and that one must be closed as well.
    if (db)
        sqlite3_close(db);
}

bool ScoreDatabase::open(const std::string &path)
{
    std::lock_guard<std::mutex> lock(access);
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        lastError = db ? sqlite3_errmsg(db) : "out of memory";
        return false;
    }
    // A lock held by another connection to the file is waited for up to 2000 ms before a statement
    // fails as busy.
    sqlite3_busy_timeout(db, 2000);
    // With a write-ahead log a submission costs one sync of the log instead of several of the
    // journal and the table, and readers do not wait for writers; every commit is still on disk.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // Both statements do nothing when their object exists, so opening an existing file keeps its
    // rows. The growing id records the order of submission, which settles ties.
    const char *schema = "CREATE TABLE IF NOT EXISTS scores ("
                         " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                         " name BLOB NOT NULL,"
                         " score INTEGER NOT NULL,"
                         " level INTEGER NOT NULL,"
                         " best INTEGER NOT NULL,"
                         " version TEXT NOT NULL,"
                         " submitted INTEGER NOT NULL DEFAULT (strftime('%s', 'now')));"
                         // The best rows come straight from an index, not from sorting every row
                         // ever submitted.
                         "CREATE INDEX IF NOT EXISTS scores_best ON scores (score DESC, id ASC);";
    char *message = nullptr;
    if (sqlite3_exec(db, schema, nullptr, nullptr, &message) != SQLITE_OK) {
        lastError = message ? message : "cannot create table";
        // SQLite allocated the message, so it is released here, after lastError has taken its
        // copy.
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool ScoreDatabase::add(const std::string &name, int score, int level, int best, const std::string &version)
{
    std::lock_guard<std::mutex> lock(access);
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO scores (name, score, level, best, version) VALUES (?, ?, ?, ?, ?)", -1,
                           &insert, nullptr) != SQLITE_OK) {
        lastError = sqlite3_errmsg(db);
        return false;
    }
    // A blob keeps every byte of the name, whatever it holds.
    sqlite3_bind_blob(insert, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, score);
    sqlite3_bind_int(insert, 3, level);
    sqlite3_bind_int(insert, 4, best);
    sqlite3_bind_text(insert, 5, version.data(), static_cast<int>(version.size()), SQLITE_TRANSIENT);
    // An INSERT yields no rows, so success is SQLITE_DONE and not SQLITE_ROW.
    const bool ok = sqlite3_step(insert) == SQLITE_DONE;
    if (!ok)
        lastError = sqlite3_errmsg(db);
    sqlite3_finalize(insert);
    return ok;
}

std::vector<ScoreDatabase::Row> ScoreDatabase::best(int count)
{
    std::lock_guard<std::mutex> lock(access);
    std::vector<Row> rows;
    sqlite3_stmt *query = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, score, level, best FROM scores ORDER BY score DESC, id ASC LIMIT ?", -1,
                           &query, nullptr) != SQLITE_OK) {
        lastError = sqlite3_errmsg(db);
        return rows;
    }
    // With scores 50, 80 and 50 submitted in that order, a count of 2 gives 80 and then the first
    // 50.
    sqlite3_bind_int(query, 1, count);
    while (sqlite3_step(query) == SQLITE_ROW) {
        const void *name = sqlite3_column_blob(query, 0);
        const int nameLength = sqlite3_column_bytes(query, 0);
        Row row;
        // The blob pointer is valid only until the next step, so the bytes are copied now. A blob
        // of zero length comes back as null and becomes an empty name.
        row.name.assign(name ? static_cast<const char *>(name) : "", name ? nameLength : 0);
        row.score = sqlite3_column_int(query, 1);
        row.level = sqlite3_column_int(query, 2);
        row.best = sqlite3_column_int(query, 3);
        rows.push_back(row);
    }
    sqlite3_finalize(query);
    return rows;
}
