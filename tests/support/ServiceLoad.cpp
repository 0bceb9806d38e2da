/*
 * Drives a service on loopback from many client threads at once and gathers timings and outcomes.
 * Each thread owns one curl handle, warms up its connection, waits until the last client is ready
 * and then sends its requests back to back. It collects into a result of its own and merges that
 * under the shared mutex when it has finished, so no lock is taken between measured requests. The
 * request mix and the request's index decide what is sent, and with it which answer counts as
 * expected.
 */
#include "ServiceLoad.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <curl/curl.h>
#include <mutex>
#include <thread>

#include "highscores/ScoreCode.h"
#include "highscores/UrlEncoding.h"

namespace
{

// libcurl may deliver one answer in several pieces, so they are appended; returning a number other
// than the bytes received would make it abort the transfer.
size_t keep(char *data, size_t size, size_t count, void *target)
{
    static_cast<std::string *>(target)->append(data, size * count);
    return size * count;
}

} // namespace

bool wellFormedTable(const std::string &body)
{
    // A slash inside a field would make 401 and fail the table, just as a missing field would.
    size_t slashes = 0;
    for (char c : body) {
        if (c == '\0')
            return false;
        slashes += c == '/';
    }
    return slashes == 400 && !body.empty() && body.back() == '/';
}

double ServiceLoadResult::percentile(std::vector<double> seconds, double fraction)
{
    if (seconds.empty())
        return 0.0;
    // The vector is a copy, so sorting leaves the caller's order alone. With 200 values, 0.5 takes
    // index 100, while 1.0 would give 200 and is held to 199.
    std::sort(seconds.begin(), seconds.end());
    const size_t index = std::min(seconds.size() - 1, static_cast<size_t>(seconds.size() * fraction));
    return seconds[index];
}

ServiceLoadResult runServiceLoad(const ServiceLoadPlan &plan)
{
    ServiceLoadResult result;
    std::mutex lock;
    const std::string base = "http://127.0.0.1:" + std::to_string(plan.port);
    // Every client first opens its connection with one table read, unmeasured, and then all start
    // together: the figures are of the service under the whole load, not of threads and
    // connections being set up.
    std::condition_variable allReady;
    int ready = 0;
    std::chrono::steady_clock::time_point started;
    std::vector<std::thread> clients;
    for (int c = 0; c < plan.clients; ++c) {
        // The client number is copied because the loop goes on changing it while the thread runs;
        // the rest is shared by reference and outlives the threads, which are joined before the
        // return.
        clients.emplace_back([&, c] {
            CURL *handle = curl_easy_init();
            std::string body;
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, keep);
            curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
            curl_easy_setopt(handle, CURLOPT_TIMEOUT, 60L);
            // Timeouts must not rely on signals, which are unsuitable with several threads.
            curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
            const std::string warmUp = base + "/games/vividura/highscore.php?action=get";
            curl_easy_setopt(handle, CURLOPT_URL, warmUp.c_str());
            // The outcome is ignored: a client whose warm-up failed still counts as ready, or the
            // others would wait for it forever.
            curl_easy_perform(handle);
            {
                std::unique_lock<std::mutex> guard(lock);
                if (++ready == plan.clients) {
                    started = std::chrono::steady_clock::now();
                    allReady.notify_all();
                } else {
                    // Waiting gives up the mutex so that later clients can count themselves; the
                    // condition is tested again after each wake-up, as one may come without a
                    // notify.
                    allReady.wait(guard, [&] { return ready == plan.clients; });
                }
            }
            ServiceLoadResult mine;
            auto problem = [&](const std::string &what) {
                if (mine.problems.size() < 5)
                    mine.problems.push_back(what);
            };
            for (int i = 0; i < plan.requestsPerClient; ++i) {
                // In the mix, indexes 0 and 1 of every four are valid submissions, 2 is forged and
                // 3 reads the table: 200 requests make 100, 50 and 50.
                const bool read = plan.mix == ServiceLoadPlan::Mix::ReadsOnly ||
                                  (plan.mix == ServiceLoadPlan::Mix::Mixed && i % 4 == 3);
                const bool forged = plan.mix == ServiceLoadPlan::Mix::Mixed && i % 4 == 2;
                std::string url = base + "/games/vividura/highscore.php?action=get";
                // Names a player could type: quotes, a semicolon, a percent sign, a slash and UTF-8.
                const std::string name = "\"';%/\xc3\xa9" + plan.tag + std::to_string(c) + "-" + std::to_string(i);
                // Scores do not repeat within a run: with 200 requests each, client 2 sends 401 to
                // 600.
                const int score = 1 + c * plan.requestsPerClient + i;
                if (!read) {
                    // Flipping the lowest bit gives a code that is certain to differ from the
                    // right one.
                    const int code = scoreCode(name.c_str(), score, plan.key.c_str()) ^ (forged ? 1 : 0);
                    url = base + "/games/vividura/highscore.php?action=submit&name=" + percentEncode(name.c_str()) +
                          "&score=" + std::to_string(score) + "&version=2.0.1&level=3&code=" + std::to_string(code) +
                          "&best=7";
                }
                body.clear();
                curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
                const auto sent = std::chrono::steady_clock::now();
                const CURLcode done = curl_easy_perform(handle);
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
                long status = 0;
                // Without an answer the status stays 0; the time is recorded in either case, so
                // the timings include failed and refused requests.
                if (done == CURLE_OK)
                    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
                (read ? mine.readSeconds : mine.submitSeconds).push_back(seconds);
                if (done != CURLE_OK) {
                    ++mine.transportFailures;
                    problem(std::string("transport: ") + curl_easy_strerror(done));
                } else if (status == 429) {
                    // Tested before the kind of request, so a rate-limited read or forgery is
                    // counted here and not reported as a problem.
                    ++mine.refusedByRateLimit;
                } else if (read) {
                    if (status != 200 || !wellFormedTable(body)) {
                        ++mine.refusedOtherwise;
                        problem("table read got " + std::to_string(status));
                    }
                } else if (forged) {
                    // A forgery refused with 403 is the expected outcome and adds to no counter.
                    if (status != 403)
                        problem("forged " + name + " got " + std::to_string(status));
                } else if (status == 200) {
                    mine.stored[name] = score;
                } else {
                    ++mine.refusedOtherwise;
                    problem("valid " + name + " got " + std::to_string(status));
                }
            }
            curl_easy_cleanup(handle);
            // Held to the end of the thread, so clients merge one at a time.
            std::lock_guard<std::mutex> guard(lock);
            result.readSeconds.insert(result.readSeconds.end(), mine.readSeconds.begin(), mine.readSeconds.end());
            result.submitSeconds.insert(result.submitSeconds.end(), mine.submitSeconds.begin(),
                                        mine.submitSeconds.end());
            result.stored.insert(mine.stored.begin(), mine.stored.end());
            for (const std::string &what : mine.problems)
                if (result.problems.size() < 20)
                    result.problems.push_back(what);
            result.refusedByRateLimit += mine.refusedByRateLimit;
            result.refusedOtherwise += mine.refusedOtherwise;
            result.transportFailures += mine.transportFailures;
        });
    }
    for (std::thread &client : clients)
        client.join();
    // The clock began when the last client became ready, so the warm-up is left out, while the
    // slowest client's requests and merge are included.
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}
