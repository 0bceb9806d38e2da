#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ScoreDatabase.h"
#include "TablePages.h"

// Owns the database on a thread of its own. Submissions queue up and are stored in batches, one
// transaction (and so one sync) for all that arrived meanwhile; the pages of the table are rebuilt
// after each change and read by everyone else without waiting for any write.
class TableKeeper
{
  public:
    enum class Outcome { Stored, Replay, Unavailable };
    using Done = std::function<void(Outcome)>;

    TableKeeper(ScoreDatabase &database, int replayWindowSeconds);
    ~TableKeeper();
    TableKeeper(const TableKeeper &) = delete;
    TableKeeper &operator=(const TableKeeper &) = delete;

    // Builds the first pages and starts the thread; false with the reason on standard error.
    bool start();
    // Stores what is queued and ends the thread.
    void stop();
    // done runs on the keeper's thread. False (and done never runs) when too much is queued.
    bool submit(ScoreSubmission submission, Done done);

    std::shared_ptr<const TablePages> pages() const;
    bool healthy() const { return good.load(); }

  private:
    struct Pending {
        ScoreSubmission submission;
        Done done;
    };

    void keep();
    void storeBatch(std::vector<Pending> &batch);
    void checkHealthAndChanges();
    bool rebuild();

    static constexpr size_t MaxQueued = 20000;
    static constexpr size_t MaxBatch = 1000;

    ScoreDatabase &database;
    const int replayWindow;
    std::atomic<bool> good{true};
    // An SQLite file once lost stays lost: a restart must look at it.
    bool fileLost = false;
    int64_t knownCounter = -1;

    mutable std::mutex pagesLock;
    std::shared_ptr<const TablePages> current;

    std::mutex queueLock;
    std::condition_variable queued;
    std::vector<Pending> waiting;
    bool stopping = false;
    std::thread worker;
};
