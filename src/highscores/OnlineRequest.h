#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

// One HTTP GET at a time on a worker thread, so that the game never waits for the network. The
// worker hands a finished body over to the main thread, which takes it in at its next update.
class OnlineRequest
{
  public:
    // A table of 100 rows needs a few kilobytes; a longer body is cut here and its transfer aborted.
    static constexpr size_t MaxResponseBytes = 64 * 1024;

    // Set from the start of a request until its worker has finished; shared with the worker.
    static std::atomic<bool> busy;

    OnlineRequest();
    // Waits up to half a second for a running request, then leaves the worker to finish alone.
    ~OnlineRequest();
    OnlineRequest(const OnlineRequest &) = delete;
    OnlineRequest &operator=(const OnlineRequest &) = delete;

    // Start a request; false when online scores are switched off. While a request runs nothing is
    // started and true is returned: the running request's answer serves the caller too.
    bool get(const char *url);
    // The same, but the answer is dropped.
    bool send(const char *url);

    // Main thread: the last request started has ended, with or without an answer.
    bool finished() const;
    // Main thread: a finished body is waiting; response() stays valid until release().
    bool hasResponse() const;
    const char *response() const;
    // Joins the finished worker and frees its response and URL copy.
    void release();

    // Seconds a transfer may take; tests shorten it.
    int timeoutSeconds = 30;

  private:
    struct Transfer;

    bool start(const char *url, bool keepBody);
    static void work(std::shared_ptr<Transfer> transfer);

    std::thread thread;
    std::shared_ptr<Transfer> transfer;
};
