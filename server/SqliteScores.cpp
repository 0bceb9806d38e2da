/*
 * Keeps one SQLite connection and three prepared statements, which open() creates once and the
 * other methods reuse. store() looks up each submission and inserts it when it is new, all in one
 * transaction, and best() reads the top rows back. open() also notes the identity of the file,
 * which stillThere() compares later. Failures leave their text in lastError, and nothing but
 * error() and the destructor is meant to be used before open() has succeeded.
 */
#include "SqliteScores.h"

#include <sqlite3.h>
#include <sys/stat.h>

// Statements go first: sqlite3_close refuses to close a connection that still has some. Finalizing
// a null statement does nothing, so this also works after open() failed halfway.
SqliteScores::~SqliteScores()
{
    sqlite3_finalize(findReplay);
    sqlite3_finalize(insert);
    sqlite3_finalize(listBest);
    if (db)
        sqlite3_close(db);
}

bool SqliteScores::exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The message belongs to SQLite's allocator: it is copied into lastError before it is
        // freed.
        lastError = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool SqliteScores::open(const std::string &file)
{
    path = file;
    // NOMUTEX turns off SQLite's own locking of the connection, which is why only one thread may
    // use it at a time.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        // A failed open normally still yields a handle, which carries the error text and is closed
        // by the destructor.
        lastError = db ? sqlite3_errmsg(db) : "out of memory";
        return false;
    }
    // When another connection holds the lock, a statement retries for up to 2000 ms before it
    // fails as busy.
    sqlite3_busy_timeout(db, 2000);
    // With a write-ahead log a commit costs one sync of the log; readers do not wait for writers.
    if (!exec("PRAGMA journal_mode=WAL"))
        return false;
    // Runs at every start and leaves an existing table as it is. The write lock is taken at the
    // beginning, so two processes creating the same file take turns. Growing ids record the order
    // of storing, which decides between equal scores.
    const char *schema = "BEGIN IMMEDIATE;"
                         "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);"
                         "INSERT INTO schema_version SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM schema_version);"
                         "CREATE TABLE IF NOT EXISTS scores ("
                         " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                         " name BLOB NOT NULL,"
                         " score INTEGER NOT NULL,"
                         " level INTEGER NOT NULL,"
                         " best INTEGER NOT NULL,"
                         " version TEXT NOT NULL,"
                         " submitted INTEGER NOT NULL DEFAULT (strftime('%s', 'now')));"
                         // The best rows come straight from an index, and so does the look-up for a replay.
                         "CREATE INDEX IF NOT EXISTS scores_best ON scores (score DESC, id ASC);"
                         "CREATE INDEX IF NOT EXISTS scores_entry ON scores (name, score, level, submitted);"
                         "COMMIT;";
    if (!exec(schema))
        return false;
    // The subtraction turns strftime's text into a number. With a window of 600 at time 10000 the
    // bound is 9400: a row from 9401 makes a replay, one from 9400 no longer does.
    if (sqlite3_prepare_v2(db,
                           "SELECT 1 FROM scores WHERE name = ? AND score = ? AND level = ? AND "
                           "submitted > strftime('%s', 'now') - ? LIMIT 1",
                           -1, &findReplay, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "INSERT INTO scores (name, score, level, best, version) VALUES (?, ?, ?, ?, ?)", -1,
                           &insert, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "SELECT name, score, level, best, submitted FROM scores ORDER BY score DESC, id ASC LIMIT ?",
                           -1, &listBest, nullptr) != SQLITE_OK) {
        lastError = sqlite3_errmsg(db);
        return false;
    }
    if (inMemory())
        return true;
    struct stat identity {
    };
    if (stat(path.c_str(), &identity) != 0) {
        lastError = "the database file vanished while it was opened";
        return false;
    }
    // Device and inode identify the file itself, not its name, so another file put at the same
    // path can be told apart.
    device = identity.st_dev;
    inode = identity.st_ino;
    return true;
}

bool SqliteScores::stillThere()
{
    if (inMemory())
        return true;
    struct stat identity {
    };
    if (stat(path.c_str(), &identity) != 0 || identity.st_dev != device || identity.st_ino != inode) {
        lastError = "the database file " + path + " was deleted or replaced while the service ran";
        return false;
    }
    return true;
}

bool SqliteScores::store(const std::vector<ScoreSubmission> &batch, int replayWindow, std::vector<bool> &added)
{
    added.assign(batch.size(), false);
    // Takes the write lock before the first look-up, so no other connection can add a row between
    // looking and inserting.
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    for (size_t i = 0; i < batch.size(); ++i) {
        const ScoreSubmission &entry = batch[i];
        // A blob keeps every byte of the name, whatever it holds.
        sqlite3_bind_blob(findReplay, 1, entry.name.data(), static_cast<int>(entry.name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(findReplay, 2, entry.score);
        sqlite3_bind_int(findReplay, 3, entry.level);
        sqlite3_bind_int(findReplay, 4, replayWindow);
        // The look-up also sees rows inserted earlier in this transaction: the same entry twice in
        // a batch gives true, then false, given a window of at least a second. Best chain and
        // version are not compared.
        const int found = sqlite3_step(findReplay);
        // Reset before the result is judged, because a statement that is still active accepts no
        // new bindings in the next round.
        sqlite3_reset(findReplay);
        if (found == SQLITE_ROW)
            continue;
        if (found != SQLITE_DONE) {
            lastError = sqlite3_errmsg(db);
            exec("ROLLBACK");
            // The rollback also removed the rows already marked as added, so every mark is taken
            // back.
            added.assign(batch.size(), false);
            return false;
        }
        // Must be a blob as in the look-up: SQLite never treats a text and a blob as equal, and
        // replays would go unnoticed.
        sqlite3_bind_blob(insert, 1, entry.name.data(), static_cast<int>(entry.name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, entry.score);
        sqlite3_bind_int(insert, 3, entry.level);
        sqlite3_bind_int(insert, 4, entry.best);
        sqlite3_bind_text(insert, 5, entry.version.data(), static_cast<int>(entry.version.size()), SQLITE_TRANSIENT);
        const int stored = sqlite3_step(insert);
        sqlite3_reset(insert);
        if (stored != SQLITE_DONE) {
            lastError = sqlite3_errmsg(db);
            exec("ROLLBACK");
            added.assign(batch.size(), false);
            return false;
        }
        added[i] = true;
    }
    if (!exec("COMMIT")) {
        // A commit that failed as busy leaves the transaction open, and the next BEGIN would then
        // fail.
        exec("ROLLBACK");
        added.assign(batch.size(), false);
        return false;
    }
    return true;
}

bool SqliteScores::best(int count, std::vector<ScoreRow> &rows)
{
    rows.clear();
    sqlite3_bind_int(listBest, 1, count);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(listBest)) == SQLITE_ROW) {
        // SQLite returns null for an empty blob. The bytes stay valid only until the next step, so
        // they are copied into the row.
        const void *name = sqlite3_column_blob(listBest, 0);
        ScoreRow row;
        row.name.assign(name ? static_cast<const char *>(name) : "", name ? sqlite3_column_bytes(listBest, 0) : 0);
        row.score = sqlite3_column_int(listBest, 1);
        row.level = sqlite3_column_int(listBest, 2);
        row.best = sqlite3_column_int(listBest, 3);
        row.stored = sqlite3_column_int64(listBest, 4);
        rows.push_back(row);
    }
    // Ends the read even after an error. On failure rows may hold the part read so far, so callers
    // must go by the return value.
    sqlite3_reset(listBest);
    if (step != SQLITE_DONE) {
        lastError = sqlite3_errmsg(db);
        return false;
    }
    return true;
}
