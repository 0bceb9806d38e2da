/*
 * Keeps the times of the allowed events per address and drops the expired ones before counting, so
 * the queue's length is the number of events in the window. One mutex guards the map for all
 * callers.
 */
#include "RateLimiter.h"

namespace
{

const auto Window = std::chrono::seconds(60);

} // namespace

bool RateLimiter::allow(const std::string &address, Clock::time_point now)
{
    if (limit <= 0)
        return true;
    std::lock_guard<std::mutex> guard(lock);
    if (now - lastSweep > Window) {
        forgetOld(now);
        lastSweep = now;
    }
    std::deque<Clock::time_point> &times = recent[address];
    // With a limit of 1 and an event at 0 s, a call at 59 s is refused and one at 60 s is allowed.
    while (!times.empty() && now - times.front() >= Window)
        times.pop_front();
    if (static_cast<int>(times.size()) >= limit)
        return false;
    times.push_back(now);
    return true;
}

void RateLimiter::forgetOld(Clock::time_point now)
{
    // Addresses that have been quiet for a minute cost no memory.
    for (auto entry = recent.begin(); entry != recent.end();) {
        if (entry->second.empty() || now - entry->second.back() >= Window)
            entry = recent.erase(entry);
        else
            ++entry;
    }
}
