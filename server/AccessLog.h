#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One line per answered request, written by a thread of its own so that a slow disk or a full
// pipe never holds up the serving loop. Lines beyond a bound are dropped and counted instead.
class AccessLog
{
  public:
    // Standard output when path is empty; false when the file cannot be opened.
    bool open(const std::string &path);
    ~AccessLog();

    // address, method, target (with the values of secret parameters already hidden), status and
    // the time from the complete request to its answer.
    void record(const std::string &address, const std::string &method, const std::string &target, int status,
                double milliseconds);
    // Finishes writing what is queued.
    void close();

    // The target as it may be logged: query values of key and code replaced by "-", bytes that are
    // not printable ASCII written as \xNN so that no client can forge or break a log line.
    static std::string loggable(const std::string &target);

  private:
    void writeLines();

    static constexpr size_t MaxQueuedLines = 100000;
    FILE *file = nullptr;
    bool ownsFile = false;
    std::mutex lock;
    std::condition_variable ready;
    std::vector<std::string> queued;
    size_t dropped = 0;
    bool closing = false;
    std::thread writer;
};
