/*
 * One worker thread does all database work once start() has returned true. keep() sleeps until
 * submissions arrive or a check is due, hands batches to storeBatch() and lets
 * checkHealthAndChanges() watch the storage. Other threads meet it in three places: the queue
 * under queueLock, the current pages under pagesLock, and the atomic health flag. fileLost and
 * knownCounter need no lock because only the worker uses them after the start. Before start()
 * there are no pages to hand out.
 */
#include "TableKeeper.h"

#include <chrono>
#include <cstdio>

namespace
{

// How often a table shared with other processes is looked at for their changes, and how often the
// health of the storage is checked when nothing else happens.
const auto SharedCheckInterval = std::chrono::milliseconds(250);
const auto HealthCheckInterval = std::chrono::milliseconds(1000);

} // namespace

TableKeeper::TableKeeper(ScoreDatabase &database, int replayWindowSeconds)
    : database(database), replayWindow(replayWindowSeconds)
{
}

TableKeeper::~TableKeeper()
{
    stop();
}

bool TableKeeper::start()
{
    // The counter is read before the rows: a row that another process stores in between causes one
    // extra rebuild at the next check, while the opposite order would miss it.
    if (database.shared() && !database.changeCounter(knownCounter)) {
        std::fprintf(stderr, "cannot read the table's change counter: %s\n", database.error().c_str());
        return false;
    }
    if (!rebuild()) {
        std::fprintf(stderr, "cannot read the score table: %s\n", database.error().c_str());
        return false;
    }
    worker = std::thread([this] { keep(); });
    return true;
}

// Setting the flag under the lock keeps the worker from missing it between its test and its sleep.
// A second call does nothing more. It must not be called from a done callback, as the worker would
// wait for itself.
void TableKeeper::stop()
{
    {
        std::lock_guard<std::mutex> guard(queueLock);
        stopping = true;
    }
    queued.notify_all();
    if (worker.joinable())
        worker.join();
}

bool TableKeeper::submit(ScoreSubmission submission, Done done)
{
    {
        std::lock_guard<std::mutex> guard(queueLock);
        // Nothing is accepted after stopping, so the worker can finish the queue and leave no
        // callback unanswered. The batch being stored no longer counts towards the limit.
        if (stopping || waiting.size() >= MaxQueued)
            return false;
        waiting.push_back(Pending{std::move(submission), std::move(done)});
    }
    queued.notify_one();
    return true;
}

std::shared_ptr<const TablePages> TableKeeper::pages() const
{
    // Held only while the pointer is copied; a reader keeps its pages alive even after a rebuild
    // replaced them.
    std::lock_guard<std::mutex> guard(pagesLock);
    return current;
}

bool TableKeeper::rebuild()
{
    std::vector<ScoreRow> rows;
    if (!database.best(static_cast<int>(TablePages::TableRows), rows))
        return false;
    // The pages are built outside the lock, so readers wait only for the exchange of a pointer.
    // When reading fails, the old pages stay.
    std::shared_ptr<const TablePages> fresh = TablePages::build(rows);
    std::lock_guard<std::mutex> guard(pagesLock);
    current = std::move(fresh);
    return true;
}

void TableKeeper::keep()
{
    const auto interval = database.shared() ? SharedCheckInterval : HealthCheckInterval;
    auto nextCheck = std::chrono::steady_clock::now() + interval;
    std::vector<Pending> batch;
    for (;;) {
        bool last = false;
        {
            std::unique_lock<std::mutex> guard(queueLock);
            queued.wait_until(guard, nextCheck, [this] { return stopping || !waiting.empty(); });
            // batch is empty here, so the swap empties the queue. With 2500 waiting, the rounds
            // take 1000, 1000 and 500, oldest first.
            if (waiting.size() <= MaxBatch) {
                batch.swap(waiting);
            } else {
                batch.assign(std::make_move_iterator(waiting.begin()),
                             std::make_move_iterator(waiting.begin() + MaxBatch));
                waiting.erase(waiting.begin(), waiting.begin() + MaxBatch);
            }
            // Decided under the lock: once stopping is set, an empty queue stays empty. The batch
            // just taken is still stored before the thread ends.
            last = stopping && waiting.empty();
        }
        if (!batch.empty()) {
            storeBatch(batch);
            batch.clear();
        }
        // Tested in every round, not just after a timeout, so a steady stream of submissions
        // cannot put the check off.
        if (std::chrono::steady_clock::now() >= nextCheck) {
            checkHealthAndChanges();
            nextCheck = std::chrono::steady_clock::now() + interval;
        }
        if (last)
            return;
    }
}

void TableKeeper::storeBatch(std::vector<Pending> &batch)
{
    // Without its file an SQLite table would take rows into a deleted inode: refuse instead.
    if (!database.shared() && !fileLost && !database.healthy()) {
        fileLost = true;
        std::fprintf(stderr, "score table lost: %s; refusing submissions until restarted\n", database.error().c_str());
    }
    if (fileLost) {
        good.store(false);
        for (Pending &pending : batch)
            pending.done(Outcome::Unavailable);
        return;
    }
    std::vector<ScoreSubmission> submissions;
    submissions.reserve(batch.size());
    // Copies keep the order of the batch, so added[i] belongs to the callback of batch[i].
    for (const Pending &pending : batch)
        submissions.push_back(pending.submission);
    std::vector<bool> added;
    if (!database.store(submissions, replayWindow, added)) {
        std::fprintf(stderr, "cannot store %zu submissions: %s\n", batch.size(), database.error().c_str());
        // Not final, unlike a lost file: the next store or check that succeeds sets the flag
        // again.
        good.store(false);
        for (Pending &pending : batch)
            pending.done(Outcome::Unavailable);
        return;
    }
    good.store(true);
    bool changed = false;
    for (bool row : added)
        changed = changed || row;
    if (changed) {
        // The rows just stored moved the counter too; noting it here spares a second rebuild at
        // the next check.
        if (database.shared())
            database.changeCounter(knownCounter);
        if (!rebuild())
            std::fprintf(stderr, "cannot read the score table: %s\n", database.error().c_str());
    }
    // Answered only once the pages show the rows: a player who reloads sees the score.
    for (size_t i = 0; i < batch.size(); ++i)
        batch[i].done(added[i] ? Outcome::Stored : Outcome::Replay);
}

void TableKeeper::checkHealthAndChanges()
{
    if (!database.shared()) {
        if (!fileLost && !database.healthy()) {
            fileLost = true;
            std::fprintf(stderr, "score table lost: %s; refusing submissions until restarted\n",
                         database.error().c_str());
        }
        good.store(!fileLost);
        return;
    }
    int64_t counter = 0;
    // When the first read fails, healthy() makes a round trip that may reconnect, and the counter
    // is then read once more. A connection that was merely dropped is thus not reported as an
    // outage.
    if (!database.changeCounter(counter) && !(database.healthy() && database.changeCounter(counter))) {
        // exchange returns the previous value, so an outage is logged once and not at every check.
        if (good.exchange(false))
            std::fprintf(stderr, "score database unreachable: %s\n", database.error().c_str());
        return;
    }
    good.store(true);
    // The counter is noted only after a successful rebuild; otherwise the difference remains and
    // the next check tries again.
    if (counter != knownCounter && rebuild())
        knownCounter = counter;
}
