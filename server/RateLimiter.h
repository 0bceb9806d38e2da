#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

// At most `limit` events per address within any 60 seconds (a sliding window, so that a burst at
// the turn of a minute gets no double share). A limit of 0 lets everything through.
class RateLimiter
{
  public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimiter(int perMinute) : limit(perMinute) {}

    // Counts the event when it is allowed; a refused one is not counted, so that a client that
    // keeps trying is let through again a minute after its last allowed event.
    bool allow(const std::string &address, Clock::time_point now = Clock::now());
    int perMinute() const { return limit; }

  private:
    void forgetOld(Clock::time_point now);

    const int limit;
    std::mutex lock;
    std::unordered_map<std::string, std::deque<Clock::time_point>> recent;
    Clock::time_point lastSweep{};
};
