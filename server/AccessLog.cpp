/*
 * Queues one formatted line per answered request in memory and lets a background thread write the
 * lines to a file or standard output. record and writeLines share the queue, the drop counter and
 * the closing flag under one mutex, while the slow writing happens outside it. open has to come
 * before record, as lines are discarded while there is no file.
 */
#include "AccessLog.h"

#include <cstring>
#include <ctime>
#include <sys/time.h>

bool AccessLog::open(const std::string &path)
{
    if (path.empty()) {
        file = stdout;
    } else {
        file = std::fopen(path.c_str(), "a");
        if (!file)
            return false;
        ownsFile = true;
    }
    // Started last: writeLines uses file without the lock, so it must be set by now and stay
    // unchanged until close has joined the thread.
    writer = std::thread([this] { writeLines(); });
    return true;
}

AccessLog::~AccessLog()
{
    close();
}

void AccessLog::close()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        closing = true;
    }
    ready.notify_all();
    // Joined without holding the lock, which the writer needs to take its last batch; only then
    // may the file be closed.
    if (writer.joinable())
        writer.join();
    std::lock_guard<std::mutex> guard(lock);
    if (ownsFile && file)
        std::fclose(file);
    file = nullptr;
    ownsFile = false;
}

std::string AccessLog::loggable(const std::string &target)
{
    std::string shown;
    const size_t query = target.find('?');
    std::string path = target.substr(0, query);
    std::string rest;
    if (query != std::string::npos) {
        const std::string parameters = target.substr(query + 1);
        size_t start = 0;
        while (start <= parameters.size()) {
            size_t end = parameters.find('&', start);
            if (end == std::string::npos)
                end = parameters.size();
            // With this loop /top?key=abc&n=5 becomes /top?key=-&n=5.
            std::string pair = parameters.substr(start, end - start);
            const size_t equals = pair.find('=');
            const std::string name = pair.substr(0, equals);
            if (equals != std::string::npos && (name == "code" || name == "key"))
                pair = name + "=-";
            rest += (rest.empty() ? "?" : "&") + pair;
            start = end + 1;
        }
    }
    for (unsigned char c : path + rest) {
        if (c < 0x21 || c > 0x7e || c == '"' || c == '\\') {
            char escaped[5];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

void AccessLog::record(const std::string &address, const std::string &method, const std::string &target, int status,
                       double milliseconds)
{
    timeval now{};
    gettimeofday(&now, nullptr);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    char stamp[40];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%dT%H:%M:%S", &utc);
    char tail[64];
    std::snprintf(tail, sizeof(tail), ".%03dZ", static_cast<int>(now.tv_usec / 1000));
    char figures[64];
    std::snprintf(figures, sizeof(figures), "\" %d %.3fms\n", status, milliseconds);
    std::string line = std::string(stamp) + tail + " " + address + " \"" + method + " " + loggable(target) + figures;
    std::lock_guard<std::mutex> guard(lock);
    if (!file)
        return;
    if (queued.size() >= MaxQueuedLines) {
        ++dropped;
        return;
    }
    queued.push_back(std::move(line));
    // Only the step from empty to one line needs a wake-up, since the writer takes the whole queue
    // at once.
    if (queued.size() == 1)
        ready.notify_one();
}

void AccessLog::writeLines()
{
    std::vector<std::string> lines;
    for (;;) {
        size_t lost = 0;
        bool last = false;
        {
            std::unique_lock<std::mutex> guard(lock);
            ready.wait(guard, [this] { return closing || !queued.empty(); });
            lines.swap(queued);
            lost = dropped;
            dropped = 0;
            // Read under the same lock as the swap, so the batch taken with closing set holds all
            // that was queued before it.
            last = closing;
        }
        for (const std::string &line : lines)
            std::fwrite(line.data(), 1, line.size(), file);
        if (lost)
            std::fprintf(file, "access log: %zu lines dropped while the log could not keep up\n", lost);
        std::fflush(file);
        lines.clear();
        if (last)
            return;
    }
}
